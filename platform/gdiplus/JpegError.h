#pragma once
// The JPEG library's fatal errors as a jump back to where its work began,
// rather than its default exit of the process.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

inline void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
