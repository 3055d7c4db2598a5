// Pictures from anywhere: the picture library's metadata readers never see
// them, and a file whose decode would cost far more than its pixels is
// refused before the decoder starts.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <string>

#include "FreeImage/FreeBitmap.h"
#include "FreeImage/FreeMemoryIO.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/UnreadableTail.h"

namespace {

// The library's own record of the loaded picture.
class Probe : public TFreeBitmap {
public:
    FIBITMAP* Dib() const { return dib_; }
};

bool Load(TFreeBitmap& bitmap, const std::string& file)
{
    return bitmap.LoadFromMemory(reinterpret_cast<const BYTE*>(file.data()), DWORD(file.size()));
}

std::string Encoded(TFreeBitmap& bitmap, FREE_IMAGE_FORMAT format, int flags = 0)
{
    TFreeMemoryIO memory;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!bitmap.SaveToMemory(format, memory, flags) || !memory.Acquire(&data, &size))
        return {};
    return std::string(reinterpret_cast<const char*>(data), size);
}

// 48 x 32 grey, darker to the right.
std::string GreyJpeg()
{
    TFreeBitmap bitmap(FIT_BITMAP, 48, 32, 24);
    for (int y = 0; y < 32; ++y) {
        BYTE* row = bitmap.GetScanLine(y);
        for (int x = 0; x < 48; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = BYTE(250 - x * 5);
    }
    return Encoded(bitmap, FIF_JPEG, JPEG_QUALITYSUPERB);
}

}  // namespace

// The picture library's EXIF reader runs off the end of a directory that
// claims more entries than its block holds, even for a header read; the
// orientation it names is still applied, by our own reader.
TEST(ReceivedPicture, DamagedExifDirectoryLoadsWithoutACrash)
{
    const std::string file = hostile::BrokenExifJpeg(GreyJpeg());
    const BoundedResult result = RunBounded(
        [&] {
            TFreeBitmap::Header header;
            if (!TFreeBitmap::ReadHeader(reinterpret_cast<const BYTE*>(file.data()), DWORD(file.size()), header))
                return 0;
            TFreeBitmap bitmap;
            if (!Load(bitmap, file))
                return 0;
            // Orientation 6: turned a quarter clockwise, so 32 wide and 48 high.
            return bitmap.GetWidth() * 1000 + bitmap.GetHeight();
        },
        int64_t{1} << 30, 60);
    ASSERT_TRUE(result.finished) << "the load crashed or hung";
    EXPECT_EQ(result.value, 32 * 1000 + 48);
}

TEST(ReceivedPicture, MetadataNeverReachesThePictureLibrary)
{
    const std::string jpeg = GreyJpeg();
    const std::string exif = std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01", 16) +
                             std::string("\x01\x0F\0\x02\0\0\0\x04" "Cam\0", 12) + std::string(4, '\0');
    std::string header;
    hostile::Put32(header, 2);
    hostile::Put32(header, 2);
    header += std::string{8, 0, 0, 0, 0};
    const std::string png = "\x89PNG\r\n\x1a\n" + hostile::PngChunk("IHDR", header) +
                            hostile::PngChunk("tEXt", std::string("Title\0an artwork", 16)) +
                            hostile::PngChunk("IDAT", hostile::Deflated(std::string(6, '\0'))) +
                            hostile::PngChunk("IEND", "");
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"JPEG with EXIF and a comment",
         jpeg.substr(0, 2) + hostile::Segment(0xE1, exif) + hostile::Segment(0xFE, "a comment") + jpeg.substr(2)},
        {"PNG with a title", png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe bitmap;
        ASSERT_TRUE(Load(bitmap, c.file));
        for (FREE_IMAGE_MDMODEL model : {FIMD_COMMENTS, FIMD_EXIF_MAIN, FIMD_EXIF_RAW, FIMD_XMP})
            EXPECT_EQ(FreeImage_GetMetadataCount(model, bitmap.Dib()), 0u) << "model " << model;
    }
}

TEST(ReceivedPicture, ProgressiveScansPastTheBoundAreRefused)
{
    for (const int extra : {98, 99}) {
        SCOPED_TRACE(extra + 2);
        TFreeBitmap bitmap;
        EXPECT_EQ(Load(bitmap, hostile::EmptyScansJpeg(64, 48, extra)), extra + 2 <= 100);
    }
    TFreeBitmap::Header header;
    const std::string bomb = hostile::EmptyScansJpeg(64, 48, 10000);
    EXPECT_FALSE(TFreeBitmap::ReadHeader(reinterpret_cast<const BYTE*>(bomb.data()), DWORD(bomb.size()), header));
}

// The text is never inflated: the picture loads as its pixels say.
TEST(ReceivedPicture, CompressedTextChunksAreNotRead)
{
    const std::string file = hostile::TextChunksPng(20, 10, 200, 1 << 20);
    Probe bitmap;
    ASSERT_TRUE(Load(bitmap, file));
    EXPECT_EQ(bitmap.GetWidth(), 20);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, bitmap.Dib()), 0u);
}

// One tile of 16384 x 16384 (256 MB decoded) or 65536 x 65536 (4 GB) behind
// 16 x 16 pixels: refused from the file's directory, before the decoder
// takes any memory for the tile.
TEST(ReceivedPicture, TileFarLargerThanThePictureIsRefusedUndecoded)
{
    struct Case {
        unsigned tile;
        size_t dataBytes;
    };
    for (const Case c : {Case{16384, size_t{16384} * 16384}, Case{65536, size_t{1} << 20}}) {
        SCOPED_TRACE(c.tile);
        const std::string file = hostile::TileTiff(16, c.tile, c.dataBytes);
        const BoundedResult result = RunBounded(
            [&] {
                TFreeBitmap bitmap;
                return Load(bitmap, file) ? 1 : 0;
            },
            int64_t{2} << 30, 60);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.value, 0) << "loaded";
        EXPECT_LT(result.grewKb, 64 * 1024);
    }
    // The same picture in the usual 256-pixel tile loads.
    TFreeBitmap bitmap;
    EXPECT_TRUE(Load(bitmap, hostile::TileTiff(16, 256, 256 * 256)));
}

// A gigabyte of image data behind a 100 x 100 picture: the picture loads,
// and nothing after its own data is read (those bytes cannot be read at
// all: a reader that went on would be stopped by the system). The decoder's
// own load, as the decoder process runs it on the file it is handed.
TEST(ReceivedPicture, ImageDataAfterAWholePictureIsNotRead)
{
    const uint32_t kTrailing = uint32_t{1} << 30;
    const std::string start = hostile::PngStartWithTrailingImageData(100, 100, kTrailing, false);
    const BoundedResult result = RunBounded(
        [&] {
            const UnreadableTail file(start, start.size() + kTrailing + 16);
            if (!file.Data())
                return 1;
            TFreeBitmap bitmap;
            if (!bitmap.LoadHere(file.Data(), DWORD(file.Size())))
                return 2;
            return bitmap.GetWidth() == 100 && bitmap.GetHeight() == 100 ? 0 : 3;
        },
        int64_t{4} << 30, 60);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.value, 0) << "1: no mapping, 2: not loaded, 3: another picture";
}

// A gigabyte of zeros deflated inside the picture's own stream, after its
// rows: the picture loads from the rows alone, and nothing the stream holds
// past a few deflated MiB is read (it cannot be read at all). The decoder's
// own load, as the decoder process runs it on the file it is handed.
TEST(ReceivedPicture, StreamGoingOnAfterTheRowsLoadsWithoutBeingInflated)
{
    for (const unsigned side : {1u, 100u}) {
        SCOPED_TRACE(side);
        const std::string file = hostile::PngWithRowsRunningOn(side, side, false, 1024);
        const std::string start = file.substr(0, hostile::PngWithRowsRunningOn(side, side, false, 0).size() + 4096);
        const BoundedResult result = RunBounded(
            [&] {
                const UnreadableTail readable(start, file.size());
                if (!readable.Data())
                    return 1;
                TFreeBitmap bitmap;
                if (!bitmap.LoadHere(readable.Data(), DWORD(readable.Size())))
                    return 2;
                if (bitmap.GetWidth() != side || bitmap.GetHeight() != side)
                    return 3;
                // Rows are stored bottom up; each pixel is shaded by x + y.
                for (unsigned y = 0; y < side; ++y)
                    for (unsigned x = 0; x < side; ++x)
                        if (bitmap.GetScanLine(int(side - 1 - y))[x] != BYTE(x + y))
                            return 4;
                return 0;
            },
            int64_t{1} << 30, 60);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.value, 0) << "1: no mapping, 2: not loaded, 3: another size, 4: other pixels";
    }
}

// The JPEG library takes in every scan of a progressive picture, into
// memory for all of its pixels, before it gives the size. A frame claiming
// 400 megapixels, in a file without its end marker (which goes the picture
// library's way), is refused from the frame header alone.
TEST(ReceivedPicture, ProgressiveFrameOverTheLimitsIsRefusedFromItsHeader)
{
    std::string bomb = hostile::EmptyScansJpeg(20000, 20000, 0);
    bomb.resize(bomb.size() - 2);
    const BoundedResult result = RunBounded(
        [&] {
            TFreeBitmap::Header header;
            if (!TFreeBitmap::ReadHeader(reinterpret_cast<const BYTE*>(bomb.data()), DWORD(bomb.size()), header))
                return 1;
            if (header.width != 20000 || header.height != 20000 || header.WithinLimits())
                return 2;
            TFreeBitmap bitmap;
            return Load(bitmap, bomb) ? 3 : 0;
        },
        int64_t{512} << 20, 60);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.value, 0) << "1: no header, 2: another header, 3: loaded";
    EXPECT_LT(result.grewKb, 64 * 1024);
}
