// A picture the decoder process sends is the bitmap's rows where they lie,
// the decoder's memory file mapped: the mapping goes with the bitmap
// whichever way the bitmap goes, and a change to its pixels is the
// bitmap's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "FreeImage/FreeMemoryIO.h"
#include "FreeImage/FreeWinBitmap.h"
#include "platform/picture/DecoderPool.h"
#include "tests/support/LibJpegPictures.h"
#include "tests/support/MemoryFiles.h"

namespace {

// The compressed picture is built once, on the first call, and the same bytes are shared by every
// path and by both tests. Two bitmaps loaded from it therefore start with identical rows.
const std::vector<uint8_t>& Jpeg()
{
    // Rows of 1.4 MB: a file the decoders keep once the bitmap has let go.
    static const std::vector<uint8_t> jpeg = CompressJpeg({.width = 800, .height = 600});
    return jpeg;
}

// Decodes the shared JPEG into the given bitmap. Its size fits a DWORD, since the picture is 800 x
// 600.
bool LoadJpeg(TFreeBitmap& bitmap)
{
    return bitmap.LoadFromMemory(Jpeg().data(), DWORD(Jpeg().size()));
}

// Copies scan width times height bytes, so any row padding is included. The copy outlives the
// bitmap, which lets a test compare pixels after the source was cleared or changed. It is only
// called on bitmaps that hold a picture.
std::vector<uint8_t> Rows(const TFreeBitmap& bitmap)
{
    const auto* bits = bitmap.AccessPixels();
    return std::vector<uint8_t>(bits, bits + size_t(bitmap.GetScanWidth()) * size_t(bitmap.GetHeight()));
}

// The picture library's input from a block of bytes.
struct MemoryHandle {
    // Borrowed: the vector must outlive the handle.
    const std::vector<uint8_t>* bytes;
    // Read position, kept between 0 and the vector's size by MemorySeek and MemoryRead.
    long at;
};

// Reads the way fread does: it copies only whole items that still fit and returns how many it
// copied. For example, with 10 bytes left, size 4 and count 3, items is min(3, 10 / 4) = 2, so 8
// bytes are copied and at moves on by 8.
unsigned MemoryRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto& h = *static_cast<MemoryHandle*>(handle);
    const size_t left = h.bytes->size() - size_t(h.at);
    // A size of zero gives zero items rather than dividing by zero.
    const size_t items = size ? std::min<size_t>(count, left / size) : 0;
    std::memcpy(buffer, h.bytes->data() + h.at, items * size);
    h.at += long(items * size);
    return unsigned(items);
}

// Seeks the way fseek does: any origin other than SEEK_SET or SEEK_CUR counts from the end. A
// target below 0 or past the end returns -1 and leaves the position unchanged. For example, with
// size 100 and at 40, SEEK_CUR with -50 gives -10, which is refused.
int MemorySeek(fi_handle handle, long offset, int origin)
{
    auto& h = *static_cast<MemoryHandle*>(handle);
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? h.at : long(h.bytes->size());
    if (base + offset < 0 || base + offset > long(h.bytes->size()))
        return -1;
    h.at = base + offset;
    return 0;
}

long MemoryTell(fi_handle handle)
{
    return static_cast<MemoryHandle*>(handle)->at;
}

// One named way a bitmap can end up; the name labels the failures through SCOPED_TRACE.
struct Path {
    const char* name;
    // Does something to a bitmap holding a decoded picture; false when
    // that failed.
    std::function<bool(TFreeWinBitmap&)> act;
};

}  // namespace

// For each path, a fresh bitmap is loaded from the JPEG, acted on, then destroyed at the end of
// its scope. Afterwards the counts of mapped pictures and open memory files must be back where
// they stood before the load.
TEST(MappedBitmap, TheDecodersMemoryFileGoesWithTheBitmapWhicheverWayItGoes)
{
    // Source for the "assigned to" path; its width of 5 tells the result apart from the JPEG's
    // 800.
    const TFreeWinBitmap other(FIT_BITMAP, 5, 4, 24);
    // A 3 x 2 picture encoded once as PNG, so a width of 3 proves the bitmap now holds it. If
    // saving fails, Acquire is skipped, data and size stay null and zero, and the vector is empty.
    const std::vector<uint8_t> png = [] {
        TFreeBitmap small(FIT_BITMAP, 3, 2, 24);
        TFreeMemoryIO memory;
        BYTE* data = nullptr;
        DWORD size = 0;
        EXPECT_TRUE(small.SaveToMemory(FIF_PNG, memory) && memory.Acquire(&data, &size));
        return std::vector<uint8_t>(data, data + size);
    }();
    const Path paths[] = {
        {"destroyed", [](TFreeWinBitmap&) { return true; }},
        {"cleared", [](TFreeWinBitmap& b) { b.Clear(); return !b.IsValid(); }},
        {"loaded again", [](TFreeWinBitmap& b) { return LoadJpeg(b); }},
        {"another picture loaded", [&png](TFreeWinBitmap& b) { return b.LoadFromMemory(png.data(), DWORD(png.size())); }},
        {"a damaged picture loaded", [](TFreeWinBitmap& b) {
             // Only the first two thirds of the JPEG, so the load must fail and leave the bitmap
             // invalid.
             const std::vector<uint8_t> cut(Jpeg().begin(), Jpeg().begin() + Jpeg().size() * 2 / 3);
             return !b.LoadFromMemory(cut.data(), DWORD(cut.size())) && !b.IsValid();
         }},
        {"loaded from a handle", [&png](TFreeWinBitmap& b) {
             // The handle starts at offset 0 of the PNG bytes; the write procedure is null because
             // only reading takes place.
             MemoryHandle handle{&png, 0};
             FreeImageIO io{MemoryRead, nullptr, MemorySeek, MemoryTell};
             return b.LoadFromHandle(&io, &handle) && b.GetWidth() == 3;
         }},
        {"assigned from", [](TFreeWinBitmap& b) {
             TFreeWinBitmap copy;
             copy.Assign(&b);
             // The rows are captured before Clear, so the comparison does not depend on b
             // afterwards.
             const std::vector<uint8_t> rows = Rows(b);
             b.Clear();
             // The copy's rows are its own, read after the original's went.
             return Rows(copy) == rows;
         }},
        {"assigned to", [&other](TFreeWinBitmap& b) { b.Assign(&other); return b.GetWidth() == 5; }},
        {"converted to 32 bits", [](TFreeWinBitmap& b) { return b.ConvertTo32Bits(); }},
        {"converted to 24 bits", [](TFreeWinBitmap& b) { return b.ConvertTo24Bits(); }},
        {"converted to grey", [](TFreeWinBitmap& b) { return b.ConvertToGrayscale(); }},
        {"turned", [](TFreeWinBitmap& b) { return b.Rotate(90) && b.GetWidth() == 600; }},
        {"rescaled", [](TFreeWinBitmap& b) { return b.Rescale(30, 20, FILTER_BILINEAR); }},
        {"rescaled elsewhere", [](TFreeWinBitmap& b) {
             // A separate destination: b itself is left as it was.
             TFreeWinBitmap small;
             return b.Rescale(30, 20, FILTER_BOX, &small) && small.GetWidth() == 30;
         }},
        {"shrunk", [](TFreeWinBitmap& b) { return b.ShrinkSmooth(48, 32); }},
        {"cut", [](TFreeWinBitmap& b) {
             TFreeWinBitmap piece;
             // The destination already holds a loaded picture when CopySubImage writes into it.
             LoadJpeg(piece);
             return b.CopySubImage(0, 0, 10, 10, &piece) && piece.GetWidth() == 10;
         }},
        {"cut into", [](TFreeWinBitmap& b) {
             TFreeWinBitmap whole;
             // The source is a second loaded bitmap, and b becomes the 10 x 10 destination.
             LoadJpeg(whole);
             return whole.CopySubImage(0, 0, 10, 10, &b) && b.GetWidth() == 10;
         }},
        {"resized", [](TFreeWinBitmap& b) { return b.SetSize(FIT_BITMAP, 7, 7, 8); }},
        {"given another image", [](TFreeWinBitmap& b) { return b.SetDib(FreeImage_Allocate(3, 3, 24)); }},
        {"drawn and copied", [](TFreeWinBitmap& b) {
             // The handle is released right away; only whether one was made is kept.
             const HBITMAP handle = b.CopyToBitmapH();
             const bool drawn = handle != kNullBitmap;
             DeleteObject(handle);
             return drawn && !b.CopyToHandle().empty();
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // The baseline is taken per path, because spares kept from earlier paths change the
        // totals.
        const int mappedBefore = MappedPictureFiles();
        // Open still once let go, when kept for the decoders.
        const int openBefore = OpenMemoryFiles() - decoder::testing::Spares();
        {
            // The inner scope makes the bitmap's destructor run before the checks below.
            TFreeWinBitmap bitmap;
            ASSERT_TRUE(LoadJpeg(bitmap));
            // The test sees the mapping it means to see go.
            ASSERT_EQ(MappedPictureFiles(), mappedBefore + 1);
            // Even if the action fails, the scope still ends, so the release checks run for every
            // path.
            EXPECT_TRUE(path.act(bitmap));
        }
        EXPECT_EQ(MappedPictureFiles(), mappedBefore);
        EXPECT_EQ(OpenMemoryFiles() - decoder::testing::Spares(), openBefore);
        // Spares never grow past their bound, however many paths have run.
        EXPECT_LE(decoder::testing::Spares(), decoder::testing::MostSpares());
    }
    // The files let go of were kept (as many as pictures held at once).
    EXPECT_GE(decoder::testing::Spares(), 1);
}

// Two bitmaps are loaded from the same bytes and only one is edited. The other's rows must stay as
// they were, so an edit never reaches memory another bitmap reads.
TEST(MappedBitmap, PixelsChangedInPlaceAreTheBitmapsOwn)
{
    const std::vector<std::pair<const char*, std::function<bool(TFreeBitmap&)>>> edits = {
        {"inverted", [](TFreeBitmap& b) { return b.Invert(); }},
        {"flipped", [](TFreeBitmap& b) { return b.FlipVertical() && b.FlipHorizontal(); }},
        {"brightened", [](TFreeBitmap& b) { return b.AdjustBrightness(40); }},
        {"one pixel set", [](TFreeBitmap& b) {
             // The fields run blue, green, red, reserved.
             RGBQUAD colour{1, 2, 3, 0};
             return b.SetPixelColor(0, 0, &colour);
         }},
        {"written through", [](TFreeBitmap& b) {
             // Overwrites the first three scan lines with 0x5A.
             std::memset(b.AccessPixels(), 0x5A, b.GetScanWidth() * 3);
             return true;
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        TFreeBitmap edited, kept;
        ASSERT_TRUE(LoadJpeg(edited));
        ASSERT_TRUE(LoadJpeg(kept));
        // The rows are taken from the kept bitmap before any edit.
        const std::vector<uint8_t> original = Rows(kept);
        // Both start equal, so a later difference comes from the edit alone.
        ASSERT_EQ(Rows(edited), original);
        ASSERT_TRUE(edit(edited));
        EXPECT_NE(Rows(edited), original);
        EXPECT_EQ(Rows(kept), original);
    }
}
