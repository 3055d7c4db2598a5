#pragma once
// Reading and seeking on an open file descriptor, shared by the file streams.
#include <cstdint>

#include "platform/rtl/Stream.h"

// Up to count bytes (a read cut by a signal is retried); 0 on error or at the end.
int64_t FdRead(int fd, void* buffer, int64_t count);
// Exactly count bytes; false when the file ends or fails first.
bool FdReadAll(int fd, void* buffer, int64_t count);
// The same from offset on, leaving the file's position as it is.
bool FdReadAllAt(int fd, void* buffer, int64_t count, int64_t offset);
// Writes all count bytes from offset on, leaving the position as it is;
// false (errno set) when the file takes fewer.
bool FdWriteAllAt(int fd, const void* buffer, int64_t count, int64_t offset);
// The new position, or -1.
int64_t FdSeek(int fd, int64_t offset, TSeekOrigin origin);
