#include "platform/picture/PictureOrientation.h"

#include <cstring>

#include "platform/picture/JpegSegments.h"
#include "platform/picture/TiffDirectories.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

}  // namespace

namespace {

// Where the orientation entry's value lies in a TIFF structure (a raw EXIF
// block is one, behind its "Exif\0\0" prefix), and its byte order.
struct OrientationEntry {
    size_t value = 0;  // offset of the entry's value; 0 when there is none
    bool motorola = false;
};

OrientationEntry FindOrientationEntry(const uint8_t* block, size_t size)
{
    const size_t base = size >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0 ? 6 : 0;
    const TTiffDirectories tiff(block + base, size - base);
    OrientationEntry found;
    // The first directory names it; a directory claiming more entries than
    // its block holds still names it among those it does hold.
    tiff.Walk([&](const TTiffDirectories::Directory& directory) {
        for (size_t i = 0; i < directory.entries; ++i) {
            const TTiffDirectories::Entry entry = tiff.EntryOf(directory, i);
            if (entry.tag != kOrientationTag)
                continue;
            size_t at = 0, bytes = 0;
            if (entry.type == kShortType && entry.count >= 1 && tiff.Values(entry, at, bytes)) {
                found.value = base + at;
                found.motorola = !tiff.LittleEndian();
            }
            break;
        }
        return false;
    });
    return found;
}

}  // namespace

int TiffOrientation(const uint8_t* data, size_t size)
{
    const OrientationEntry entry = FindOrientationEntry(data, size);
    if (entry.value == 0)
        return 1;
    const int value = entry.motorola ? (data[entry.value] << 8) | data[entry.value + 1]
                                     : data[entry.value] | (data[entry.value + 1] << 8);
    return value >= 1 && value <= 8 ? value : 1;
}

int JpegOrientation(const uint8_t* data, size_t size)
{
    int orientation = 1;
    WalkJpegSegments(data, size, [&](uint8_t marker, const uint8_t* payload, size_t length) {
        if (marker == 0xDA)
            return false;
        if (marker != 0xE1 || length < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0)
            return true;
        // The first EXIF segment counts, as for every reader of the tag.
        orientation = TiffOrientation(payload, length);
        return false;
    });
    return orientation;
}

bool ClearRawExifOrientation(uint8_t* block, size_t size)
{
    const OrientationEntry entry = FindOrientationEntry(block, size);
    if (entry.value == 0)
        return false;
    block[entry.value] = entry.motorola ? 0 : 1;
    block[entry.value + 1] = entry.motorola ? 1 : 0;
    return true;
}

int PictureFileOrientation(const uint8_t* data, size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return JpegOrientation(data, size);
    return TiffOrientation(data, size);
}
