/*
 * Runs one request from the program and builds the TDecoderReply that answers it.
 * ServeDecoderRequest picks a handler by request.op: a full load or a header read by the picture
 * library, a read by Qt's readers, or a test-only request when hooks are on. Each handler writes
 * its description into a MetaWriter. Pixels travel one of two ways: as a pointer kept alive by the
 * shared `owner` (the bitmap or the decoded picture), or as `where` flags naming a memory file the
 * program handed over. Refusals carry a text, and running out of memory becomes the gave-up
 * refusal.
 */
#include "platform/picture/decoder/DecoderService.h"

#include <QByteArray>
#include <QImageReader>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FreeImage/DecodedBitmap.h"
#include "FreeImage/FreeBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/PictureLimits.h"

// An empty reason is replaced by kDamagedPictureRefusal, so every refusal carries some text.
TDecoderReply RefusedReply(const std::string& why)
{
    TDecoderReply reply;
    reply.status = decoder::Status::Refused;
    decoder::MetaWriter meta;
    meta.Text(why.empty() ? std::string(kDamagedPictureRefusal) : why);
    reply.meta = meta.Data();
    return reply;
}

namespace {

// An Ok reply with no pixels yet; callers attach pixels, owner or where afterwards.
TDecoderReply Described(const decoder::MetaWriter& meta)
{
    TDecoderReply reply;
    reply.status = decoder::Status::Ok;
    reply.meta = meta.Data();
    return reply;
}

TDecoderReply FreeImageLoad(const decoder::RequestHead& request, const uint8_t* data, size_t size)
{
    // Oversized input is refused before the DWORD casts below, which could otherwise cut the size
    // short.
    if (size > uint64_t(TFreeBitmap::kMaxFileBytes))
        return RefusedReply(kDamagedPictureRefusal);
    // The library's image, reached as a subclass may.
    struct Bitmap : TFreeBitmap {
        // Dib exposes the protected dib_. Forget clears it, so the bitmap no longer holds a dib
        // whose rows TakeRowsInFile has handed over.
        FIBITMAP* Dib() const { return dib_; }
        void Forget() { dib_ = nullptr; }
    };
    auto bitmap = std::make_shared<Bitmap>();
    if (!bitmap->LoadHere(data, DWORD(size), int(request.args[0]))) {
        // Refused before any decoder ran, the program keeps its old image;
        // a picture that failed to decode leaves none.
        if (const std::string refusal = TFreeBitmap::Refusal(data, DWORD(size)); !refusal.empty())
            return RefusedReply(refusal);
        return Described(decoder::MetaWriter());
    }
    decoder::MetaWriter meta;
    FIBITMAP* dib = bitmap->Dib();
    DescribeBitmap(dib, meta);
    TDecoderReply reply = Described(meta);
    if (RowsInMemoryFile(dib)) {
        // Decoded into a file the program handed over, and still there
        // (nothing turned or converted it into memory of its own).
        bitmap->Forget();
        uint64_t bytes = 0;
        reply.where = TakeRowsInFile(dib, bytes);
        reply.pixelBytes = size_t(bytes);
        return reply;
    }
    // The pixels point into the dib itself, so `owner` must keep the bitmap alive until they are
    // sent. For example, a pitch of 400 bytes over 300 rows gives pixelBytes 120000.
    reply.pixels = FreeImage_GetBits(dib);
    reply.pixelBytes = size_t(FreeImage_GetPitch(dib)) * FreeImage_GetHeight(dib);
    reply.owner = bitmap;
    return reply;
}

TDecoderReply FreeImageHeader(const uint8_t* data, size_t size)
{
    TFreeBitmap::Header header;
    // The && short-circuits, so an oversized file is never read and is described with read false.
    const bool read = size <= uint64_t(TFreeBitmap::kMaxFileBytes) && TFreeBitmap::ReadHeader(data, DWORD(size), header);
    decoder::MetaWriter meta;
    DescribeHeader(read, header, meta);
    return Described(meta);
}

TDecoderReply QtRead(const decoder::RequestHead& request, const uint8_t* data, size_t size)
{
    if (size > uint64_t(TFreeBitmap::kMaxFileBytes) || size > uint64_t(INT_MAX))
        return RefusedReply(kDamagedPictureRefusal);
    // The limit is a process-wide Qt setting, so each request sets its own. args[0] is clamped
    // first, so a negative or oversized value cannot wrap when cast to int.
    QImageReader::setAllocationLimit(int(std::clamp<int64_t>(request.args[0], 0, INT_MAX)));
    // fromRawData does not copy, so `data` must outlive `file` and every read of it.
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto picture = std::make_shared<TDecodedPicture>(ReadReceivedPictureHere(file, PictureRequestOf(request.args)));
    decoder::MetaWriter meta;
    DescribeDecodedPicture(*picture, meta);
    TDecoderReply reply = Described(meta);
    const QImage& image = picture->image;
    // This is zero for a null image, and it is only used once the image is known not to be null.
    const size_t imageBytes = size_t(image.bytesPerLine()) * size_t(image.height());
    if (!image.isNull() && !picture->kept.isEmpty()) {
        // One shared memory a reply has: the small pixels go after the kept
        // bytes, which grow in place rather than being copied.
        QByteArray& kept = picture->kept;
        const qsizetype at = KeptPixelsOffset(kept.size());
        kept.resize(at + qsizetype(imageBytes));
        std::memcpy(kept.data() + at, image.constBits(), imageBytes);
        reply.pixels = reinterpret_cast<const uint8_t*>(kept.constData());
        // pixelBytes counts the kept bytes and the pixels together, from the start of kept.
        reply.pixelBytes = size_t(kept.size());
    } else if (!image.isNull()) {
        reply.pixels = image.constBits();
        reply.pixelBytes = imageBytes;
    }
    // Set even when no pixels are sent, so the decoded picture lives as long as the reply.
    reply.owner = picture;
    return reply;
}

// Each test-only request drives one limit of the sandbox or the loop; an op it does not handle is
// refused as unknown.
TDecoderReply TestHook(const decoder::RequestHead& request)
{
    switch (request.op) {
    case decoder::Op::TestCrash:
        ::raise(SIGSEGV);
        break;
    case decoder::Op::TestAllocate: {
        // Touched page by page, as a decoder filling rows would.
        const size_t bytes = size_t(std::max<int64_t>(request.args[0], 0));
        auto* block = static_cast<volatile uint8_t*>(std::malloc(bytes));
        if (!block)
            std::abort();
        // One write every 4096 bytes forces each page to be backed, so the memory limit is
        // actually reached rather than merely reserved.
        for (size_t at = 0; at < bytes; at += 4096)
            block[at] = 1;
        std::free(const_cast<uint8_t*>(block));
        break;
    }
    case decoder::Op::TestLoop:
        for (volatile uint64_t i = 0;; i = i + 1) {
        }
    case decoder::Op::TestHang:
        for (;;)
            ::pause();
    case decoder::Op::TestHangUnwatched:
        ::alarm(0);
        for (;;)
            ::pause();
    case decoder::Op::TestSpend: {
        // Spins on the process's processor clock until args[0] milliseconds have been used; 1500
        // spends 1.5 s. A negative tv_nsec difference is offset by the seconds term.
        const auto spend = std::chrono::milliseconds(std::max<int64_t>(request.args[0], 0));
        timespec start{}, now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        do
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        while (std::chrono::seconds(now.tv_sec - start.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - start.tv_nsec) <
               spend);
        return Described(decoder::MetaWriter());
    }
    case decoder::Op::TestOpen: {
        decoder::MetaWriter meta;
        errno = 0;
        // Each result is 0 on success or the errno, so a test can see what the filter answered.
        const int file = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
        meta.Int(file >= 0 ? 0 : errno);
        errno = 0;
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        meta.Int(socket >= 0 ? 0 : errno);
        return Described(meta);
    }
    case decoder::Op::TestKeepFile:
        // As a decoder taken over would, to write there or hold its pages
        // later: never closed.
        TakeReplyFile();
        return Described(decoder::MetaWriter());
    case decoder::Op::TestGrowFiles: {
        decoder::MetaWriter meta;
        const int file = ReplyFile();
        struct stat st{};
        // The reply file's size, or -1 if there is none or fstat failed. The next three results
        // try a new memory file, growth by 1 GiB, and a write at the old end.
        meta.Int(file >= 0 && ::fstat(file, &st) == 0 ? int64_t(st.st_size) : -1);
        errno = 0;
        const int made = ::memfd_create("grown", MFD_CLOEXEC);
        meta.Int(made >= 0 ? 0 : errno);
        errno = 0;
        meta.Int(::ftruncate(file, st.st_size + (int64_t{1} << 30)) == 0 ? 0 : errno);
        errno = 0;
        const char byte = 1;
        meta.Int(::pwrite(file, &byte, 1, st.st_size) == 1 ? 0 : errno);
        return Described(meta);
    }
    default:
        break;
    }
    return RefusedReply("the request is unknown");
}

}  // namespace

TDecoderReply ServeDecoderRequest(const decoder::RequestHead& request, const uint8_t* data, size_t size, bool hooks)
{
    // Only std::bad_alloc is turned into a refusal; any other exception passes on to the caller.
    try {
        switch (request.op) {
        case decoder::Op::FreeImageLoad:
            return FreeImageLoad(request, data, size);
        case decoder::Op::FreeImageHeader:
            return FreeImageHeader(data, size);
        case decoder::Op::QtRead:
            return QtRead(request, data, size);
        default:
            // When hooks are off, the test-only ops land here too and are refused like any unknown
            // request.
            return hooks ? TestHook(request) : RefusedReply("the request is unknown");
        }
    } catch (const std::bad_alloc&) {
        return RefusedReply(decoder::kDecoderGaveUpRefusal);
    }
}
