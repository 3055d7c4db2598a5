// A received picture read for a thumbnail: through a decoder process it
// comes out as it does decoded in this process, from bytes or from a file
// the decoder reads itself, and the decoder is handed its bytes once for
// the header and the pixels both, also when other pictures come between or
// the decoder dies.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controls/ReceivedPictureReader.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/PictureLimits.h"
#include "platform/rtl/RegularFile.h"
#include "tests/support/CameraPhotos.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/KilledDecoder.h"
#include "tests/support/OnOneCore.h"
#include "tests/support/TempDir.h"

namespace {

// Returns empty bytes when the writer fails for a format, so a missing image plugin shows up as
// the first test's non-empty check failing for that picture rather than as an odd comparison.
QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, format).write(image))
        return {};
    return bytes;
}

QImage Gradient(QImage::Format format)
{
    // Every channel stays within 0..255 on this 48 x 36 grid: at x = 47 red is 235 and blue 20, at
    // y = 35 green is 245 and alpha 215, so alpha varies across rows.
    QImage image(48, 36, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 5, y * 7, 255 - x * 5, 40 + y * 5));
    return image;
}

struct Picture {
    const char* name;
    QByteArray file;
    QSize scaled;  // what the strip would ask for
};

const std::vector<Picture>& Pictures()
{
    // Built once, on first use: the photos are read into memory before the folder is removed at
    // the lambda's end. The tests pick entries by position (0, 1, 3, 4), so the order below
    // matters.
    static const std::vector<Picture> pictures = [] {
        TempDir folder;
        if (!WriteCameraPhotos(folder.Path().string()))
            return std::vector<Picture>();
        QFile turned(QString::fromStdString((folder.Path() / "o6.jpg").string()));
        // If the open fails, readAll gives empty bytes, which the first test reports as an empty
        // file.
        turned.open(QIODevice::ReadOnly);
        // The same 300 x 200 photo is used whole and as its first half; 75 x 50 is a quarter of
        // each side.
        const QByteArray photo = PhotoLikeJpeg(QSize(300, 200), false);
        return std::vector<Picture>{
            // stored as 80 x 160, shown turned a quarter
            {"EXIF-turned camera JPEG", turned.readAll(), QSize(30, 60)},
            {"PNG with alpha", Encoded(Gradient(QImage::Format_ARGB32), "png"), QSize()},
            {"16-bit TIFF", Encoded(Gradient(QImage::Format_RGBA64), "tiff"), QSize()},
            {"JPEG scaled while read", photo, QSize(75, 50)},
            {"JPEG cut short", photo.left(photo.size() / 2), QSize(75, 50)},
        };
    }();
    return pictures;
}

struct Read {
    std::string refusal;
    QSize size;
    QImageIOHandler::Transformations transformation;
    QImage image;
};

Read ReadThumbnail(const QByteArray& file, const QSize& scaled)
{
    TReceivedPictureReader reader(file);
    // A braced list evaluates left to right, so the refusal, size and transformation are taken
    // before ReadShown runs.
    return Read{reader.Refusal(), reader.Size(), reader.Transformation(), reader.ReadShown(scaled)};
}

// The bytes written to a file of their own in folder.
std::string Written(const TempDir& folder, const char* name, const QByteArray& bytes)
{
    const std::string path = (folder.Path() / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.constData(), std::streamsize(bytes.size()));
    return path;
}

// A reader of a file, as the strip opens one.
std::unique_ptr<TReceivedPictureReader> FileReader(const std::string& path)
{
    int64_t size = 0;
    // A negative descriptor gives no reader; ReadFileThumbnail then reports the refusal "not
    // opened", which then fails to match the in-process read.
    const int fd = OpenRegularFile(path, kNoSizeLimit, size);
    return fd < 0 ? nullptr : std::make_unique<TReceivedPictureReader>(fd, size);
}

Read ReadFileThumbnail(const std::string& path, const QSize& scaled)
{
    const std::unique_ptr<TReceivedPictureReader> reader = FileReader(path);
    if (!reader)
        return Read{"not opened", {}, {}, {}};
    return Read{reader->Refusal(), reader->Size(), reader->Transformation(), reader->ReadShown(scaled)};
}

Read ReadHere(const QByteArray& file, const QSize& scaled)
{
    // The flag is global, so it is cleared again at once; every later read in the test goes
    // through a decoder unless set anew.
    decoder::testing::SetDecodedHere(true);
    Read read = ReadThumbnail(file, scaled);
    decoder::testing::SetDecodedHere(false);
    return read;
}

void ExpectSame(const Read& decoded, const Read& here, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(decoded.refusal, here.refusal);
    EXPECT_EQ(decoded.size, here.size);
    EXPECT_EQ(decoded.transformation, here.transformation);
    EXPECT_EQ(decoded.image.format(), here.image.format());
    EXPECT_EQ(decoded.image.size(), here.image.size());
    // Format and size are checked first so that a mismatch names what differs before the full
    // pixel comparison.
    EXPECT_TRUE(decoded.image == here.image);
}

bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state letter follows ") " after the command name, which may itself hold parentheses,
    // hence rfind. In "1234 (dec) Z ..." the letter at end + 2 is 'Z': a zombie counts as gone, as
    // does a missing or short stat line.
    const size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() || line[end + 2] == 'Z';
}

// Decoders that run one at a time: the pool starts one per processor the
// calling thread may use.
class ReceivedPictureReaderOnOneDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The restriction is made before EndAll, so decoders started during the test come up under
        // the one-core limit.
        oneCore_.emplace();
        decoder::testing::EndAll();
    }
    void TearDown() override
    {
        // The limit is lifted before ending the decoders so later tests do not inherit a pool of
        // one.
        oneCore_.reset();
        decoder::testing::EndAll();
    }

    std::optional<OnOneCore> oneCore_;
};

}  // namespace

TEST(ReceivedPictureReader, ThumbnailsThroughTheDecoderAreThoseMadeInProcess)
{
    ASSERT_FALSE(Pictures().empty());
    TempDir folder;
    for (const Picture& p : Pictures()) {
        ASSERT_FALSE(p.file.isEmpty()) << p.name;
        // The in-process read is the reference for three others: bytes through a decoder, the file
        // through a decoder, and the file read in process.
        const Read here = ReadHere(p.file, p.scaled);
        ExpectSame(ReadThumbnail(p.file, p.scaled), here, p.name);
        // A file the decoder reads itself, and the same file read here.
        const std::string path = Written(folder, "picture", p.file);
        ExpectSame(ReadFileThumbnail(path, p.scaled), here, p.name);
        decoder::testing::SetDecodedHere(true);
        ExpectSame(ReadFileThumbnail(path, p.scaled), here, p.name);
        decoder::testing::SetDecodedHere(false);
    }
    const Read turned = ReadThumbnail(Pictures()[0].file, Pictures()[0].scaled);
    EXPECT_EQ(UprightProblem(turned.image), "");
    // Stored as 80 x 160 and asked for at 30 x 60, the photo comes out turned a quarter, hence 60
    // x 30.
    EXPECT_EQ(turned.image.size(), QSize(60, 30));
    const Read alpha = ReadThumbnail(Pictures()[1].file, QSize());
    EXPECT_TRUE(alpha.image.hasAlphaChannel());
    const Read cut = ReadThumbnail(Pictures()[4].file, Pictures()[4].scaled);
    // Half a JPEG is refused with an empty image; ExpectSame above already showed the in-process
    // read refuses it alike.
    EXPECT_EQ(cut.refusal, kDamagedPictureRefusal);
    EXPECT_TRUE(cut.image.isNull());
}

TEST(ReceivedPictureReader, AThumbnailHandsItsBytesToADecoderOnce)
{
    for (const Picture& p : Pictures()) {
        // The cut JPEG is skipped because its ReadShown gives no image.
        if (p.file.isEmpty() || p.name == std::string("JPEG cut short"))
            continue;
        const int before = decoder::testing::BytesCopied();
        TReceivedPictureReader reader(p.file);
        EXPECT_FALSE(reader.ReadShown(p.scaled).isNull()) << p.name;
        // One copy covers both the header read at construction and the pixels read by ReadShown.
        EXPECT_EQ(decoder::testing::BytesCopied() - before, 1) << p.name;
    }
}

TEST(ReceivedPictureReader, AFileIsReadByTheDecoderNotCopiedHere)
{
    TempDir folder;
    const Picture& p = Pictures().at(3);
    const std::unique_ptr<TReceivedPictureReader> reader = FileReader(Written(folder, "photo.jpg", p.file));
    ASSERT_TRUE(reader);
    const int before = decoder::testing::BytesCopied();
    EXPECT_TRUE(reader->ReadShown(p.scaled) == ReadHere(p.file, p.scaled).image);
    // The count is unchanged: for a file reader ReadShown adds no copy.
    EXPECT_EQ(decoder::testing::BytesCopied(), before);
}

TEST_F(ReceivedPictureReaderOnOneDecoder, AFileCutShortAfterItsHeaderIsReadAsTheHeaderSawItOrRefused)
{
    TempDir folder;
    const Picture& p = Pictures().at(3);
    const QImage whole = ReadHere(p.file, p.scaled).image;
    const std::string path = Written(folder, "photo.jpg", p.file);
    // The decoder that read the header kept its own copy of the file.
    const std::unique_ptr<TReceivedPictureReader> kept = FileReader(path);
    ASSERT_TRUE(kept && kept->Refusal().empty());
    std::filesystem::resize_file(path, uint64_t(p.file.size() / 2));
    // The file was halved after the header was read, yet the whole picture comes out.
    EXPECT_TRUE(kept->ReadShown(p.scaled) == whole);
    // Once it has read another picture, the file is read again: what is
    // left of it is refused, and the decoder goes on.
    Written(folder, "photo.jpg", p.file);
    const std::unique_ptr<TReceivedPictureReader> cut = FileReader(path);
    ASSERT_TRUE(cut && cut->Refusal().empty());
    const std::vector<pid_t> running = decoder::testing::Running();
    std::filesystem::resize_file(path, uint64_t(p.file.size() / 2));
    // Reading another picture in between makes the one decoder read the halved file again for cut.
    EXPECT_FALSE(ReadThumbnail(Pictures().at(1).file, QSize()).image.isNull());
    EXPECT_TRUE(cut->ReadShown(p.scaled).isNull());
    // The same process IDs: the refusal did not end or replace the decoder.
    EXPECT_EQ(decoder::testing::Running(), running);
}

TEST_F(ReceivedPictureReaderOnOneDecoder, ReadersTakingTurnsEachGetTheirOwnPicture)
{
    const Picture& a = Pictures().at(1);
    const Picture& b = Pictures().at(3);
    // b's header takes the decoder's request file from a between a's
    // header and a's pixels.
    TReceivedPictureReader first(a.file);
    TReceivedPictureReader second(b.file);
    // Taken after both headers: the two reads below add two copies, one per picture, although b's
    // header came between a's header and pixels.
    const int before = decoder::testing::BytesCopied();
    const QImage firstImage = first.ReadShown(a.scaled);
    const QImage secondImage = second.ReadShown(b.scaled);
    EXPECT_TRUE(firstImage == ReadHere(a.file, a.scaled).image);
    EXPECT_TRUE(secondImage == ReadHere(b.file, b.scaled).image);
    EXPECT_EQ(decoder::testing::Running().size(), 1u);
    EXPECT_EQ(decoder::testing::BytesCopied() - before, 2);
}

TEST_F(ReceivedPictureReaderOnOneDecoder, APictureWhoseDecoderDiedAfterItsHeaderIsSentAgain)
{
    const Picture& p = Pictures().at(3);
    TReceivedPictureReader reader(p.file);
    ASSERT_TRUE(reader.Refusal().empty());
    const std::vector<pid_t> running = decoder::testing::Running();
    ASSERT_EQ(running.size(), 1u);
    ASSERT_TRUE(KillDecoderByHand(running[0]));
    // Polls every millisecond for up to 30 s until the killed decoder is reaped or a zombie.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Gone(running[0]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Gone(running[0]));
    EXPECT_TRUE(reader.ReadShown(p.scaled) == ReadHere(p.file, p.scaled).image);
    // Different process IDs show a new decoder was started to take the picture again.
    EXPECT_NE(decoder::testing::Running(), running);
}
