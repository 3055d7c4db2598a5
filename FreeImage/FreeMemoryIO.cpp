/*
 * Wraps one memory stream of the image library, opened in the constructor and closed in the
 * destructor. Every method first checks that the stream opened, and otherwise returns false, null,
 * FIF_UNKNOWN or -1 without calling the library.
 */
#include "FreeImage/FreeMemoryIO.h"

#include "FreeImage/FreeImageLibrary.h"

#include <cstdint>

TFreeMemoryIO::TFreeMemoryIO(BYTE* data, DWORD sizeInBytes)
{
    EnsureFreeImageInitialised();
    stream_ = FreeImage_OpenMemory(data, sizeInBytes);
}

TFreeMemoryIO::~TFreeMemoryIO()
{
    if (stream_)
        FreeImage_CloseMemory(stream_);
}

FREE_IMAGE_FORMAT TFreeMemoryIO::GetFileType() const
{
    return stream_ ? FreeImage_GetFileTypeFromMemory(stream_, 0) : FIF_UNKNOWN;
}

FIBITMAP* TFreeMemoryIO::Read(FREE_IMAGE_FORMAT format, int flags) const
{
    return stream_ ? FreeImage_LoadFromMemory(format, stream_, flags) : nullptr;
}

bool TFreeMemoryIO::Write(FREE_IMAGE_FORMAT format, FIBITMAP* image, int flags)
{
    return stream_ && image && FreeImage_SaveToMemory(format, image, stream_, flags);
}

bool TFreeMemoryIO::Append(const void* data, size_t size)
{
    // Sizes above UINT32_MAX are refused because the library takes an unsigned count; success
    // needs every byte written, each item being one byte.
    return stream_ && size <= UINT32_MAX && FreeImage_WriteMemory(data, 1, unsigned(size), stream_) == size;
}

bool TFreeMemoryIO::Acquire(BYTE** data, DWORD* sizeInBytes) const
{
    return stream_ && FreeImage_AcquireMemory(stream_, data, sizeInBytes);
}

bool TFreeMemoryIO::Seek(long offset, int origin)
{
    return stream_ && FreeImage_SeekMemory(stream_, offset, origin);
}

long TFreeMemoryIO::Tell() const
{
    return stream_ ? FreeImage_TellMemory(stream_) : -1;
}
