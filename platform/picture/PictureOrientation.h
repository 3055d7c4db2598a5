#pragma once
// The orientation a picture file names for viewing (the EXIF or TIFF
// orientation tag, 1..8), read by our own walkers: the decoders' EXIF
// readers never see a received file.
#include <cstddef>
#include <cstdint>

// The orientation (1..8) a TIFF file's first directory names; 1 when none.
// A raw EXIF block (with or without its "Exif\0\0" prefix) is read alike.
int TiffOrientation(const uint8_t* data, size_t size);

// The orientation (1..8) a JPEG file's EXIF segment names; 1 when none.
int JpegOrientation(const uint8_t* data, size_t size);

// The orientation a JPEG or TIFF file names; 1 for every other file.
int PictureFileOrientation(const uint8_t* data, size_t size);

// Sets the orientation entry of a raw EXIF block (with or without its
// "Exif\0\0" prefix) to 1. False when the block holds no such entry.
bool ClearRawExifOrientation(uint8_t* block, size_t size);
