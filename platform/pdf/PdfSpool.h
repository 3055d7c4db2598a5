#pragma once
// Where cairo writes a document while its pages are drawn: a file in the
// temporary folder that has no name and goes when it is closed, so that the
// pictures of the pages drawn so far are not held in memory until the
// document ends (they are most of a portfolio's PDF). In memory only when
// the temporary folder takes no file.
#include <cairo.h>

#include <cstdio>
#include <string>

class PdfSpool {
public:
    PdfSpool() = default;
    ~PdfSpool() { Close(); }
    PdfSpool(const PdfSpool&) = delete;
    PdfSpool& operator=(const PdfSpool&) = delete;

    // Starts a new document, letting go of the one before.
    void Open();
    // Lets go of the document.
    void Close();
    // cairo's write function, with the spool as its closure.
    static cairo_status_t Write(void* spool, const unsigned char* data, unsigned int length);
    // After the last Write: true when all of the document was kept. It is
    // then read from File(), at its start, or else from Bytes().
    bool Finish();
    std::FILE* File() const { return file_; }
    const std::string& Bytes() const { return bytes_; }
    // Why Write or Finish failed.
    const std::string& ErrorText() const { return error_; }

private:
    bool Fail(int code);

    std::FILE* file_ = nullptr;
    std::string bytes_;
    std::string error_;
};
