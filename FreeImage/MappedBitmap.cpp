#include "FreeImage/MappedBitmap.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"

namespace {

struct Rows {
    uint8_t* base = nullptr;
    size_t length = 0;
    int file = -1;   // the memory file the decoder fills, or -1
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
std::atomic<int> g_spare{-1};

void Release(const Rows& rows, bool toDecoders = true)
{
    ::munmap(rows.base, rows.length);
    if (rows.file >= 0)
        ::close(rows.file);
    // Unmapped first: a decoder never writes into a file mapped here.
    if (rows.spare >= 0 && toDecoders)
        decoder::KeepSpare(rows.spare);
    else if (rows.spare >= 0)
        ::close(rows.spare);
}

// The spare, mapped writable, when it can hold `bytes` of rows without
// much left over (the rest is held as long as the picture); the spare is
// closed otherwise.
uint8_t* MapSpare(int spare, uint64_t bytes)
{
    if (const std::optional<uint64_t> size = decoder::GoingRoundSize(spare);
        size && *size >= bytes && *size - bytes <= bytes / 4) {
        void* mapped = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, spare, 0);
        if (mapped != MAP_FAILED)
            return static_cast<uint8_t*>(mapped);
    }
    ::close(spare);
    return nullptr;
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

void DecodeNextInto(int spare)
{
    if (const int old = g_spare.exchange(spare); old >= 0)
        ::close(old);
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
    // A spare not taken here is closed after the reply (DecodeNextInto).
    if (const int spare = RowsMayGoRound(FIT_BITMAP, unsigned(bpp)) ? g_spare.exchange(-1) : -1; spare >= 0) {
        if (uint8_t* mapped = MapSpare(spare, bytes)) {
            // The pages are there already: mapped in one go, nothing made
            // or cleared. The rows' padding is the one part the caller
            // does not write.
            ::madvise(mapped, size_t(bytes), MADV_POPULATE_WRITE);
            const uint64_t used = (uint64_t(width) * uint64_t(bpp) + 7) / 8;
            if (used < pitch)
                for (uint64_t row = 0; row < uint64_t(height); ++row)
                    std::memset(mapped + row * pitch + used, 0, size_t(pitch - used));
            rows.file = spare;
            rows.base = mapped;
            rows.length = size_t(bytes);
            return Wrap(rows, FIT_BITMAP, width, height, bpp, unsigned(pitch), redMask, greenMask, blueMask);
        }
    }
    rows.file = ::memfd_create("velmora-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The file's pages made in one go, and mapped writable in one go: page
    // by page, or mapped for reading first (MAP_POPULATE), a memory file
    // costs half as much again as the program's own memory.
    if (rows.file < 0 || (::fallocate(rows.file, 0, 0, off_t(bytes)) != 0 && ::ftruncate(rows.file, off_t(bytes)) != 0)) {
        if (rows.file >= 0)
            ::close(rows.file);
        return nullptr;
    }
    void* mapped = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, rows.file, 0);
    if (mapped == MAP_FAILED) {
        ::close(rows.file);
        return nullptr;
    }
    ::madvise(mapped, size_t(bytes), MADV_POPULATE_WRITE);
    rows.base = static_cast<uint8_t*>(mapped);
    rows.length = size_t(bytes);
    return Wrap(rows, FIT_BITMAP, width, height, bpp, unsigned(pitch), redMask, greenMask, blueMask);
}

int TakeSealedRows(FIBITMAP* dib, uint64_t& bytes)
{
    Rows rows;
    {
        std::lock_guard lock(g_lock);
        const auto found = Mapped().find(dib);
        if (!dib || found == Mapped().end() || found->second.file < 0)
            return -1;
        rows = found->second;
        Mapped().erase(found);
    }
    const bool goesRound = RowsMayGoRound(FreeImage_GetImageType(dib), FreeImage_GetBPP(dib));
    FreeImage_Unload(dib);
    // No writable mapping may be left when the file is sealed against writes.
    ::munmap(rows.base, rows.length);
    const int seals = goesRound ? decoder::kSealedForReuse : F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (::fcntl(rows.file, F_ADD_SEALS, seals) != 0) {
        ::close(rows.file);
        return -1;
    }
    bytes = rows.length;
    return rows.file;
}

bool RowsWrittenElsewhere(FIBITMAP* dib)
{
    std::lock_guard lock(g_lock);
    const auto found = Mapped().find(dib);
    return found != Mapped().end() && found->second.file < 0;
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
    return found != Mapped().end() && found->second.file >= 0;
}

FIBITMAP* BitmapOverMapping(uint8_t* rows, size_t length, FREE_IMAGE_TYPE type, int width, int height, int bpp,
                            unsigned pitch, unsigned redMask, unsigned greenMask, unsigned blueMask, int spare)
{
    return Wrap(Rows{rows, length, -1, spare}, type, width, height, bpp, pitch, redMask, greenMask, blueMask);
}
