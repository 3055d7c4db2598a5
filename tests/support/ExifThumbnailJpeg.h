#pragma once
// Camera-like JPEGs whose EXIF block holds an orientation and a JPEG
// thumbnail in its second directory, as cameras write them; with ways to
// spoil the thumbnail's entries, as a damaged or hostile file may.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>

struct ExifThumbnailSpoil {
    bool bigEndian = false;
    int64_t offsetShift = 0;  // added to the thumbnail's offset entry
    int64_t lengthShift = 0;  // added to its length entry
    bool notAJpeg = false;    // the thumbnail's first bytes are not a JPEG's
    bool noSecondDirectory = false;
};

inline QByteArray EncodedJpeg(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// The picture as a JPEG with an EXIF segment right after its start marker.
inline QByteArray JpegWithExifThumbnail(const QImage& picture, const QImage& thumbnail, int orientation = 1,
                                        const ExifThumbnailSpoil& spoil = {})
{
    QByteArray small = EncodedJpeg(thumbnail);
    if (spoil.notAJpeg)
        small[0] = 'X';
    QByteArray tiff;
    const auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = spoil.bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            tiff.append(char((value >> shift) & 0xFF));
        }
    };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        if (type == 3) {
            put(value, 2);
            put(0, 2);
        } else {
            put(value, 4);
        }
    };
    tiff.append(spoil.bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4);
    // The first directory: the orientation; then the second, at 26.
    put(1, 2);
    entry(0x0112, 3, uint32_t(orientation));
    put(spoil.noSecondDirectory ? 0 : 26, 4);
    put(2, 2);
    entry(0x0201, 4, uint32_t(56 + spoil.offsetShift));
    entry(0x0202, 4, uint32_t(small.size() + spoil.lengthShift));
    put(0, 4);
    tiff.append(small);
    QByteArray segment("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(QByteArray("Exif\0\0", 6)).append(tiff);
    QByteArray file = EncodedJpeg(picture);
    file.insert(2, segment);
    return file;
}

inline QImage Filled(const QSize& size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
