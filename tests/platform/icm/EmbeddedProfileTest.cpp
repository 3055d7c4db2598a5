// The colour profile a picture file carries, read from its container: whole
// when it is there, nothing when the container is damaged or lies, and never
// a read outside the file.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "platform/icm/EmbeddedProfile.h"
#include "tests/support/BmpFile.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/TempDir.h"

namespace {

// page picks the TIFF page whose profile is wanted; 0 is the first, and other containers are read
// with 0.
std::vector<uint8_t> ProfileIn(const QByteArray& bytes, unsigned page = 0)
{
    return EmbeddedProfile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), page);
}

// A small one-colour picture with no profile, which the builders below save or wrap.
QImage Flat()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(200, 60, 40));
    return image;
}

QByteArray ToBytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Most significant byte first, as PNG lengths and CRCs are stored: 300 gives 00 00 01 2C.
void PutBE(QByteArray& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

// A PNG with an iCCP chunk of the given compressed data after its header.
QByteArray PngWithIccp(const QByteArray& compressed)
{
    // Qt writes the picture itself; the chunk is spliced in at byte 33, which is 8 signature bytes
    // plus the header chunk's 4 length, 4 type, 13 data and 4 CRC bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Flat().save(&buffer, "png"));
    // The chunk data is the profile name "icc", its NUL terminator and compression method 0, then
    // the deflate stream; the type is kept in front because the CRC covers type and data.
    QByteArray chunk = QByteArray("iCCP") + QByteArray("icc\0\0", 5) + compressed;
    QByteArray whole;
    // The length field counts the data only, so the four type bytes are taken off.
    PutBE(whole, uint32_t(chunk.size() - 4));
    whole += chunk;
    PutBE(whole, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size()))));
    png.insert(8 + 25, whole);  // after the signature and the header chunk
    return png;
}

QByteArray Compressed(const QByteArray& data)
{
    // compressBound gives the largest output that could be needed; after compress the array is cut
    // to the size actually written.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}

// A bitmap with the newest info header and the profile after its pixels.
QByteArray BmpWithProfile(const std::vector<uint8_t>& profile)
{
    // The 124-byte info header describes a 1x1, 24-bit uncompressed picture whose one pixel row
    // takes 3 bytes plus 1 of padding, hence the image size 4.
    std::string info;
    PutLE(info, 124, 4);
    PutLE(info, 1, 4);
    PutLE(info, 1, 4);
    PutLE(info, 1, 2);
    PutLE(info, 24, 2);
    PutLE(info, 0, 4);
    PutLE(info, 4, 4);
    // Padding to 56 puts the colour space type at its place in this header, after 40 bytes of
    // basic fields and 16 of channel masks.
    info.resize(56, '\0');
    PutLE(info, 0x4D424544, 4);  // "MBED"
    // The endpoints, gammas and rendering intent stay zero; offset 112 is where the profile's
    // place and size are kept.
    info.resize(112, '\0');
    PutLE(info, 124 + 4, 4);     // from the info header's start
    PutLE(info, uint32_t(profile.size()), 4);
    // The reserved field closes the header at 124 bytes.
    PutLE(info, 0, 4);
    std::string bmp = "BM";
    // File size is the 14-byte file header, the 124-byte info header, 4 pixel bytes and the
    // profile; the pixels start at 14 + 124 = 138.
    PutLE(bmp, uint32_t(14 + 124 + 4 + profile.size()), 4);
    PutLE(bmp, 0, 4);
    PutLE(bmp, 14 + 124, 4);
    bmp += info + std::string("\x28\x3C\xC8\x00", 4) + std::string(profile.begin(), profile.end());
    return QByteArray(bmp.data(), qsizetype(bmp.size()));
}

// A file that cannot be opened reads as empty, which the table's ASSERT_FALSE then reports.
QByteArray ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

TEST(EmbeddedProfile, EachContainerGivesItsWholeProfile)
{
    const std::vector<uint8_t> adobe = ProfileOf(TestSpace::AdobeRgb);
    const std::vector<uint8_t> p3 = ProfileOf(TestSpace::DisplayP3);
    TempDir dir;
    const QByteArray littleTiff = FlatPictureIn(TestSpace::AdobeRgb, qRgb(1, 2, 3), "tiff");
    // The Qt-written TIFFs go to disk because tiffcp works on files.
    std::ofstream(dir / "le.tif", std::ios::binary).write(littleTiff.constData(), littleTiff.size());
    const QByteArray p3Tiff = FlatPictureIn(TestSpace::DisplayP3, qRgb(1, 2, 3), "tiff");
    std::ofstream(dir / "p3.tif", std::ios::binary).write(p3Tiff.constData(), p3Tiff.size());
    // libtiff's own copier writes the big-endian form and joins pages.
    ASSERT_EQ(RunCommand("tiffcp -B '" + (dir / "le.tif") + "' '" + (dir / "be.tif") + "'"), 0);
    // Joined in this order, page 0 carries Adobe RGB and page 1 Display P3, and there is no page
    // 2.
    ASSERT_EQ(RunCommand("tiffcp '" + (dir / "le.tif") + "' '" + (dir / "p3.tif") + "' '" + (dir / "two.tif") + "'"),
              0);
    // -8 makes tiffcp write BigTIFF: little-endian from the Adobe RGB file here, and big-endian
    // with -B from the P3 one below.
    ASSERT_EQ(RunCommand("tiffcp -8 '" + (dir / "le.tif") + "' '" + (dir / "big.tif") + "'"), 0);
    ASSERT_EQ(RunCommand("tiffcp -8 -B '" + (dir / "p3.tif") + "' '" + (dir / "bigbe.tif") + "'"), 0);
    const QByteArray twoPages = ReadFile(dir / "two.tif");
    // Every segment, the last one first.
    const size_t parts = (p3.size() + 99) / 100;
    std::vector<int> backwards;
    for (size_t i = parts; i >= 1; --i)
        backwards.push_back(int(i));

    // Each row gives a container's bytes, the page to read and the profile it must yield; an empty
    // expectation means no profile.
    const struct {
        const char* name;
        QByteArray file;
        unsigned page;
        std::vector<uint8_t> expected;
    } rows[] = {
        {"JPEG", FlatPictureIn(TestSpace::AdobeRgb, qRgb(1, 2, 3), "jpeg"), 0, adobe},
        {"JPEG in parts, out of order", JpegWithProfileParts(Flat(), p3, 100, backwards), 0, p3},
        {"PNG", FlatPictureIn(TestSpace::DisplayP3, qRgb(1, 2, 3), "png"), 0, p3},
        {"TIFF, little-endian", littleTiff, 0, adobe},
        {"TIFF, big-endian", ReadFile(dir / "be.tif"), 0, adobe},
        {"TIFF, first page", twoPages, 0, adobe},
        {"TIFF, second page", twoPages, 1, p3},
        {"TIFF, no third page", twoPages, 2, {}},
        {"BigTIFF, little-endian", ReadFile(dir / "big.tif"), 0, adobe},
        {"BigTIFF, big-endian", ReadFile(dir / "bigbe.tif"), 0, p3},
        {"bitmap", BmpWithProfile(adobe), 0, adobe},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A tiffcp run or read that produced nothing would otherwise be compared as a file, so an
        // empty file stops the row.
        ASSERT_FALSE(row.file.isEmpty());
        EXPECT_EQ(ProfileIn(row.file, row.page), row.expected);
    }
}

TEST(EmbeddedProfile, IncompleteOrLyingContainersGiveNone)
{
    const std::vector<uint8_t> profile = ProfileOf(TestSpace::AdobeRgb);
    // Adding 1 lets three parts cover the profile: 1000 bytes give parts of 334, 334 and 332.
    const size_t part = profile.size() / 3 + 1;
    QByteArray tagPastEnd = FlatPictureIn(TestSpace::AdobeRgb, qRgb(1, 2, 3), "tiff");
    // The profile's offset moved past the file's end.
    const qsizetype at = tagPastEnd.indexOf(ToBytes(profile));
    ASSERT_GT(at, 0);
    {
        const QByteArray offset(reinterpret_cast<const char*>(&at), 4);  // little-endian, as Qt writes
        // The first place those four bytes occur is taken as that field.
        const qsizetype entry = tagPastEnd.indexOf(offset);
        ASSERT_GT(entry, 0);
        // The new offset lies 10 bytes before the end, so a profile of the stated size would run
        // past the file.
        const uint32_t past = uint32_t(tagPastEnd.size() - 10);
        tagPastEnd.replace(entry, 4, QByteArray(reinterpret_cast<const char*>(&past), 4));
    }
    const struct {
        const char* name;
        QByteArray file;
    } rows[] = {
        {"JPEG with a part missing", JpegWithProfileParts(Flat(), profile, part, {1, 3})},
        {"JPEG with a part twice", JpegWithProfileParts(Flat(), profile, part, {1, 2, 2, 3})},
        {"PNG whose profile inflates past the bound",
         PngWithIccp(Compressed(QByteArray(qsizetype(kMaxEmbeddedProfileBytes) + 1024, '\0')))},
        {"PNG whose profile data is not deflate", PngWithIccp("not deflate data at all")},
        {"TIFF whose profile lies past its end", tagPastEnd},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row must give an empty profile, never a part of one.
        EXPECT_TRUE(ProfileIn(row.file).empty());
    }
}

// Every cut of every container: the whole profile or none, and under the
// address sanitizer no read past the cut.
TEST(EmbeddedProfile, CutFilesGiveTheWholeProfileOrNone)
{
    const std::vector<uint8_t> profile = ProfileOf(TestSpace::AdobeRgb);
    for (const QByteArray& file :
         {FlatPictureIn(TestSpace::AdobeRgb, qRgb(1, 2, 3), "jpeg"), FlatPictureIn(TestSpace::AdobeRgb, qRgb(1, 2, 3), "png"),
          FlatPictureIn(TestSpace::AdobeRgb, qRgb(1, 2, 3), "tiff"), BmpWithProfile(profile)}) {
        // Every length from nothing to the whole file is tried, the whole file included.
        for (qsizetype size = 0; size <= file.size(); ++size) {
            // A copy of exactly the cut's size, so a read past it is caught.
            const std::vector<uint8_t> cut(file.begin(), file.begin() + size);
            const std::vector<uint8_t> found = EmbeddedProfile(cut.data(), cut.size());
            // The cut size goes into the failure message so the first failing length can be found.
            ASSERT_TRUE(found.empty() || found == profile) << "cut at " << size;
        }
    }
}
