// Pictures with a colour profile of their own (an Adobe RGB photo, a phone's
// Display P3 one) load as the sRGB colours they stand for, and nothing
// written from them afterwards carries a profile a browser would apply again.
#include <gtest/gtest.h>

#include <QBuffer>

#include "FreeImage/FreeWinBitmap.h"
#include "platform/icm/EmbeddedProfile.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/FreeImage/PictureFixtures.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/HostileProfiles.h"
#include "tests/support/TempDir.h"

namespace {

// Returns the profile EmbeddedProfile finds in a file's bytes; the tests read an empty vector as a
// file without a profile.
std::vector<uint8_t> ProfileIn(const QByteArray& bytes)
{
    return EmbeddedProfile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The same check run on a stream a bitmap was saved into, reading the stream's whole memory from
// its start up to its size.
std::vector<uint8_t> ProfileIn(TMemoryStream& stream)
{
    return EmbeddedProfile(static_cast<const uint8_t*>(stream.Memory()), size_t(stream.GetSize()));
}

// Loads through the program's own bitmap class, so every result below comes from its load path;
// the bool is only whether the load succeeded.
bool Load(TFreeWinBitmap& bitmap, const QByteArray& bytes)
{
    return bitmap.LoadFromMemory(reinterpret_cast<const BYTE*>(bytes.constData()), DWORD(bytes.size()));
}

// Wraps the std::string the hostile builders return; giving the size explicitly keeps any zero
// bytes inside the file.
QByteArray FromString(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

}  // namespace

// Runs every colour space with every format and every colour, 2 × 3 × 3 = 18 cases, each checking
// both the loaded colour and what a later save writes.
TEST(ColourProfileLoad, PicturesWithAProfileLoadAsTheSrgbColoursTheyStandFor)
{
    const struct {
        TestSpace space;
        const char* name;
    } spaces[] = {{TestSpace::AdobeRgb, "Adobe RGB"}, {TestSpace::DisplayP3, "Display P3"}};
    const struct {
        const char* format;
        FREE_IMAGE_FORMAT written;
        int tolerance;  // JPEG's own rounding comes on top
    } formats[] = {{"png", FIF_PNG, 1}, {"tiff", FIF_TIFF, 1}, {"jpeg", FIF_JPEG, 3}};
    for (const auto& space : spaces)
        for (const auto& format : formats)
            for (const QRgb value : {qRgb(200, 60, 40), qRgb(40, 160, 90), qRgb(128, 128, 128)}) {
                // Names the space, format and colour, so a failure points to one of the 18 cases.
                SCOPED_TRACE(std::string(space.name) + " " + format.format + " " + ColourText(value));
                const QByteArray file = FlatPictureIn(space.space, value, format.format);
                // If the writer dropped the profile, the later colour check would test nothing, so
                // the case stops here.
                ASSERT_EQ(ProfileIn(file), ProfileOf(space.space)) << "the writer embeds the profile";
                TFreeWinBitmap bitmap;
                ASSERT_TRUE(Load(bitmap, file));
                const QRgb shown = Shown(bitmap).pixel(10, 10);
                const QRgb expected = InSrgb(space.space, value);
                // Comparing against InSrgb, not against value, is what shows that the profile was
                // applied on load.
                EXPECT_LE(ColourDistance(shown, expected), format.tolerance)
                    << ColourText(shown) << " for " << ColourText(expected);

                TMemoryStream written;
                // Saves in the same format the picture came from; the pixels are already sRGB, so
                // a profile written with them would be applied a second time.
                ASSERT_TRUE(bitmap.SaveToStream(format.written, written));
                EXPECT_TRUE(ProfileIn(written).empty()) << "the sRGB pixels are written without the old profile";
            }
}

TEST(ColourProfileLoad, PicturesWithoutAProfileKeepTheirValues)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(200, 60, 40));
    for (const char* format : {"png", "tiff"}) {
        SCOPED_TRACE(format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, format));
        // Makes sure Qt wrote no profile, so this loop really takes the no-profile path.
        ASSERT_TRUE(ProfileIn(bytes).empty());
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(Load(bitmap, bytes));
        // An exact match with no tolerance, since nothing may convert these values.
        EXPECT_EQ(Shown(bitmap).pixel(3, 3), qRgb(200, 60, 40));
    }
}

TEST(ColourProfileLoad, AProfileSplitOverSegmentsInAnyOrderIsJoinedByNumber)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(200, 60, 40));
    const std::vector<uint8_t> profile = ProfileOf(TestSpace::AdobeRgb);
    // Three parts cover the whole profile; with a 560-byte profile, part is 560 / 3 + 1 = 187, so
    // the segments hold 187, 187 and 186 bytes, stored in the order {3, 1, 2}.
    const size_t part = profile.size() / 3 + 1;
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(Load(bitmap, JpegWithProfileParts(image, profile, part, {3, 1, 2})));
    EXPECT_LE(ColourDistance(Shown(bitmap).pixel(8, 8), InSrgb(TestSpace::AdobeRgb, qRgb(200, 60, 40))), 3);
}

// A profile whose tables would cost the colour library seconds is ignored:
// the picture loads as sRGB, its values as they are. Each grid is all
// zeros, so a profile the library took would make the picture black.
TEST(ColourProfileLoad, ProfilesPastTheBoundsAreIgnoredAndThePictureLoadsAsSrgb)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(200, 60, 40));
    // Builds a profile whose only tag is A2B0, holding the given table, so each row differs from
    // the others only in that table.
    const auto profile = [](const std::string& table) { return hostile::IccProfile({{"A2B0", table}}); };
    const std::string huge = profile(hostile::LutAtoBTag(103));
    const std::string claim = profile(hostile::Lut16Tag(255, false));
    const std::vector<uint8_t> claimBytes(claim.begin(), claim.end());
    const struct {
        const char* name;
        QByteArray file;
    } rows[] = {
        {"PNG whose iCCP inflates to a 6.5 MB lutAtoB", FromString(hostile::PngWithProfile(huge, 200, 60, 40))},
        {"TIFF holding the same", FromString(hostile::TiffWithProfile(huge, 200, 60, 40))},
        {"JPEG whose mft2 claims 255 points a side", JpegWithProfileParts(image, claimBytes, claimBytes.size(), {1})},
        {"TIFF whose mft2 claims 255 points a side", FromString(hostile::TiffWithProfile(claim, 200, 60, 40))},
        {"PNG whose 40,000 tag entries name one mpet of 60,000 elements",
         FromString(hostile::PngWithProfile(hostile::SharedElementsProfile(40000, 60000), 200, 60, 40))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TFreeWinBitmap bitmap;
        ASSERT_TRUE(Load(bitmap, row.file));
        EXPECT_LE(ColourDistance(Shown(bitmap).pixel(8, 8), qRgb(200, 60, 40)), 2);
    }
    // The same kind of table within the bounds is applied.
    TFreeWinBitmap bitmap;
    // A grid of 33 points a side passes the bounds; because its all-zero grid turns the picture
    // black, this shows the rows above were refused for their size and not because A2B0 is never
    // read.
    ASSERT_TRUE(Load(bitmap, FromString(hostile::PngWithProfile(profile(hostile::LutAtoBTag(33)), 200, 60, 40))));
    EXPECT_LE(ColourDistance(Shown(bitmap).pixel(8, 8), qRgb(0, 0, 0)), 2);
}

// libtiff's own copier writes the BigTIFF form, whose directories are laid
// out otherwise; its profile counts all the same.
TEST(ColourProfileLoad, ABigTiffsProfileIsApplied)
{
    TempDir dir;
    const QRgb value = qRgb(200, 60, 40);
    const std::string classic = dir.Write("classic.tif", FlatPictureIn(TestSpace::AdobeRgb, value, "tiff").toStdString());
    // Uses the tiffcp tool to copy the classic file into the BigTIFF form; a nonzero exit stops
    // the test before any load.
    ASSERT_EQ(RunCommand("tiffcp -8 '" + classic + "' '" + (dir / "big.tif") + "'"), 0);
    const std::string big = ReadFileBytes(dir / "big.tif");
    // Checks for the little-endian BigTIFF header, so the load below really reads a BigTIFF and
    // not a classic TIFF.
    ASSERT_EQ(big.substr(0, 4), std::string("II+\0", 4));
    TFreeWinBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromMemory(reinterpret_cast<const BYTE*>(big.data()), DWORD(big.size())));
    const QRgb shown = Shown(bitmap).pixel(10, 10);
    EXPECT_LE(ColourDistance(shown, InSrgb(TestSpace::AdobeRgb, value)), 1)
        << ColourText(shown) << " for " << ColourText(InSrgb(TestSpace::AdobeRgb, value));
}
