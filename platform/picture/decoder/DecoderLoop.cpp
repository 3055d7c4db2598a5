#include "platform/picture/decoder/DecoderLoop.h"

#include <algorithm>
#include <bit>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FreeImage/FreeBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/decoder/DecoderSandbox.h"
#include "platform/picture/decoder/DecoderService.h"
#include "platform/rtl/FileDescriptor.h"

namespace {

// The program's request file of this decoder, mapped once whole and read
// again for every picture it brings: mapping and unmapping it for each
// costs a small picture more than its decode.
struct RequestFile {
    std::shared_ptr<decoder::SharedBytes> mapping;
    dev_t device = 0;
    ino_t inode = 0;
};

// A request's picture: in the program's memory file, or read from a
// regular file into memory of the decoder's own.
struct Bytes {
    std::shared_ptr<decoder::SharedBytes> mapping;
    std::unique_ptr<uint8_t[]> read;
    const uint8_t* data = nullptr;
    size_t size = 0;

    const uint8_t* Data() const { return data; }
    size_t Size() const { return size; }

    // Empty when the file's first size bytes were read; otherwise why the
    // picture is refused.
    std::string Read(int file, uint64_t bytes)
    {
        if (bytes > uint64_t(TFreeBitmap::kMaxFileBytes))
            return kDamagedPictureRefusal;
        // Left as it comes, not cleared: every byte is read over.
        read.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
        if (!read)
            return decoder::kDecoderGaveUpRefusal;
        if (!FdReadAllAt(file, read.get(), int64_t(bytes), 0)) {
            // Cut short since the program looked at it, or unreadable.
            read.reset();
            return kDamagedPictureRefusal;
        }
        data = read.get();
        size = size_t(bytes);
        return std::string();
    }

    // The first `bytes` of the program's memory file; false when it is not
    // one that holds them. The decoder's own request file stays mapped in
    // `kept` for the next picture it brings.
    bool Map(int file, uint64_t bytes, RequestFile& kept)
    {
        struct stat st{};
        if (::fstat(file, &st) != 0 || st.st_size < 0 || bytes > uint64_t(st.st_size))
            return false;
        if (!kept.mapping || kept.device != st.st_dev || kept.inode != st.st_ino ||
            kept.mapping->Size() < bytes) {
            std::optional<decoder::SharedBytes> mapped =
                decoder::SharedBytes::Map(file, uint64_t(st.st_size), decoder::kSealedAgainstShrinking, false);
            if (!mapped)
                return false;
            auto whole = std::make_shared<decoder::SharedBytes>(std::move(*mapped));
            // Only the request file comes again; another file (a large
            // picture's own) goes with its reply.
            kept = uint64_t(st.st_size) <= decoder::kRequestFileBytes ? RequestFile{whole, st.st_dev, st.st_ino}
                                                                      : RequestFile{};
            mapping = std::move(whole);
        } else {
            mapping = kept.mapping;
        }
        // The picture's pages read in at once: page by page, faults cost
        // more than the read.
        ::madvise(const_cast<uint8_t*>(mapping->Data()), size_t(bytes), MADV_POPULATE_READ);
        data = mapping->Data();
        size = size_t(bytes);
        return true;
    }
};

// Sends the reply. Pixels decoded into memory of the decoder's own go
// into the file the program gave for them first; every file the request
// brought is closed before the reply goes, so that the program finds the
// decoder holding none of them.
bool Answer(int channel, TDecoderReply reply)
{
    decoder::ReplyHead head;
    if (reply.where != 0) {
        head.where = reply.where;
        head.pixelBytes = reply.pixelBytes;
    } else if (reply.pixels && reply.pixelBytes > 0) {
        const int file = ReplyFile();
        if (file >= 0 && FdWriteAllAt(file, reply.pixels, int64_t(reply.pixelBytes), 0)) {
            head.where = decoder::kPixelsInFile;
            head.pixelBytes = reply.pixelBytes;
        } else {
            // Larger than the program allows a reply, or no file came.
            reply = RefusedReply(decoder::kDecoderGaveUpRefusal);
        }
    }
    DecodeNextInto(-1, -1);
    head.status = reply.status;
    head.metaSize = uint32_t(reply.meta.size());
    return reply.meta.size() <= decoder::kMaxMetaBytes &&
           decoder::Send(channel, &head, sizeof head, reply.meta.data(), reply.meta.size());
}

// Waits for the next request; once none came for a while, what the last
// picture took (the allocator's free pages, of every thread's arena) goes
// back to the system before it waits on.
void AwaitRequest(int channel, int idleMilliseconds)
{
    pollfd ready{channel, POLLIN, 0};
    if (idleMilliseconds > 0 && ::poll(&ready, 1, idleMilliseconds) == 0)
        ::malloc_trim(0);
}

}  // namespace

int ServeDecoderRequests(int channel, const TDecoderLoop& loop)
{
    // The bytes of the last request, while they lie in the program's
    // request file for this decoder or in memory of the decoder's own: a
    // request without a file is for them again (a thumbnail's header and
    // then its pixels).
    Bytes kept;
    RequestFile requestFile;
    for (;;) {
        AwaitRequest(channel, loop.idleMilliseconds);
        decoder::RequestHead request;
        int received[decoder::kRequestFiles];
        const ssize_t got = decoder::Receive(channel, &request, sizeof request, received, decoder::kRequestFiles);
        if (got < 0)
            return 0;  // the program is gone
        // The descriptors in their places, as the request names them.
        int files[decoder::kRequestFiles] = {-1, -1, -1};
        size_t next = 0;
        for (int i = 0; i < decoder::kRequestFiles; ++i)
            if (request.files & (1u << i))
                files[i] = received[next++];
        const size_t came = size_t(std::count_if(std::begin(received), std::end(received), [](int fd) { return fd >= 0; }));
        // More than the request names: not kept.
        for (size_t i = next; i < decoder::kRequestFiles; ++i)
            if (received[i] >= 0)
                ::close(received[i]);
        const int bytes = files[decoder::kRequestBytes];
        // Owned by the bitmaps' allocator from now on, closed before the
        // reply goes.
        DecodeNextInto(files[decoder::kRequestPixels], files[decoder::kRequestSpare]);
        if (got != ssize_t(sizeof request) || request.magic != decoder::kRequestMagic || came != next ||
            request.files >= (1u << decoder::kRequestFiles) || (request.size == 0 && bytes >= 0) ||
            (request.fromFile != 0 && bytes < 0)) {
            DecodeNextInto(-1, -1);
            if (bytes >= 0)
                ::close(bytes);
            return 1;
        }
        // A decoder stuck without spending processor time ends itself too,
        // also when the program that would end it is gone.
        if (loop.wallSeconds > 0)
            ::alarm(unsigned(loop.wallSeconds));
        // What the last request kept goes now, unless this one is for it.
        Bytes picture = bytes < 0 && request.size > 0 ? std::move(kept) : Bytes();
        kept = Bytes();
        std::string unread;
        if (bytes >= 0) {
            bool mapped = false;
            if (request.fromFile != 0)
                unread = picture.Read(bytes, request.size);
            else
                mapped = picture.Map(bytes, request.size, requestFile);
            ::close(bytes);
            if (request.fromFile == 0 && !mapped) {
                DecodeNextInto(-1, -1);
                return 1;
            }
        } else if (picture.Size() != request.size) {
            DecodeNextInto(-1, -1);
            return 1;
        }
        TDecoderReply reply = !unread.empty() ? RefusedReply(unread)
                                              : ServeDecoderRequest(request, picture.Data(), picture.Size(), loop.hooks);
        // The reply may point into the picture's bytes (what the intake
        // kept of them): those go once it is sent, unless they are a
        // thumbnail's few megabytes, which its next request may want again.
        if (!Answer(channel, std::move(reply)))
            return 1;
        if (picture.Size() <= decoder::kRequestFileBytes)
            kept = std::move(picture);
        if (loop.wallSeconds > 0)
            ::alarm(0);
    }
}
