/*
 * Thin loops over read, pread, pwrite and lseek. They retry calls cut by a signal, and the ReadAll
 * and WriteAll forms turn partial transfers into whole ones.
 */
#include "platform/rtl/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

int64_t FdRead(int fd, void* buffer, int64_t count)
{
    // A non-positive count or a negative descriptor reads nothing. An error also gives 0, the same
    // result as end of file.
    if (count <= 0 || fd < 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(fd, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

bool FdReadAll(int fd, void* buffer, int64_t count)
{
    auto* at = static_cast<char*>(buffer);
    while (count > 0) {
        const int64_t got = FdRead(fd, at, count);
        // A 0 from FdRead is either end of file or an error. Both stop with false and leave the
        // buffer partly filled.
        if (got <= 0)
            return false;
        at += got;
        count -= got;
    }
    return true;
}

bool FdReadAllAt(int fd, void* buffer, int64_t count, int64_t offset)
{
    auto* at = static_cast<char*>(buffer);
    while (count > 0) {
        // pread leaves the descriptor's position alone, so only the local offset advances.
        const ssize_t got = ::pread(fd, at, static_cast<size_t>(count), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

bool FdWriteAllAt(int fd, const void* buffer, int64_t count, int64_t offset)
{
    const auto* at = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t put = ::pwrite(fd, at, static_cast<size_t>(count), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes zero bytes counts as failure, so the loop cannot spin forever.
        if (put <= 0)
            return false;
        at += put;
        offset += put;
        count -= put;
    }
    return true;
}

int64_t FdSeek(int fd, int64_t offset, TSeekOrigin origin)
{
    if (fd < 0)
        return -1;
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent)
        whence = SEEK_CUR;
    else if (origin == TSeekOrigin::soEnd)
        whence = SEEK_END;
    const off_t r = ::lseek(fd, offset, whence);
    return r < 0 ? -1 : r;
}
