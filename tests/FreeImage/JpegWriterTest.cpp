// An artwork whose rows a decoder wrote is encoded as a JPEG here, its rows
// read a few at a time: the file must be the one the picture library's own
// writer makes of the same bitmap, byte for byte, whatever the picture's
// kind, size, resolution and quality; what the library would write
// otherwise is left to it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "FreeImage/FreeMemoryIO.h"
#include "FreeImage/FreeWinBitmap.h"
#include "FreeImage/JpegWriter.h"
#include "FreeImage/MappedBitmap.h"
#include "tests/support/LibJpegPictures.h"

namespace {

// A bitmap as the program holds a decoder's picture: its rows a mapping
// of a memory file, here filled with the rows of `pixels`.
FIBITMAP* RowsFromElsewhere(const TFreeBitmap& pixels)
{
    // Copies the rows of the decoded bitmap into a memory file and maps it, so the bitmap's rows
    // come from a mapping as they would from a decoder, not from the library's own allocation.
    const int bpp = pixels.GetBitsPerPixel();
    const unsigned pitch = unsigned(BitmapPitch(unsigned(pixels.GetWidth()), unsigned(bpp)));
    const size_t bytes = size_t(pitch) * size_t(pixels.GetHeight());
    const int file = ::memfd_create("jpeg-writer-test", MFD_CLOEXEC);
    if (file < 0 || ::ftruncate(file, off_t(bytes)) != 0 ||
        ::pwrite(file, pixels.AccessPixels(), bytes, 0) != ssize_t(bytes))
        return nullptr;
    // MAP_PRIVATE keeps any writes inside this process; closing the descriptor afterwards leaves
    // the mapping usable.
    void* rows = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, 0);
    ::close(file);
    if (rows == MAP_FAILED)
        return nullptr;
    FIBITMAP* dib = BitmapOverMapping(static_cast<uint8_t*>(rows), bytes, FIT_BITMAP, pixels.GetWidth(),
                                      pixels.GetHeight(), bpp, pitch, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                      FI_RGBA_BLUE_MASK);
    // The mapping brings only rows, so an 8-bit bitmap gets a grey ramp as its palette, matching
    // the grey picture it was decoded from.
    if (dib && bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return dib;
}

// Gathers every chunk the writer hands over; both an empty optional (left to the library) and
// false turn into an empty vector, which then fails the comparison with the library's non-empty
// file.
std::vector<uint8_t> Ours(FIBITMAP* dib, int flags)
{
    std::vector<uint8_t> bytes;
    const std::optional<bool> written = WriteJpegOfDecodedRows(dib, flags, [&](const uint8_t* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    return written == true ? bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> Library(FIBITMAP* dib, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    BYTE* data = nullptr;
    DWORD size = 0;
    std::vector<uint8_t> bytes;
    // The acquired pointer stays owned by the memory stream, so the bytes are copied before it is
    // closed.
    if (FreeImage_SaveToMemory(FIF_JPEG, dib, memory, flags) && FreeImage_AcquireMemory(memory, &data, &size))
        bytes.assign(data, data + size);
    FreeImage_CloseMemory(memory);
    return bytes;
}

// Saves through the program's own bitmap class, taking whatever path that class chooses for the
// JPEG.
std::vector<uint8_t> Saved(const TFreeBitmap& bitmap, int flags)
{
    TFreeMemoryIO memory;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!bitmap.SaveToMemory(FIF_JPEG, memory, flags) || !memory.Acquire(&data, &size))
        return {};
    return std::vector<uint8_t>(data, data + size);
}

// A failed load is only an EXPECT, so the bitmap is still returned and the caller's checks report
// the failure.
std::unique_ptr<TFreeWinBitmap> Decoded(const JpegShape& shape)
{
    const std::vector<uint8_t> source = CompressJpeg(shape);
    auto bitmap = std::make_unique<TFreeWinBitmap>();
    EXPECT_TRUE(bitmap->LoadFromMemory(source.data(), DWORD(source.size())));
    return bitmap;
}

}  // namespace

TEST(JpegWriter, ADecodedArtworkComesOutAsTheLibraryWritesIt)
{
    struct Case {
        const char* name;
        JpegShape shape;
        // Any other value is used for X, and that value plus 7 for Y.
        unsigned dotsPerMetre;  // 0: as decoded
        int flags;
    };
    const JpegShape grey{.width = 203, .height = 101, .components = 1, .space = JCS_GRAYSCALE};
    const Case cases[] = {
        {"colour, rows padded", {.width = 801, .height = 67}, 0, 0},
        {"colour, one column", {.width = 1, .height = 40}, 0, 0},
        {"colour, fewer rows than a window", {.width = 64, .height = 3}, 0, 90},
        {"colour, rows not a whole number of windows", {.width = 333, .height = 250}, 0, 85},
        {"colour, lowest quality", {.width = 120, .height = 90}, 0, 1},
        {"colour, highest quality", {.width = 120, .height = 90}, 0, 100},
        {"colour, a resolution of its own", {.width = 200, .height = 150}, 2854, 0},
        {"colour, no resolution", {.width = 200, .height = 150}, 1, 0},
        {"grey", grey, 0, 0},
        {"grey at a quality", grey, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = Decoded(c.shape);
        // Three components should load as 24 bits and one as 8, otherwise the comparison would not
        // cover the kind the case names.
        ASSERT_EQ(source->GetBitsPerPixel(), c.shape.components * 8);
        FIBITMAP* dib = RowsFromElsewhere(*source);
        ASSERT_TRUE(dib);
        // Unless the writer recognises the mapped rows, Ours would get no value and compare an
        // empty file.
        ASSERT_TRUE(RowsWrittenElsewhere(dib));
        FreeImage_SetDotsPerMeterX(dib, c.dotsPerMetre ? c.dotsPerMetre : 11811);
        // Y is set apart from X so that a writer that swaps them or writes one for both differs
        // from the library; with 1, X is 1 and Y is 8.
        FreeImage_SetDotsPerMeterY(dib, c.dotsPerMetre ? c.dotsPerMetre + 7 : 11811);
        const std::vector<uint8_t> library = Library(dib, c.flags);
        // Checked before the comparison so that two empty results cannot count as equal.
        ASSERT_FALSE(library.empty());
        EXPECT_EQ(Ours(dib, c.flags), library);
        UnloadBitmap(dib);
    }
}

TEST(JpegWriter, AnArtworkFromTheDecoderSavesAsTheSameArtworkHeldHere)
{
    for (const JpegShape& shape :
         {JpegShape{.width = 1001, .height = 75}, JpegShape{.width = 80, .height = 61, .components = 1, .space = JCS_GRAYSCALE}}) {
        const auto decoded = Decoded(shape);
        TFreeWinBitmap own;
        // The same picture in a bitmap assigned here, whose JPEG is the reference for the
        // decoder's one.
        own.Assign(decoded.get());
        for (const int flags : {0, 85}) {
            const std::vector<uint8_t> expected = Saved(own, flags);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Saved(*decoded, flags), expected);
        }
    }
}

TEST(JpegWriter, LeavesToTheLibraryWhatItWouldWriteOtherwise)
{
    const auto nothing = [](const uint8_t*, size_t) { return true; };
    const auto source = Decoded({.width = 90, .height = 60});
    FIBITMAP* elsewhere = RowsFromElsewhere(*source);
    ASSERT_TRUE(elsewhere);
    // Flags beyond a quality.
    for (const int flags : {JPEG_PROGRESSIVE, JPEG_OPTIMIZE, JPEG_QUALITYSUPERB, JPEG_SUBSAMPLING_444, JPEG_BASELINE, 101})
        EXPECT_FALSE(WriteJpegOfDecodedRows(elsewhere, flags, nothing).has_value()) << flags;
    // A comment the library writes as a marker.
    FITAG* tag = FreeImage_CreateTag();
    const char comment[] = "made here";
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    // The length and count include the terminating zero, 10 bytes for these 9 characters.
    FreeImage_SetTagLength(tag, sizeof comment);
    FreeImage_SetTagCount(tag, sizeof comment);
    FreeImage_SetTagValue(tag, comment);
    FreeImage_SetMetadata(FIMD_COMMENTS, elsewhere, "Comment", tag);
    FreeImage_DeleteTag(tag);
    EXPECT_FALSE(WriteJpegOfDecodedRows(elsewhere, 0, nothing).has_value());
    UnloadBitmap(elsewhere);
    // Rows of this process's own.
    FIBITMAP* own = FreeImage_Allocate(90, 60, 24);
    EXPECT_FALSE(WriteJpegOfDecodedRows(own, 0, nothing).has_value());
    FreeImage_Unload(own);
    EXPECT_FALSE(WriteJpegOfDecodedRows(nullptr, 0, nothing).has_value());
}

TEST(JpegWriter, AWriteThatFailsIsAFailedSave)
{
    const auto source = Decoded({.width = 800, .height = 600});
    FIBITMAP* dib = RowsFromElsewhere(*source);
    ASSERT_TRUE(dib);
    int calls = 0;
    // The sink accepts its first chunk and refuses the second; the writer must stop there with
    // false, not hand the picture to the library, so exactly two calls are made.
    EXPECT_EQ(WriteJpegOfDecodedRows(dib, 0, [&](const uint8_t*, size_t) { return ++calls < 2; }), false);
    EXPECT_EQ(calls, 2);
    UnloadBitmap(dib);
}
