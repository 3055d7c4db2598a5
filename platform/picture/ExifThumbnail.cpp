/*
 * Finds where a camera JPEG's EXIF thumbnail lies without decoding anything. JpegExifThumbnail
 * walks the file's segments up to the first scan and hands the first EXIF segment's TIFF structure
 * to ThumbnailIn, which reads the thumbnail's offset and length from the second directory.
 */
#include "platform/picture/ExifThumbnail.h"

#include <cstring>

#include "platform/picture/JpegSegments.h"
#include "platform/picture/TiffDirectories.h"

namespace {

constexpr uint16_t kThumbnailOffsetTag = 0x0201;  // JPEGInterchangeFormat
constexpr uint16_t kThumbnailLengthTag = 0x0202;  // JPEGInterchangeFormatLength

// The thumbnail named by the second directory of an EXIF block's TIFF
// structure, as offsets within that structure.
std::optional<TEmbeddedPicture> ThumbnailIn(const uint8_t* tiff, size_t size)
{
    const TTiffDirectories directories(tiff, size);
    std::optional<TEmbeddedPicture> found;
    directories.Walk([&](const TTiffDirectories::Directory& directory) {
        // Directory 0 describes the main picture and is passed over; the first directory after it
        // decides the result, because the callback then stops the walk.
        if (directory.index == 0)
            return true;
        uint64_t offset = 0, length = 0;
        bool hasOffset = false, hasLength = false;
        for (size_t i = 0; i < directory.entries; ++i) {
            const TTiffDirectories::Entry entry = directories.EntryOf(directory, i);
            if (entry.tag == kThumbnailOffsetTag)
                hasOffset = directories.FirstValue(entry, offset);
            else if (entry.tag == kThumbnailLengthTag)
                hasLength = directories.FirstValue(entry, length);
        }
        // Requiring a length of at least 4 keeps offset + 1 in bounds for the start check; e.g.
        // with size 1000 and offset 900, a length of 100 passes and 101 fails.
        if (hasOffset && hasLength && length >= 4 && offset < size && length <= size - offset &&
            tiff[offset] == 0xFF && tiff[offset + 1] == 0xD8)
            found = TEmbeddedPicture{size_t(offset), size_t(length)};
        return false;
    });
    return found;
}

}  // namespace

std::optional<TEmbeddedPicture> JpegExifThumbnail(const uint8_t* data, size_t size)
{
    std::optional<TEmbeddedPicture> found;
    WalkJpegSegments(data, size, [&](uint8_t marker, const uint8_t* payload, size_t length) {
        // 0xDA starts the scan data, and no EXIF segment is looked for past it.
        if (marker == 0xDA)
            return false;
        if (marker != 0xE1 || length < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0)
            return true;
        // The first EXIF segment counts, as for the orientation.
        if (const std::optional<TEmbeddedPicture> inner = ThumbnailIn(payload + 6, length - 6))
            found = TEmbeddedPicture{size_t(payload + 6 - data) + inner->offset, inner->size};
        return false;
    });
    return found;
}
