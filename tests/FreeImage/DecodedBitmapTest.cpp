// What a decoder's reply may be: rows in a file that can still be written
// (one that goes round) are taken only where any bytes at all are the
// same kind of picture; every other picture must come in a file sealed
// whole, and no file may be able to shrink under the program's mapping.
#include <gtest/gtest.h>

#include <QImage>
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

constexpr int kWhole = decoder::kSealedWhole | F_SEAL_GROW;

// The reply a decoder sends: the description, and a file of `bytes`
// carrying `seals`, as the program receives it.
std::optional<decoder::Result> Reply(const std::vector<uint8_t>& meta, size_t bytes, int seals)
{
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const int file = ::memfd_create("velmora-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(::ftruncate(file, off_t(bytes)), 0);
    if (seals) {
        EXPECT_EQ(::fcntl(file, F_ADD_SEALS, seals), 0);
    }
    decoder::ReplyHead head;
    head.status = decoder::Status::Ok;
    head.metaSize = uint32_t(meta.size());
    head.pixelBytes = bytes;
    EXPECT_TRUE(decoder::Send(pair[1], &head, sizeof head, meta.data(), meta.size(), file));
    ::close(file);
    std::optional<decoder::Result> answer = decoder::ReceiveAnswer(pair[0], 5);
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

// Whether the program takes the reply of those rows in a file so sealed.
bool Taken(const Rows& rows, int seals, bool shortByOne = false)
{
    const uint64_t bytes = BitmapPitch(7, uint64_t(rows.bpp)) * 5;
    std::optional<decoder::Result> answer = Reply(Description(rows), size_t(bytes - shortByOne), seals);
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
        EXPECT_TRUE(Taken(c.rows, kWhole));
        EXPECT_EQ(Taken(c.rows, decoder::kSealedForReuse), c.takenGoingRound);
        EXPECT_EQ(Taken(c.rows, decoder::kSealedAgainstShrinking), c.takenGoingRound);
        // Whatever the rows: a file that may shrink, or is short.
        EXPECT_FALSE(Taken(c.rows, 0));
        EXPECT_FALSE(Taken(c.rows, F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL));
        EXPECT_FALSE(Taken(c.rows, kWhole, true));
        EXPECT_FALSE(Taken(c.rows, decoder::kSealedForReuse, true));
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
    const auto read = [&](const TDecodedPicture& sent, size_t bytes, int seals) {
        decoder::MetaWriter meta;
        DescribeDecodedPicture(sent, meta);
        std::optional<decoder::Result> answer = Reply(meta.Data(), bytes, seals);
        TDecodedPicture out;
        return answer && DecodedPictureOf(answer->meta, answer->pixels, out) && !out.image.isNull();
    };
    EXPECT_TRUE(read(picture, imageBytes, kWhole));
    EXPECT_FALSE(read(picture, imageBytes, decoder::kSealedForReuse));
    EXPECT_FALSE(read(picture, imageBytes, decoder::kSealedAgainstShrinking));
    TDecodedPicture kept = picture;
    kept.format = "jpeg";
    kept.kept = QByteArray(40, 'j');
    const size_t keptBytes = size_t(KeptPixelsOffset(40)) + imageBytes;
    EXPECT_TRUE(read(kept, keptBytes, kWhole));
    EXPECT_FALSE(read(kept, keptBytes, decoder::kSealedForReuse));
}
