// A JPEG the PDF carries as it is: the decoder process judges it and sends
// its bytes with a small copy of its pixels; the program only checks that
// answer and builds the page's surface of it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cairo.h>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "platform/gdiplus/DecodedPicture.h"
#include "platform/gdiplus/PlainJpeg.h"
#include "platform/pdf/PdfImage.h"
#include "platform/picture/DecoderChannel.h"
#include "tests/support/CameraPhotos.h"
#include "tests/support/LibJpegPictures.h"
#include "tests/support/TempDir.h"

namespace {

QByteArray QtJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QImage Plain(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QByteArray Bytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 24;
}

}  // namespace

// Through the decoder process: only a baseline 8-bit YCbCr or grey JPEG no
// finer than the document's quality, stored upright and decoding without a
// warning, comes back with its bytes and its pixels at an eighth each way.
TEST(KeptJpeg, TheDecoderKeepsOnlyPlainJpegsNoFinerThanTheQuality)
{
    const QRgb colour = qRgb(200, 60, 30);
    const QByteArray fine = Bytes(CompressJpeg({.width = 333, .height = 211}));  // quality 90
    QByteArray cut = fine.left(fine.size() * 2 / 3);
    cut.append("\xFF\xD9", 2);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Plain(64, 48, colour).save(&buffer, "PNG");
    }
    // Camera photos with EXIF orientations 1 and 6.
    const TempDir photos;
    ASSERT_TRUE(WriteCameraPhotos(photos.Path().string()));
    const QByteArray upright = QByteArray::fromStdString(ReadFileBytes(photos / "o1.jpg"));
    const QByteArray turned = QByteArray::fromStdString(ReadFileBytes(photos / "o6.jpg"));
    const struct {
        const char* what;
        QByteArray file;
        int quality;
        QSize stored;  // invalid: not kept
    } cases[] = {
        {"coarser than asked", QtJpeg(Plain(400, 300, colour), 50), 80, QSize(400, 300)},
        {"as coarse as asked", fine, 90, QSize(333, 211)},
        {"odd sides", QtJpeg(Plain(1001, 999, colour), 50), 80, QSize(1001, 999)},
        {"smaller than eight", QtJpeg(Plain(7, 5, colour), 50), 80, QSize(7, 5)},
        {"grey", QtJpeg(Plain(64, 48, qRgb(90, 90, 90), QImage::Format_Grayscale8), 50), 80, QSize(64, 48)},
        {"with its metadata", upright, 100, kUprightPhotoSize},
        {"turned by its orientation", turned, 100, QSize()},
        {"finer than asked", fine, 80, QSize()},
        {"progressive", Bytes(CompressJpeg({.width = 333, .height = 211, .progressive = true})), 95, QSize()},
        {"CMYK", Bytes(CompressJpeg({.width = 64, .height = 48, .components = 4, .space = JCS_CMYK})), 95, QSize()},
        {"data cut short", cut, 95, QSize()},
        {"not a JPEG", png, 95, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPictureRequest request;
        request.read = false;
        request.keptJpegQuality = c.quality;
        const TDecodedPicture answer = ReadReceivedPicture(c.file, request);
        if (!c.stored.isValid()) {
            EXPECT_TRUE(answer.image.isNull());
            EXPECT_TRUE(answer.kept.isEmpty());
            continue;
        }
        ASSERT_TRUE(answer.refusal.empty()) << answer.refusal;
        EXPECT_EQ(answer.size, c.stored);
        ASSERT_EQ(answer.image.size(), QSize(EighthSide(c.stored.width()), EighthSide(c.stored.height())));
        EXPECT_EQ(answer.image.format(), QImage::Format_RGB32);
        // What the intake keeps of the file: its pixels, without metadata.
        EXPECT_LE(answer.kept.size(), c.file.size());
        EXPECT_EQ(QImage::fromData(answer.kept, "JPG").size(), c.stored);
        if (c.quality == 80)
            EXPECT_TRUE(Near(answer.image.pixel(answer.image.width() / 2, answer.image.height() / 2),
                             c.stored == QSize(64, 48) ? qRgb(90, 90, 90) : colour));
        // The same as the decoder's code gives when called here.
        const TDecodedPicture here = ReadReceivedPictureHere(c.file, request);
        EXPECT_EQ(answer.image, here.image);
        EXPECT_EQ(answer.kept, here.kept);
    }
}

namespace {

// A proper answer about a 400 x 300 JPEG of `jpegColour` whose pixels the
// decoder says are `pixelColour`.
TDecodedPicture Answer(const QByteArray& jpeg, QRgb pixelColour)
{
    TDecodedPicture answer;
    answer.format = "jpeg";
    answer.size = QSize(400, 300);
    answer.image = Plain(50, 38, pixelColour);
    answer.kept = jpeg;
    return answer;
}

QRgb SurfacePixel(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* row = cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + size_t(x) * 4, 4);
    return pixel | 0xFF000000u;
}

}  // namespace

// The program draws what the decoder sent and embeds the bytes it sent:
// it decodes nothing itself, so pixels that differ from the JPEG's are
// what the surface holds.
TEST(KeptJpeg, TheSurfaceHoldsTheDecodersPixelsAndBytes)
{
    const QByteArray jpeg = QtJpeg(Plain(400, 300, qRgb(200, 60, 30)), 50);
    cairo_surface_t* surface = SurfaceKeepingJpeg(Answer(jpeg, qRgb(1, 250, 3)), QSize(400, 300), jpeg.size());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 50);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 38);
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    cairo_surface_get_mime_data(surface, CAIRO_MIME_TYPE_JPEG, &data, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)), jpeg);
    EXPECT_EQ(SurfacePixel(surface, 49, 37), qRgb(1, 250, 3));
    cairo_surface_destroy(surface);
}

// An answer a broken or hostile decoder might give: nothing is kept, and
// the picture is decoded and encoded the usual way instead.
TEST(KeptJpeg, AnAnswerThatDoesNotFitThePictureKeepsNothing)
{
    const QByteArray jpeg = QtJpeg(Plain(400, 300, qRgb(200, 60, 30)), 50);
    const struct {
        const char* what;
        std::function<void(TDecodedPicture&)> change;
        int64_t fileBytes;
    } cases[] = {
        {"refused", [](TDecodedPicture& a) { a.refusal = "it is damaged or cut short"; }, jpeg.size()},
        {"another format", [](TDecodedPicture& a) { a.format = "png"; }, jpeg.size()},
        {"another size", [](TDecodedPicture& a) { a.size = QSize(400, 301); }, jpeg.size()},
        {"pixels a row short", [](TDecodedPicture& a) { a.image = Plain(50, 37, 0); }, jpeg.size()},
        {"pixels of full size", [](TDecodedPicture& a) { a.image = Plain(400, 300, 0); }, jpeg.size()},
        {"pixels with alpha", [](TDecodedPicture& a) { a.image = Plain(50, 38, 0, QImage::Format_ARGB32); },
         jpeg.size()},
        {"no pixels", [](TDecodedPicture& a) { a.image = QImage(); }, jpeg.size()},
        {"no bytes", [](TDecodedPicture& a) { a.kept.clear(); }, jpeg.size()},
        {"more bytes than the file", [](TDecodedPicture&) {}, jpeg.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDecodedPicture answer = Answer(jpeg, qRgb(200, 60, 30));
        c.change(answer);
        cairo_surface_t* surface = SurfaceKeepingJpeg(std::move(answer), QSize(400, 300), c.fileBytes);
        EXPECT_EQ(surface, nullptr);
        if (surface)
            cairo_surface_destroy(surface);
    }
}

// The reply as it travels: the kept bytes, then the pixels, in one shared
// memory. A description whose bytes do not fit what came is refused whole.
TEST(KeptJpeg, AReplyWhoseKeptBytesDoNotFitItsMemoryIsRefused)
{
    const QByteArray jpeg = QtJpeg(Plain(400, 300, qRgb(200, 60, 30)), 50);
    const TDecodedPicture answer = Answer(jpeg, qRgb(1, 250, 3));
    const size_t imageBytes = size_t(answer.image.bytesPerLine()) * size_t(answer.image.height());
    std::vector<uint8_t> memory(jpeg.begin(), jpeg.end());
    memory.resize(size_t(KeptPixelsOffset(jpeg.size())));
    memory.insert(memory.end(), answer.image.constBits(), answer.image.constBits() + imageBytes);
    decoder::MetaWriter meta;
    DescribeDecodedPicture(answer, meta);
    const auto read = [&](size_t memoryBytes, const std::vector<uint8_t>& description, TDecodedPicture& out) {
        const int fd = decoder::SealedCopy(memory.data(), memoryBytes);
        EXPECT_GE(fd, 0);
        std::optional<decoder::SealedFile> file = decoder::SealedFile::Adopt(fd, memoryBytes);
        ::close(fd);
        return DecodedPictureOf(description, file, out);
    };
    TDecodedPicture whole;
    ASSERT_TRUE(read(memory.size(), meta.Data(), whole));
    EXPECT_EQ(whole.image, answer.image);
    EXPECT_EQ(whole.kept, jpeg);

    TDecodedPicture cut;
    EXPECT_FALSE(read(memory.size() - 1, meta.Data(), cut));
    // The count of kept bytes, last in the description, leaving no room
    // for the pixels, or none at all.
    for (const int64_t count : {int64_t(memory.size()) - int64_t(imageBytes) + 1, int64_t{0}, int64_t{-1},
                                int64_t{1} << 40}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> changed = meta.Data();
        std::memcpy(changed.data() + changed.size() - sizeof count, &count, sizeof count);
        TDecodedPicture out;
        EXPECT_FALSE(read(memory.size(), changed, out));
    }
}
