// velmora-decoder: the program's picture decoder process. Started by the
// program (DecoderPool.cpp) with the channel on descriptor 3 and nothing
// else; it answers one request at a time until the program goes away.
#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "FreeImage/FreeBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/decoder/DecoderSandbox.h"
#include "platform/picture/decoder/DecoderService.h"
#include "platform/rtl/FileDescriptor.h"

// A sanitized build's leak check reads the process's memory maps as it
// ends, which the decoder's filter refuses; the fuzz targets run the same
// code in their own process, leak check and all.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_DECODER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_DECODER_SANITIZED 1
#endif
#endif
#ifdef VELMORA_DECODER_SANITIZED
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

// This process starts no decoders of its own (DecoderPool.cpp).
extern "C" const char velmora_decoder_process = 1;

namespace {

constexpr int kChannel = 3;

// Whether this decoder is still its program's: set before any other code
// of the executable runs (the C library hands constructors the arguments).
// It dies with the thread that started it, and one whose program was gone
// before the signal was asked for runs no further: it would serve nobody.
bool orphaned = false;

__attribute__((constructor(101))) void DieWithTheProgram(int argc, char** argv, char**)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--parent=", 9) == 0)
            orphaned = ::getppid() != pid_t(std::strtol(argv[i] + 9, nullptr, 10));
}

constexpr int kMappedAllocationBytes = 16 << 20;
constexpr int kKeptFreeBytes = 32 << 20;

// A request's picture: mapped from the program's memory file, or read
// from a regular file into memory of the decoder's own.
struct Bytes {
    std::optional<decoder::SharedBytes> mapped;
    std::unique_ptr<uint8_t[]> read;
    size_t readSize = 0;

    const uint8_t* Data() const { return mapped ? mapped->Data() : read.get(); }
    size_t Size() const { return mapped ? mapped->Size() : readSize; }

    // Empty when the file's first size bytes were read; otherwise why the
    // picture is refused.
    std::string Read(int file, uint64_t size)
    {
        if (size > uint64_t(TFreeBitmap::kMaxFileBytes))
            return kDamagedPictureRefusal;
        // Left as it comes, not cleared: every byte is read over.
        read.reset(new (std::nothrow) uint8_t[size_t(size)]);
        if (!read)
            return decoder::kDecoderGaveUpRefusal;
        if (!FdReadAllAt(file, read.get(), int64_t(size), 0)) {
            // Cut short since the program looked at it, or unreadable.
            read.reset();
            return kDamagedPictureRefusal;
        }
        readSize = size_t(size);
        return std::string();
    }
};

bool Answer(const TDecoderReply& reply)
{
    decoder::ReplyHead head;
    head.status = reply.status;
    head.metaSize = uint32_t(reply.meta.size());
    int pixels = -1;
    if (reply.sealed) {
        pixels = reply.sealed->fd;
        head.pixelBytes = reply.pixelBytes;
    } else if (reply.pixels && reply.pixelBytes > 0) {
        pixels = decoder::SealedCopy(reply.pixels, reply.pixelBytes);
        if (pixels < 0)
            return false;
        head.pixelBytes = reply.pixelBytes;
    }
    const bool sent = reply.meta.size() <= decoder::kMaxMetaBytes &&
                      decoder::Send(kChannel, &head, sizeof head, reply.meta.data(), reply.meta.size(), pixels);
    if (pixels >= 0 && !reply.sealed)
        ::close(pixels);
    return sent;
}

}  // namespace

int main(int argc, char** argv)
{
    if (orphaned)
        return decoder::kDecoderOrphanedExit;
    uint64_t memory = uint64_t{4} << 30;
    int life = 300;
    int wall = 180;
    bool hooks = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--memory=", 0) == 0)
            memory = std::strtoull(word.c_str() + 9, nullptr, 10);
        else if (word.rfind("--cpu-life=", 0) == 0)
            life = std::atoi(word.c_str() + 11);
        else if (word.rfind("--wall=", 0) == 0)
            wall = std::atoi(word.c_str() + 7);
        else if (word == "--test-hooks")
            hooks = true;
    }
    // What one picture frees stays for the next, up to kKeptFreeBytes:
    // given back and taken again, a thumbnail's few megabytes of working
    // memory cost a page fault for every page, every time. A block larger
    // than kMappedAllocationBytes (a large picture's pixels) is mapped and
    // given back as it is freed.
    mallopt(M_MMAP_THRESHOLD, kMappedAllocationBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    decoder::DecodeHere();
    // A JPEG's rows are decoded into the memory file its reply sends.
    DecodeIntoMemoryFiles();
    // Threads Qt starts to scale a large picture get its own event loop,
    // which needs nothing from outside the process.
    qputenv("QT_NO_GLIB", "1");
    PrepareDecoders();
    // The processor time of a picture is the program's to count (it ends a
    // decoder that passes it); the decoder's own limit is its whole life's,
    // which the program retires it before.
    if (const std::string failed = EnterSandbox(memory, life); !failed.empty()) {
        std::fprintf(stderr, "velmora-decoder: %s\n", failed.c_str());
        return decoder::kDecoderCannotStartExit;
    }
    // The bytes of the last request, while they lie in the program's
    // request file for this decoder or in memory of the decoder's own: a
    // request without a file is for them again (a thumbnail's header and
    // then its pixels).
    Bytes kept;
    for (;;) {
        decoder::RequestHead request;
        int bytes = -1, spare = -1;
        const ssize_t got = decoder::Receive(kChannel, &request, sizeof request, &bytes, &spare);
        if (got < 0)
            return 0;  // the program is gone
        if (got != ssize_t(sizeof request) || request.magic != decoder::kRequestMagic ||
            (request.size == 0 && bytes >= 0) || (request.fromFile != 0 && bytes < 0))
            return 1;
        // A file of an earlier picture's pixels, for this one's; it is
        // checked where it would be used, and closed when it is not.
        DecodeNextInto(spare);
        // A decoder stuck without spending processor time ends itself too,
        // also when the program that would end it is gone.
        ::alarm(unsigned(std::max(wall, 1)));
        // What the last request kept goes now, unless this one is for it.
        Bytes picture = bytes < 0 && request.size > 0 ? std::move(kept) : Bytes();
        kept = Bytes();
        std::string unread;
        if (bytes >= 0) {
            if (request.fromFile != 0)
                unread = picture.Read(bytes, request.size);
            else
                picture.mapped = decoder::SharedBytes::Map(bytes, request.size, decoder::kSealedAgainstShrinking);
            ::close(bytes);
            if (request.fromFile == 0 && !picture.mapped)
                return 1;
        } else if (picture.Size() != request.size) {
            return 1;
        }
        TDecoderReply reply = !unread.empty() ? RefusedReply(unread)
                                              : ServeDecoderRequest(request, picture.Data(), picture.Size(), hooks);
        // The reply may point into the picture's bytes (what the intake
        // kept of them): those go once it is sent, unless they are a
        // thumbnail's few megabytes, which its next request may want again.
        if (!Answer(reply))
            return 1;
        DecodeNextInto(-1);
        if (picture.Size() <= decoder::kRequestFileBytes)
            kept = std::move(picture);
        ::alarm(0);
    }
}
