// What the decoder process sends for an artwork: a large JPEG's rows in the
// memory file they were decoded into, anything else copied into one; the
// program reads either as the same picture, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "FreeImage/DecodedBitmap.h"
#include "FreeImage/FreeBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/picture/decoder/DecoderService.h"
#include "tests/support/CameraPhotos.h"
#include "tests/support/LibJpegPictures.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The picture as an artwork comes back from a decoder: its size and rows.
struct Received {
    bool sentAsDecoded = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rows;
};

Received Serve(const std::vector<uint8_t>& file)
{
    decoder::RequestHead request;
    request.op = decoder::Op::FreeImageLoad;
    request.size = file.size();
    // The program's file for the pixels, handed over as the loop does.
    const int given = decoder::PixelFile(uint64_t{256} << 20);
    EXPECT_GE(given, 0);
    DecodeNextInto(::fcntl(given, F_DUPFD_CLOEXEC, 0), -1);
    const TDecoderReply reply = ServeDecoderRequest(request, file.data(), file.size(), false);
    const int writtenHere = ReplyFile() >= 0 && reply.pixels ? ReplyFile() : -1;
    Received received;
    received.sentAsDecoded = reply.where != 0;
    // Pixels decoded elsewhere are written into the file with the reply.
    if (writtenHere >= 0)
        EXPECT_EQ(::pwrite(writtenHere, reply.pixels, reply.pixelBytes, 0), ssize_t(reply.pixelBytes));
    DecodeNextInto(-1, -1);
    // As the program takes them: what may change is for the description
    // to allow.
    std::optional<decoder::SealedFile> pixels =
        decoder::TakeReplyFile(given, reply.pixelBytes, true, (reply.where & decoder::kPixelsStayWritable) != 0);
    ::close(given);
    FIBITMAP* dib = BitmapFromDecoder(reply.meta, pixels);
    if (!dib)
        return received;
    received.width = int(FreeImage_GetWidth(dib));
    received.height = int(FreeImage_GetHeight(dib));
    const uint8_t* bits = FreeImage_GetBits(dib);
    received.rows.assign(bits, bits + size_t(FreeImage_GetPitch(dib)) * FreeImage_GetHeight(dib));
    UnloadBitmap(dib);
    return received;
}

std::vector<uint8_t> RowsLoadedHere(const std::vector<uint8_t>& file)
{
    TFreeBitmap bitmap;
    if (!bitmap.LoadHere(file.data(), DWORD(file.size())))
        return {};
    const uint8_t* bits = bitmap.AccessPixels();
    return std::vector<uint8_t>(bits, bits + size_t(bitmap.GetScanWidth()) * size_t(bitmap.GetHeight()));
}

}  // namespace

TEST(DecoderService, AJpegsRowsGoInTheMemoryFileTheyWereDecodedIntoAndAnyOtherPicturesAreCopied)
{
    TempDir folder;
    ASSERT_TRUE(WriteCameraPhotos(folder.Path().string()));
    const std::vector<uint8_t> grey =
        CompressJpeg({.width = 1100, .height = 1000, .components = 1, .space = JCS_GRAYSCALE});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool sentAsDecoded;
        int width, height;
    };
    const Case cases[] = {
        {"colour JPEG", CompressJpeg({.width = 700, .height = 500}), true, 700, 500},
        {"grey JPEG", grey, true, 1100, 1000},
        // Rows of a few kilobytes cost less copied than mapped.
        {"small JPEG", CompressJpeg({.width = 67, .height = 45}), false, 67, 45},
        {"JPEG flipped in place", ReadFile(folder / "o2.jpg"), false, 160, 80},
        // Turned into memory of the library's own.
        {"JPEG turned", ReadFile(folder / "o6.jpg"), false, 160, 80},
        {"TIFF", ReadFile(folder / "o6.tif"), false, 160, 80},
    };
    const int mappedBefore = MappedPictureFiles();
    const int openBefore = OpenMemoryFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const std::vector<uint8_t> here = RowsLoadedHere(c.file);
        DecodeIntoMemoryFiles();
        const Received received = Serve(c.file);
        DecodeIntoMemoryFiles(false);
        EXPECT_EQ(received.sentAsDecoded, c.sentAsDecoded);
        EXPECT_EQ(received.width, c.width);
        EXPECT_EQ(received.height, c.height);
        EXPECT_TRUE(received.rows == here);
        EXPECT_EQ(MappedPictureFiles(), mappedBefore);
        EXPECT_EQ(OpenMemoryFiles(), openBefore);
    }
}
