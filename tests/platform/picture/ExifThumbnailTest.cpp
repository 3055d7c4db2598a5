// A camera JPEG's own thumbnail is found where its EXIF block names it, in
// either byte order, and only when the entries name a whole JPEG inside
// that block.
#include <gtest/gtest.h>

#include "platform/picture/ExifThumbnail.h"
#include "tests/support/ExifThumbnailJpeg.h"

TEST(ExifThumbnail, OnlyAWholeJpegInsideTheExifBlockIsTheThumbnail)
{
    const QImage picture = Filled(QSize(400, 300), Qt::red);
    const QImage thumbnail = Filled(QSize(160, 120), Qt::green);
    const QByteArray expected = EncodedJpeg(thumbnail);
    struct Row {
        const char* name;
        ExifThumbnailSpoil spoil;
        bool found;
    } rows[] = {
        {"as cameras write it", {}, true},
        {"big-endian", {.bigEndian = true}, true},
        {"offset past the block", {.offsetShift = 1 << 20}, false},
        {"offset far beyond any size", {.offsetShift = 0x7FFFFFFF}, false},
        {"length past the block", {.lengthShift = 1}, false},
        {"no length", {.lengthShift = -expected.size()}, false},
        {"not a JPEG", {.notAJpeg = true}, false},
        {"no second directory", {.noSecondDirectory = true}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray file = JpegWithExifThumbnail(picture, thumbnail, 1, row.spoil);
        const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
        const std::optional<TEmbeddedPicture> found = JpegExifThumbnail(data, size_t(file.size()));
        ASSERT_EQ(found.has_value(), row.found);
        if (found)
            EXPECT_EQ(file.mid(qsizetype(found->offset), qsizetype(found->size)), expected);
    }
    // A JPEG without an EXIF block, and bytes that are none.
    const QByteArray plain = EncodedJpeg(picture);
    EXPECT_FALSE(JpegExifThumbnail(reinterpret_cast<const uint8_t*>(plain.constData()), size_t(plain.size())));
    EXPECT_FALSE(JpegExifThumbnail(reinterpret_cast<const uint8_t*>("\xFF\xD8\xFF"), 3));
}
