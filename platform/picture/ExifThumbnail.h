#pragma once
// The small picture a camera stores in a JPEG's EXIF block (the second
// directory's JPEG thumbnail), found by our own walkers in the file's own
// bytes: a picture chooser shows it in place of decoding megapixels.
#include <cstddef>
#include <cstdint>
#include <optional>

struct TEmbeddedPicture {
    size_t offset = 0;  // in the file's bytes
    size_t size = 0;
};

// Where the JPEG thumbnail of a JPEG file's first EXIF segment lies: whole
// within that segment and starting as a JPEG does. Nothing when the file
// holds none.
std::optional<TEmbeddedPicture> JpegExifThumbnail(const uint8_t* data, size_t size);
