#include "FreeImage/MappedBitmap.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"

namespace {

struct Rows {
    uint8_t* base = nullptr;
    size_t length = 0;
    // In the decoder: which of the request's files the rows map
    // (decoder::kPixelsInFile or kPixelsInSpare), 0 for none.
    uint32_t where = 0;
    int spare = -1;  // in the program: the decoder's file the rows map, or -1
};

// The bitmaps whose rows are a mapping, and the mapping of each.
std::mutex g_lock;
std::unordered_map<FIBITMAP*, Rows>& Mapped()
{
    // Never destroyed: a bitmap may outlive the other statics.
    static auto* mapped = new std::unordered_map<FIBITMAP*, Rows>;
    return *mapped;
}

std::atomic<bool> g_intoFiles{false};

// Rows below this are decoded in the decoder's own memory (see
// AllocateDecoded); no spare is this small (decoder::KeepSpare).
constexpr uint64_t kSmallRowsBytes = uint64_t{1} << 20;

// In the decoder: the files the program handed over with this request
// (under g_lock), and whether a bitmap's rows map each now or hold the
// reply's pixels.
struct GivenFile {
    int fd = -1;
    bool used = false;
};
GivenFile g_file, g_spare;

GivenFile& Given(uint32_t where)
{
    return where == decoder::kPixelsInSpare ? g_spare : g_file;
}

void Release(const Rows& rows, bool toDecoders = true)
{
    ::munmap(rows.base, rows.length);
    if (rows.where != 0) {
        // Free for another bitmap of the same picture; the file stays the
        // request's.
        std::lock_guard lock(g_lock);
        Given(rows.where).used = false;
    }
    // Unmapped first: a decoder never writes into a file mapped here.
    if (rows.spare >= 0 && toDecoders)
        decoder::KeepSpare(rows.spare);
    else if (rows.spare >= 0)
        ::close(rows.spare);
}

// `bytes` of the given file mapped writable, when it holds them: a spare
// only when rows that may go round fit it without much left over (the
// rest is held as long as the picture), the request's own file whenever
// they fit. Null otherwise.
uint8_t* MapGiven(const GivenFile& given, uint64_t bytes, bool spare)
{
    if (given.fd < 0 || given.used)
        return nullptr;
    struct stat st{};
    if (spare) {
        const std::optional<uint64_t> size = decoder::GoingRoundSize(given.fd);
        if (!size || *size < bytes || *size - bytes > bytes / 4)
            return nullptr;
    } else if (::fstat(given.fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) < bytes) {
        return nullptr;
    }
    void* mapped = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, given.fd, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
}

FIBITMAP* Wrap(const Rows& rows, FREE_IMAGE_TYPE type, int width, int height, int bpp, unsigned pitch,
               unsigned red, unsigned green, unsigned blue)
{
    // Not a copy: the bitmap's rows are rows.base, where they lie.
    FIBITMAP* dib = FreeImage_ConvertFromRawBitsEx(FALSE, rows.base, type, width, height, int(pitch), unsigned(bpp),
                                                   red, green, blue, FALSE);
    if (!dib || FreeImage_GetBits(dib) != rows.base || FreeImage_GetPitch(dib) != pitch) {
        if (dib)
            FreeImage_Unload(dib);
        Release(rows, false);
        return nullptr;
    }
    std::lock_guard lock(g_lock);
    Mapped()[dib] = rows;
    return dib;
}

}  // namespace

void UnloadBitmap(FIBITMAP* dib)
{
    if (!dib)
        return;
    Rows rows;
    {
        std::lock_guard lock(g_lock);
        if (const auto found = Mapped().find(dib); found != Mapped().end()) {
            rows = found->second;
            Mapped().erase(found);
        }
    }
    FreeImage_Unload(dib);
    if (rows.base)
        Release(rows);
}

void DecodeIntoMemoryFiles(bool into)
{
    g_intoFiles = into;
}

void DecodeNextInto(int file, int spare)
{
    std::lock_guard lock(g_lock);
    for (auto [given, fd] : {std::pair{&g_file, file}, std::pair{&g_spare, spare}}) {
        if (given->fd >= 0)
            ::close(given->fd);
        *given = GivenFile{fd, false};
    }
}

int ReplyFile()
{
    std::lock_guard lock(g_lock);
    return g_file.used ? -1 : g_file.fd;
}

int TakeReplyFile()
{
    std::lock_guard lock(g_lock);
    const int fd = g_file.fd;
    g_file = GivenFile();
    return fd;
}

FIBITMAP* AllocateDecoded(int width, int height, int bpp, unsigned redMask, unsigned greenMask, unsigned blueMask)
{
    if (!g_intoFiles || width <= 0 || height <= 0 || bpp <= 0)
        return FreeImage_Allocate(width, height, bpp, redMask, greenMask, blueMask);
    const uint64_t pitch = BitmapPitch(uint64_t(width), uint64_t(bpp));
    const uint64_t bytes = pitch * uint64_t(height);
    if (pitch > UINT32_MAX || bytes > uint64_t(PTRDIFF_MAX))
        return nullptr;
    Rows rows;
    rows.length = size_t(bytes);
    // Small rows cost less in the decoder's own memory, written into the
    // file with the reply, than mapped there and unmapped again.
    if (bytes < kSmallRowsBytes)
        return FreeImage_Allocate(width, height, bpp, redMask, greenMask, blueMask);
    {
        std::lock_guard lock(g_lock);
        if (RowsMayGoRound(FIT_BITMAP, unsigned(bpp)) && (rows.base = MapGiven(g_spare, bytes, true)))
            rows.where = decoder::kPixelsInSpare;
        else if ((rows.base = MapGiven(g_file, bytes, false)))
            rows.where = decoder::kPixelsInFile;
        if (rows.where != 0)
            Given(rows.where).used = true;
    }
    // With no file of the program's to hold them, in memory of the
    // decoder's own, copied into the file with the reply.
    if (rows.where == 0)
        return FreeImage_Allocate(width, height, bpp, redMask, greenMask, blueMask);
    // The pages made (or, in a spare, mapped) in one go: page by page, a
    // memory file costs half as much again as the process's own memory.
    ::madvise(rows.base, size_t(bytes), MADV_POPULATE_WRITE);
    if (rows.where == decoder::kPixelsInSpare) {
        // A spare holds an earlier picture: the rows' padding is the one
        // part the caller does not write.
        const uint64_t used = (uint64_t(width) * uint64_t(bpp) + 7) / 8;
        if (used < pitch)
            for (uint64_t row = 0; row < uint64_t(height); ++row)
                std::memset(rows.base + row * pitch + used, 0, size_t(pitch - used));
    }
    return Wrap(rows, FIT_BITMAP, width, height, bpp, unsigned(pitch), redMask, greenMask, blueMask);
}

uint32_t TakeRowsInFile(FIBITMAP* dib, uint64_t& bytes)
{
    Rows rows;
    {
        std::lock_guard lock(g_lock);
        const auto found = Mapped().find(dib);
        if (!dib || found == Mapped().end() || found->second.where == 0)
            return 0;
        rows = found->second;
        Mapped().erase(found);
    }
    const bool goesRound = RowsMayGoRound(FreeImage_GetImageType(dib), FreeImage_GetBPP(dib));
    FreeImage_Unload(dib);
    // No writable mapping may be left when the program seals the file
    // against writes; the file stays taken, holding the reply.
    ::munmap(rows.base, rows.length);
    bytes = rows.length;
    return rows.where | (goesRound ? uint32_t(decoder::kPixelsStayWritable) : 0);
}

bool RowsWrittenElsewhere(FIBITMAP* dib)
{
    std::lock_guard lock(g_lock);
    const auto found = Mapped().find(dib);
    return found != Mapped().end() && found->second.where == 0;
}

void ReadRows(FIBITMAP* dib, unsigned first, unsigned count, uint8_t* into)
{
    const size_t bytes = size_t(FreeImage_GetPitch(dib)) * count;
    const auto* from = static_cast<const uint8_t*>(FreeImage_GetScanLine(dib, int(first)));
    if (bytes == 0 || !from)
        return;
    size_t done = 0;
    if (RowsWrittenElsewhere(dib)) {
        const pid_t self = ::getpid();
        while (done < bytes) {
            const iovec local{into + done, bytes - done};
            const iovec remote{const_cast<uint8_t*>(from) + done, bytes - done};
            const ssize_t got = ::process_vm_readv(self, &local, 1, &remote, 1, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
    }
    std::memcpy(into + done, from + done, bytes - done);
}

bool RowsInMemoryFile(FIBITMAP* dib)
{
    std::lock_guard lock(g_lock);
    const auto found = Mapped().find(dib);
    return found != Mapped().end() && found->second.where != 0;
}

FIBITMAP* BitmapOverMapping(uint8_t* rows, size_t length, FREE_IMAGE_TYPE type, int width, int height, int bpp,
                            unsigned pitch, unsigned redMask, unsigned greenMask, unsigned blueMask, int spare)
{
    return Wrap(Rows{rows, length, 0, spare}, type, width, height, bpp, pitch, redMask, greenMask, blueMask);
}
