// What a decoder's reply may be: rows in a file that can still be written
// (one that goes round) are taken only where any bytes at all are the
// same kind of picture; every other picture must come in a file sealed
// whole, and no file may be able to shrink under the program's mapping.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FreeImage/DecodedBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"

namespace {

// How a decoder answers in the file the program gave it: the pixels to
// be sealed whole, or to stay writable (rows that may go round); the file
// short of them by a byte; the decoder still mapping it writable.
enum class Sent { Whole, Writable };

struct Answering {
    Sent how = Sent::Whole;
    bool shortByOne = false;
    bool stillMapped = false;
};

// The reply a decoder sends with the description and `bytes` of pixels in
// the program's file, as the program receives it.
std::optional<decoder::Result> Reply(const std::vector<uint8_t>& meta, size_t bytes, Answering answering = {})
{
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const size_t fileBytes = bytes - (answering.shortByOne ? 1 : 0);
    const int file = decoder::PixelFile(fileBytes);
    EXPECT_GE(file, 0);
    void* mapped = answering.stillMapped ? ::mmap(nullptr, fileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                                         : MAP_FAILED;
    decoder::ReplyHead head;
    head.status = decoder::Status::Ok;
    head.metaSize = uint32_t(meta.size());
    head.where = decoder::kPixelsInFile | (answering.how == Sent::Writable ? decoder::kPixelsStayWritable : 0);
    head.pixelBytes = bytes;
    EXPECT_TRUE(decoder::Send(pair[1], &head, sizeof head, meta.data(), meta.size()));
    std::optional<decoder::Result> answer = decoder::ReceiveAnswer(pair[0], 5, file);
    if (mapped != MAP_FAILED)
        ::munmap(mapped, fileBytes);
    ::close(file);
    ::close(pair[0]);
    ::close(pair[1]);
    return answer;
}

enum class Palette { None, Grey, Colour };

struct Rows {
    FREE_IMAGE_TYPE type;
    int bpp;
    Palette palette;
    bool transparent;
};

std::vector<uint8_t> Description(const Rows& rows)
{
    FIBITMAP* dib = FreeImage_AllocateT(rows.type, 7, 5, rows.bpp);
    if (RGBQUAD* palette = FreeImage_GetPalette(dib))
        for (int i = 0; i < 256; ++i)
            palette[i] = rows.palette == Palette::Grey ? RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0} : RGBQUAD{0, 0, BYTE(i), 0};
    if (rows.transparent) {
        BYTE table[] = {0};
        FreeImage_SetTransparencyTable(dib, table, 1);
    }
    decoder::MetaWriter meta;
    DescribeBitmap(dib, meta);
    FreeImage_Unload(dib);
    return meta.Data();
}

// Whether the program takes the reply of those rows so answered.
bool Taken(const Rows& rows, Answering answering, int64_t moreRows = 0)
{
    const uint64_t bytes = BitmapPitch(7, uint64_t(rows.bpp)) * 5;
    std::vector<uint8_t> meta = Description(rows);
    // The height, the fourth field: rows past the file.
    int64_t height = 0;
    std::memcpy(&height, meta.data() + 3 * sizeof height, sizeof height);
    height += moreRows;
    std::memcpy(meta.data() + 3 * sizeof height, &height, sizeof height);
    std::optional<decoder::Result> answer = Reply(meta, size_t(bytes), answering);
    if (!answer)
        return false;
    EXPECT_EQ(answer->kind, decoder::Result::Done);
    FIBITMAP* dib = BitmapFromDecoder(answer->meta, answer->pixels);
    UnloadBitmap(dib);
    return dib != nullptr;
}

}  // namespace

TEST(DecodedBitmap, RowsThatMayStillChangeAreTakenOnlyWhereAnyBytesArePixels)
{
    const Rows colour{FIT_BITMAP, 24, Palette::None, false};
    const Rows grey{FIT_BITMAP, 8, Palette::Grey, false};
    struct Case {
        const char* name;
        Rows rows;
        bool takenGoingRound;
    };
    const Case cases[] = {
        {"blue-green-red", colour, true},
        {"greys", grey, true},
        {"indexed colours", {FIT_BITMAP, 8, Palette::Colour, false}, false},
        {"greys with a transparent one", {FIT_BITMAP, 8, Palette::Grey, true}, false},
        {"four channels", {FIT_BITMAP, 32, Palette::None, false}, false},
        {"16 bits a channel", {FIT_RGB16, 48, Palette::None, false}, false},
        {"16-bit grey", {FIT_UINT16, 16, Palette::None, false}, false},
        {"floating point", {FIT_RGBF, 96, Palette::None, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Taken(c.rows, {Sent::Whole}));
        EXPECT_EQ(Taken(c.rows, {Sent::Writable}), c.takenGoingRound);
        // Whatever the rows: a file short of the pixels, a decoder still
        // able to write what is to be sealed whole, rows past the file.
        EXPECT_FALSE(Taken(c.rows, {Sent::Whole, true}));
        EXPECT_FALSE(Taken(c.rows, {Sent::Writable, true}));
        EXPECT_FALSE(Taken(c.rows, {Sent::Whole, false, true}));
        EXPECT_FALSE(Taken(c.rows, {Sent::Whole}, 1));
        EXPECT_FALSE(Taken(c.rows, {Sent::Writable}, 1));
    }
}

TEST(DecodedBitmap, QtImagesAndKeptJpegsMustComeSealedWhole)
{
    TDecodedPicture picture;
    picture.format = "png";
    picture.image = QImage(7, 5, QImage::Format_RGB888);
    picture.image.fill(Qt::red);
    picture.size = picture.image.size();
    const size_t imageBytes = size_t(picture.image.bytesPerLine()) * 5;
    const auto read = [&](const TDecodedPicture& sent, size_t bytes, Sent how) {
        decoder::MetaWriter meta;
        DescribeDecodedPicture(sent, meta);
        std::optional<decoder::Result> answer = Reply(meta.Data(), bytes, {how});
        TDecodedPicture out;
        return answer && DecodedPictureOf(answer->meta, answer->pixels, out) && !out.image.isNull();
    };
    EXPECT_TRUE(read(picture, imageBytes, Sent::Whole));
    EXPECT_FALSE(read(picture, imageBytes, Sent::Writable));
    // Rows past the file: the last row's last byte missing.
    EXPECT_FALSE(read(picture, imageBytes - 1, Sent::Whole));
    TDecodedPicture kept = picture;
    kept.format = "jpeg";
    kept.kept = QByteArray(40, 'j');
    const size_t keptBytes = size_t(KeptPixelsOffset(40)) + imageBytes;
    EXPECT_TRUE(read(kept, keptBytes, Sent::Whole));
    EXPECT_FALSE(read(kept, keptBytes, Sent::Writable));
    // The rows pushed past the file by the kept bytes before them, and
    // kept bytes that reach past it themselves.
    EXPECT_FALSE(read(kept, keptBytes - 1, Sent::Whole));
    kept.kept = QByteArray(int(keptBytes) + 8, 'j');
    EXPECT_FALSE(read(kept, keptBytes, Sent::Whole));
}
