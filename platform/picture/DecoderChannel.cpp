/*
 * Carries the traffic between the program and its picture decoder over a socket. MetaWriter and
 * MetaReader encode a description as 8-byte integers and length-prefixed byte runs. SharedBytes
 * and SealedFile own a mapping or a descriptor of a memfd once its seals and size have been
 * checked. SealedCopy and PixelFile make the memfds the program sends, and TakeReplyFile seals one
 * that comes back. Send and Receive move one message with at most four descriptors passed by
 * SCM_RIGHTS, and the receiver closes every descriptor of a message it refuses.
 */
#include "platform/picture/DecoderChannel.h"

#include "platform/rtl/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace decoder {

void MetaWriter::Int(int64_t value)
{
    // The value is written in the host's byte order, so writer and reader must share it.
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    data_.insert(data_.end(), p, p + sizeof value);
}

void MetaWriter::Bytes(const void* data, size_t size)
{
    // The length comes first as an Int: Bytes of "abc" adds 8 bytes holding 3, then the 3 bytes,
    // 11 in all.
    Int(int64_t(size));
    const auto* p = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), p, p + size);
}

bool MetaReader::Int(int64_t& value)
{
    // at_ never passes size_, so size_ - at_ cannot wrap. Once ok_ is false, every later read
    // fails at once.
    if (!ok_ || size_ - at_ < sizeof value)
        return ok_ = false;
    std::memcpy(&value, data_ + at_, sizeof value);
    at_ += sizeof value;
    return true;
}

bool MetaReader::Bytes(std::vector<uint8_t>& out, size_t maxSize)
{
    int64_t size = 0;
    // Refuses a negative length, one over maxSize, or one longer than what is left. For example,
    // with size_ 20, at_ is 8 after the length is read, and a length of 16 fails because only 12
    // bytes remain.
    if (!Int(size) || size < 0 || uint64_t(size) > maxSize || uint64_t(size) > size_ - at_)
        return ok_ = false;
    out.assign(data_ + at_, data_ + at_ + size);
    at_ += size_t(size);
    return true;
}

bool MetaReader::Text(std::string& out, size_t maxSize)
{
    std::vector<uint8_t> bytes;
    if (!Bytes(bytes, maxSize))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

SharedBytes::~SharedBytes()
{
    // A size of 0 marks an empty or released object, which has nothing to unmap.
    if (data_ && size_)
        ::munmap(const_cast<uint8_t*>(data_), size_);
}

SharedBytes::SharedBytes(SharedBytes&& other) noexcept : data_(other.data_), size_(other.size_)
{
    // Releasing other stops its destructor from unmapping the mapping this object now owns.
    other.Release();
}

SharedBytes& SharedBytes::operator=(SharedBytes&& other) noexcept
{
    if (this != &other) {
        // The destructor unmaps this object's current mapping before it takes other's.
        this->~SharedBytes();
        data_ = other.data_;
        size_ = other.size_;
        other.Release();
    }
    return *this;
}

namespace {

// Without these seals the sender could shrink the file under a mapping (a
// bus error on the next read) or change what was checked.
bool SealedOfSize(int fd, uint64_t size, int needed = kSealedWhole)
{
    struct stat st{};
    // F_GET_SEALS fails on a file that does not support sealing, so seals stays negative and the
    // file is refused.
    const int seals = fd < 0 ? -1 : ::fcntl(fd, F_GET_SEALS);
    // size <= SIZE_MAX keeps the later size_t cast from cutting the value short. The file may be
    // longer than size, but never shorter.
    return size > 0 && size <= SIZE_MAX && seals >= 0 && (seals & needed) == needed && ::fstat(fd, &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) >= size;
}

}  // namespace

std::optional<uint64_t> GoingRoundSize(int fd)
{
    struct stat st{};
    const int seals = fd < 0 ? -1 : ::fcntl(fd, F_GET_SEALS);
    // Only a file sealed against both shrinking and growth, but still writable, gives a size.
    if (seals < 0 || (seals & kSealedForReuse) != kSealedForReuse || (seals & F_SEAL_WRITE) || ::fstat(fd, &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    return uint64_t(st.st_size);
}

std::optional<SharedBytes> SharedBytes::Map(int fd, uint64_t size, int seals, bool populate)
{
    if (!SealedOfSize(fd, size, seals))
        return std::nullopt;
    // Populated at once: page by page, faults cost more than the copy.
    void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED | (populate ? MAP_POPULATE : 0), fd, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    SharedBytes bytes;
    bytes.data_ = static_cast<const uint8_t*>(mapped);
    bytes.size_ = size_t(size);
    return bytes;
}

SealedFile::~SealedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SealedFile::SealedFile(SealedFile&& other) noexcept : fd_(other.fd_), size_(other.size_), whole_(other.whole_)
{
    other.fd_ = -1;
}

SealedFile& SealedFile::operator=(SealedFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        whole_ = other.whole_;
        other.fd_ = -1;
    }
    return *this;
}

std::optional<SealedFile> SealedFile::Adopt(int fd, uint64_t size, int seals)
{
    if (!SealedOfSize(fd, size, seals))
        return std::nullopt;
    // The duplicate is close-on-exec and belongs to the object alone; the caller keeps fd and
    // closes it.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return std::nullopt;
    // whole_ is checked afresh against kSealedWhole, whatever seals were asked for, so a file
    // adopted with only the shrink seal records whether it is also sealed against writes.
    return SealedFile(own, size, SealedOfSize(own, size, kSealedWhole));
}

bool SealedFile::ReadAt(uint8_t* into, size_t size, uint64_t offset) const
{
    // offset <= size_ is tested first so that size_ - offset cannot wrap. For example, with size_
    // 100 and offset 90, a size of 20 is refused because only 10 bytes remain.
    return offset <= size_ && size <= size_ - offset && whole_ && FdReadAllAt(fd_, into, int64_t(size), int64_t(offset));
}

std::optional<SharedBytes> SealedFile::Map() const
{
    // Map asks for kSealedWhole by default, so a file that is still writable maps to nothing.
    return SharedBytes::Map(fd_, size_);
}

int SealedFile::TakeDescriptor()
{
    const int fd = fd_;
    // With fd_ at -1, the destructor closes nothing, and Descriptor() reports -1.
    fd_ = -1;
    return fd;
}

uint8_t* SealedFile::MapPrivate(size_t size) const
{
    if (fd_ < 0 || size == 0 || size > size_)
        return nullptr;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Read faults only: populating a writable private mapping would copy
    // every page, the very copy this mapping spares. A kernel without the
    // advice leaves the pages to come in as they are read.
    ::madvise(mapped, size, MADV_POPULATE_READ);
    return static_cast<uint8_t*>(mapped);
}

std::optional<SealedFile> TakeReplyFile(int fd, uint64_t bytes, bool cut, bool writable)
{
    // A file sealed against growth cannot be cut to more than it holds.
    if (fd < 0 || bytes == 0 || bytes > uint64_t(INT64_MAX) || (cut && ::ftruncate(fd, off_t(bytes)) != 0))
        return std::nullopt;
    // Refused (EBUSY) while any process maps the file writable.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | (writable ? 0 : F_SEAL_WRITE | F_SEAL_SEAL)) != 0)
        return std::nullopt;
    // Adopt needs only the shrink seal, so a writable reply is accepted; whole_ then shows whether
    // the write seal was added.
    return SealedFile::Adopt(fd, bytes, kSealedAgainstShrinking);
}

int SealedCopy(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("velmora-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Written rather than mapped and copied: the pages are made as the
    // write goes, without a fault for each.
    const bool ok = size > 0 && ::ftruncate(fd, off_t(size)) == 0 && FdWriteAllAt(fd, data, int64_t(size), 0);
    // All four seals are added, so the receiver finds the file sealed whole.
    if (!ok || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int PixelFile(uint64_t size)
{
    const int fd = ::memfd_create("velmora-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Only growth is sealed: the decoder can still write the holes, and shrinking stays open so
    // TakeReplyFile can cut the file to the reply's bytes.
    if (size == 0 || size > uint64_t(INT64_MAX) || ::ftruncate(fd, off_t(size)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW) != 0) {
        // close may change errno, so the cause is saved first and restored for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

namespace {
constexpr size_t kMostDescriptors = 4;
}

bool Send(int socket, const void* head, size_t headSize, const void* body, size_t bodySize, const int* fds, size_t count)
{
    iovec parts[2] = {{const_cast<void*>(head), headSize}, {const_cast<void*>(body), bodySize}};
    msghdr message{};
    message.msg_iov = parts;
    // An empty body is left out of the message.
    message.msg_iovlen = bodySize ? 2 : 1;
    alignas(cmsghdr) char control[CMSG_SPACE(kMostDescriptors * sizeof(int))] = {};
    int sent_fds[kMostDescriptors];
    size_t n = 0;
    // Entries of -1 are left out, so the receiver sees the rest shifted down. RequestHead::files
    // says which descriptors came.
    for (size_t i = 0; i < count && n < kMostDescriptors; ++i)
        if (fds[i] >= 0)
            sent_fds[n++] = fds[i];
    if (n > 0) {
        message.msg_control = control;
        // The control length covers the n descriptors actually sent, not the whole buffer.
        message.msg_controllen = CMSG_SPACE(n * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(n * sizeof(int));
        std::memcpy(CMSG_DATA(c), sent_fds, n * sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // MSG_NOSIGNAL turns a gone peer into a failed send rather than SIGPIPE. A failed or short
    // send returns false.
    return sent == ssize_t(headSize + bodySize);
}

ssize_t Receive(int socket, void* buffer, size_t size, int* fds, size_t most)
{
    // Slots are set to -1 first, so any slot not filled reads as absent.
    for (size_t i = 0; i < most; ++i)
        fds[i] = -1;
    iovec part{buffer, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMostDescriptors + 1))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    // MSG_CMSG_CLOEXEC makes each received descriptor close-on-exec as it arrives.
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    size_t count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // The number of descriptors in this control message is worked out from its length.
        const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n; ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            // A descriptor past `most` is closed at once but still counted, so the check below
            // refuses the message.
            if (count < most)
                fds[count] = received;
            else
                ::close(received);
            ++count;
        }
    }
    // got of 0 means the peer closed the socket. On any refusal, every descriptor kept is closed.
    // For example, with most 3 and four arriving, the fourth is closed above, count becomes 4, and
    // the first three are closed here.
    if (got <= 0 || count > most || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        for (size_t i = 0; i < most; ++i)
            if (fds[i] >= 0) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        return -1;
    }
    return got;
}

}  // namespace decoder
