// JPEGs decoded straight into a bitmap: the same bitmap as the picture
// library's own JPEG loader makes of the same bytes (the loader is the peer),
// the size rule for a picture asked for smaller, and the outcomes that make
// a picture refused or left to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "FreeImage/FreeImageLibrary.h"
#include "FreeImage/FreeWinBitmap.h"
#include "FreeImage/JpegRows.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/LibJpegPictures.h"

namespace {

// What the decoder last asked to be allowed.
struct Asked {
    int64_t width = 0, height = 0;
    int bpp = 0;
} asked;

TJpegRows Decode(const std::vector<uint8_t>& bytes, int minSide)
{
    return DecodeJpegRows(bytes.data(), bytes.size(), minSide, [](int64_t width, int64_t height, int bpp) {
        asked = {width, height, bpp};
        return true;
    });
}

// The library's loader on the same bytes, asked for the same size.
FIBITMAP* LibraryDecode(std::vector<uint8_t>& bytes, int minSide)
{
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), DWORD(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, memory, minSide << 16);
    FreeImage_CloseMemory(memory);
    return dib;
}

// "" when both bitmaps hold the same picture the same way.
std::string Difference(FIBITMAP* ours, FIBITMAP* theirs)
{
    if (!ours || !theirs)
        return "a decode failed";
    const unsigned w = FreeImage_GetWidth(ours), h = FreeImage_GetHeight(ours), bpp = FreeImage_GetBPP(ours);
    if (w != FreeImage_GetWidth(theirs) || h != FreeImage_GetHeight(theirs) || bpp != FreeImage_GetBPP(theirs))
        return "size or depth differs: " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp) +
               " against " + std::to_string(FreeImage_GetWidth(theirs)) + "x" +
               std::to_string(FreeImage_GetHeight(theirs)) + "x" + std::to_string(FreeImage_GetBPP(theirs));
    for (unsigned y = 0; y < h; ++y)
        if (std::memcmp(FreeImage_GetScanLine(ours, int(y)), FreeImage_GetScanLine(theirs, int(y)), w * bpp / 8) != 0)
            return "row " + std::to_string(y) + " (from the bottom) differs";
    if (bpp == 8 && std::memcmp(FreeImage_GetPalette(ours), FreeImage_GetPalette(theirs), 256 * sizeof(RGBQUAD)) != 0)
        return "palette differs";
    if (FreeImage_GetDotsPerMeterX(ours) != FreeImage_GetDotsPerMeterX(theirs) ||
        FreeImage_GetDotsPerMeterY(ours) != FreeImage_GetDotsPerMeterY(theirs))
        return "resolution differs: " + std::to_string(FreeImage_GetDotsPerMeterX(ours)) + " against " +
               std::to_string(FreeImage_GetDotsPerMeterX(theirs));
    return "";
}

TEST(JpegRows, SameBitmapAsTheLibrarysLoader)
{
    EnsureFreeImageInitialised();
    const struct {
        const char* name;
        JpegShape shape;
        int minSide;
    } cases[] = {
        {"colour, 300 dpi", {}, 0},
        {"colour, halved by both", {}, 33},
        {"colour, eighth by both", {}, 8},
        {"progressive", {.progressive = true}, 0},
        {"progressive, halved", {.progressive = true}, 30},
        {"restart every row of blocks", {.restartRows = 1}, 0},
        {"grey", {.components = 1, .space = JCS_GRAYSCALE}, 0},
        {"grey, halved", {.components = 1, .space = JCS_GRAYSCALE}, 30},
        {"dots per centimetre", {.densityUnit = 2, .density = 118}, 0},
        {"aspect ratio only", {.densityUnit = 0, .density = 1}, 0},
        {"no JFIF segment", {.jfif = false}, 0},
        {"one pixel", {.width = 1, .height = 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = CompressJpeg(c.shape);
        const TJpegRows ours = Decode(bytes, c.minSide);
        ASSERT_EQ(ours.outcome, TJpegRows::Outcome::Decoded);
        FIBITMAP* theirs = LibraryDecode(bytes, c.minSide);
        EXPECT_EQ(Difference(ours.bitmap, theirs), "");
        FreeImage_Unload(ours.bitmap);
        if (theirs)
            FreeImage_Unload(theirs);
    }
}

// The decoder shrinks by the smallest eighth that keeps the longer side at
// least at the size asked for; it never enlarges.
TEST(JpegRows, ShrinksToTheSmallestEighthNotBelowTheSizeAskedFor)
{
    const struct {
        int width, height, minSide;
        unsigned outWidth, outHeight;
    } cases[] = {
        {400, 300, 120, 150, 113},  // 3/8, as a 4000-pixel camera picture for 1200
        {300, 400, 120, 113, 150},  // standing
        {400, 300, 50, 50, 38},     // exactly 1/8
        {400, 300, 51, 100, 75},    // one more pixel needs 2/8
        {400, 300, 0, 400, 300},    // no size asked for
        {400, 300, 500, 400, 300},  // larger than the picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " for " + std::to_string(c.minSide));
        const std::vector<uint8_t> bytes = CompressJpeg({.width = c.width, .height = c.height});
        const TJpegRows ours = Decode(bytes, c.minSide);
        ASSERT_EQ(ours.outcome, TJpegRows::Outcome::Decoded);
        EXPECT_EQ(FreeImage_GetWidth(ours.bitmap), c.outWidth);
        EXPECT_EQ(FreeImage_GetHeight(ours.bitmap), c.outHeight);
        FreeImage_Unload(ours.bitmap);
        // The limits are those of the whole picture, whatever it shrinks to.
        EXPECT_EQ(asked.width, c.width);
        EXPECT_EQ(asked.height, c.height);
        EXPECT_EQ(asked.bpp, 24);
    }
}

TEST(JpegRows, APictureOverTheLimitsIsRefusedBeforeItDecodes)
{
    const std::vector<uint8_t> bytes = CompressJpeg({.width = 80, .height = 60});
    const TJpegRows rows =
        DecodeJpegRows(bytes.data(), bytes.size(), 0, [](int64_t, int64_t, int) { return false; });
    EXPECT_EQ(rows.outcome, TJpegRows::Outcome::Refused);
    EXPECT_EQ(rows.bitmap, nullptr);
}

TEST(JpegRows, CutDamagedOrUnusualDataIsNoPicture)
{
    const std::vector<uint8_t> whole = CompressJpeg({.width = 160, .height = 120});
    ASSERT_GT(whole.size(), 1000u);
    const auto outcome = [](const std::vector<uint8_t>& bytes) {
        const TJpegRows rows = Decode(bytes, 0);
        if (rows.bitmap)
            FreeImage_Unload(rows.bitmap);
        EXPECT_EQ(rows.bitmap != nullptr, rows.outcome == TJpegRows::Outcome::Decoded);
        return rows.outcome;
    };
    using O = TJpegRows::Outcome;
    EXPECT_EQ(outcome(whole), O::Decoded);
    // Cut inside the scan, and cut only before its end marker.
    EXPECT_EQ(outcome(std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2))), O::Incomplete);
    EXPECT_EQ(outcome(std::vector<uint8_t>(whole.begin(), whole.end() - 2)), O::Incomplete);
    // Cut inside the scan with an end marker put after the cut: every
    // segment holds together, and the decoder meets the marker where the
    // rest of the scan should be.
    std::vector<uint8_t> marked(whole.begin(), whole.begin() + long(whole.size() / 2));
    marked.insert(marked.end(), {0xFF, 0xD9});
    EXPECT_EQ(outcome(marked), O::Incomplete);
    TFreeWinBitmap cut;
    EXPECT_FALSE(cut.LoadFromMemory(marked.data(), DWORD(marked.size())));
    // A start marker and noise.
    std::vector<uint8_t> noise{0xFF, 0xD8};
    for (int i = 0; i < 500; ++i)
        noise.push_back(uint8_t(i * 37 + 11));
    EXPECT_EQ(outcome(noise), O::Failed);
    // CMYK is left to the library, which converts it as it always has.
    std::vector<uint8_t> cmyk = CompressJpeg({.width = 40, .height = 30, .components = 4, .space = JCS_CMYK, .jfif = false});
    EXPECT_EQ(outcome(cmyk), O::NotHandled);
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromMemory(cmyk.data(), DWORD(cmyk.size())));
    EXPECT_EQ(bitmap.GetWidth(), 40);
    EXPECT_EQ(bitmap.GetHeight(), 30);
}

// A whole JPEG whose frame header names 20000 x 20000 pixels, four times the
// pixel limit, over a scan of a few bytes.
TEST(JpegRows, AFileAskingForMorePixelsThanTheLimitIsRefusedAndTheOldPictureStays)
{
    std::vector<uint8_t> bomb = CompressJpeg({.width = 64, .height = 48});
    const uint8_t frame[] = {0xFF, 0xC0};
    const auto sof = std::search(bomb.begin(), bomb.end(), std::begin(frame), std::end(frame));
    ASSERT_NE(sof, bomb.end());
    for (const size_t at : {size_t(5), size_t(7)}) {
        sof[long(at)] = 20000 >> 8;
        sof[long(at) + 1] = 20000 & 0xFF;
    }
    const std::vector<uint8_t> small = CompressJpeg({.width = 40, .height = 30});
    const BoundedResult result = RunBounded(
        [&] {
            TFreeWinBitmap bitmap;
            if (!bitmap.LoadFromMemory(small.data(), DWORD(small.size())))
                return 2;
            const bool loaded = bitmap.LoadFromMemory(bomb.data(), DWORD(bomb.size()), 1200 << 16);
            return loaded ? 1 : bitmap.GetWidth() == 40 ? 0 : 3;
        },
        int64_t{2} << 30, 60);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.value, 0) << "1: loaded, 3: the old picture went";
    EXPECT_LT(result.grewKb, 64 * 1024);
}

}  // namespace
