/*
 * Collects cairo's PDF output in an unnamed temporary file, or in a string when no such file can
 * be made. Open picks the sink, Write appends each piece cairo hands over to whichever sink is
 * set, Finish flushes and rewinds the file for reading, and Close lets go of both. The first
 * failure's text is kept in error_, and from then on every Write and Finish fails.
 */
#include "platform/pdf/PdfSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/shell/Shell.h"

namespace {

// A file of the temporary folder that no other process can open by a name:
// unnamed from the start where the file system allows it, else removed
// from the folder as soon as it is made.
std::FILE* UnnamedTemporaryFile()
{
    const std::string folder = GetTempFolder();
    // O_TMPFILE on a folder makes a file with no entry in it; where the file system refuses that,
    // the mkostemp path below is taken.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "velmora-pdf-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

void PdfSpool::Open()
{
    Close();
    file_ = UnnamedTemporaryFile();
}

void PdfSpool::Close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    // Swapping with an empty string gives back its capacity, which clear() would keep.
    std::string().swap(bytes_);
    error_.clear();
}

bool PdfSpool::Fail(int code)
{
    // Only the first cause is kept, so a later failure cannot hide the one that started it.
    if (error_.empty())
        error_ = std::string("The PDF could not be written to the temporary folder: ") + std::strerror(code) + ".";
    return false;
}

cairo_status_t PdfSpool::Write(void* closure, const unsigned char* data, unsigned int length)
{
    auto* spool = static_cast<PdfSpool*>(closure);
    if (!spool->error_.empty())
        return CAIRO_STATUS_WRITE_ERROR;
    // With no file, the document is held whole in bytes_ and Bytes() gives it to the reader.
    if (!spool->file_) {
        spool->bytes_.append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }
    // errno is cleared so that a short write that sets none reports EIO rather than a stale cause.
    errno = 0;
    if (std::fwrite(data, 1, length, spool->file_) != length) {
        spool->Fail(errno ? errno : EIO);
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool PdfSpool::Finish()
{
    if (!error_.empty())
        return false;
    if (!file_)
        return true;
    errno = 0;
    // The seek back to the start lets the reader take File() from its first byte; Fail returns
    // false, which becomes Finish's result.
    if (std::fflush(file_) != 0 || std::ferror(file_) || std::fseek(file_, 0, SEEK_SET) != 0)
        return Fail(errno ? errno : EIO);
    return true;
}
