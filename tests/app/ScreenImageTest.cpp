// The screen images the chooser and the artwork dialog make straight from a
// file show a picture with a colour profile of its own in the sRGB colours
// its artwork gets.
#include <gtest/gtest.h>

#include "app/ScreenPixmap.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/ExifThumbnailJpeg.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/TempDir.h"

TEST(ScreenImage, APictureWithAProfileIsShownInItsSrgbColours)
{
    const QRgb stored = qRgb(200, 60, 40);
    TempDir dir;
    for (const TestSpace space : {TestSpace::AdobeRgb, TestSpace::DisplayP3})
        for (const char* format : {"png", "jpeg", "tiff"}) {
            SCOPED_TRACE(std::string(format) + (space == TestSpace::AdobeRgb ? " Adobe RGB" : " Display P3"));
            const std::string path =
                dir.Write(std::string("photo.") + format, FlatPictureIn(space, stored, format, QSize(300, 200)).toStdString());
            const QImage shown = ReadFittedScreenImage(QString::fromStdString(path), QSize(90, 60));
            ASSERT_EQ(shown.size(), QSize(90, 60));
            const QRgb middle = shown.pixel(45, 30);
            EXPECT_LE(ColourDistance(middle, InSrgb(space, stored)), 3)
                << ColourText(middle) << " for " << ColourText(InSrgb(space, stored));
        }
}

// The chooser's previews pass the picture intake as an artwork does: a
// picture it refuses shows nothing, at once.
TEST(ScreenImage, PicturesTheIntakeRefusesShowNothingAtOnce)
{
    TempDir dir;
    for (const hostile::BackgroundBomb& bomb : hostile::BackgroundBombs()) {
        SCOPED_TRACE(bomb.what);
        const std::string path = dir.Write(bomb.fileName, bomb.bytes);
        const bool refused = *bomb.refusal != '\0';
        const BoundedResult result = RunBounded(
            [&] { return ReadFittedScreenImage(QString::fromStdString(path), QSize(90, 60)).isNull() == refused ? 0 : 1; },
            int64_t{1} << 30, 60);
        ASSERT_TRUE(result.finished) << "crashed, ran out of memory or still decoding at the deadline";
        EXPECT_EQ(result.value, 0);
    }
}

// Icons of camera pictures come from the picture's own thumbnail where it
// shows the whole picture at that size, turned and coloured as the picture
// is; the picture itself is read otherwise.
TEST(ScreenImage, AnIconIsReadFromACameraThumbnailOnlyWhereItShowsTheWholePicture)
{
    // The thumbnail green and the picture red, to tell which was read.
    struct Row {
        const char* name;
        QSize picture, thumbnail;
        int orientation;
        QSize box;
        bool embedded;
        QSize shown;
        bool thumbnailRead;
    } rows[] = {
        {"icon", {800, 600}, {160, 120}, 1, {96, 96}, true, {96, 72}, true},
        {"not asked for", {800, 600}, {160, 120}, 1, {96, 96}, false, {96, 72}, false},
        {"turned upright", {800, 600}, {160, 120}, 6, {96, 96}, true, {72, 96}, true},
        {"thumbnail smaller than the box", {800, 600}, {160, 120}, 1, {180, 180}, true, {180, 135}, false},
        {"thumbnail of other proportions", {900, 600}, {160, 120}, 1, {96, 96}, true, {96, 64}, false},
        {"picture no larger than the box", {90, 60}, {90, 60}, 1, {96, 96}, true, {90, 60}, false},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray file =
            JpegWithExifThumbnail(Filled(row.picture, Qt::red), Filled(row.thumbnail, Qt::green), row.orientation);
        const std::string path = dir.Write("photo.jpg", file.toStdString());
        const QImage shown = ReadFittedScreenImage(QString::fromStdString(path), row.box, row.embedded);
        ASSERT_EQ(shown.size(), row.shown);
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        EXPECT_EQ(middle.green() > 200 && middle.red() < 60, row.thumbnailRead) << ColourText(middle.rgb());
    }
}
