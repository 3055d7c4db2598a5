#pragma once
// A JPEG of a bitmap whose rows a decoder wrote (MappedBitmap.h), encoded
// here with the rows read a few at a time through ReadRows rather than
// where they lie: the same bytes the picture library's JPEG writer makes
// of the bitmap, at a fraction of the first read's cost.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// The bytes as they are made, in order; false stops the writing.
using JpegSink = std::function<bool(const uint8_t* data, size_t size)>;

// Encodes dib with the library's JPEG flags (0, or a quality of 1 to 100)
// into sink, as FreeImage_Save would: whether it was written. nullopt, and
// nothing written, for a bitmap this leaves to the library: rows of this
// process's own, anything but 24-bit colour or 8-bit grey, other flags, or
// a bitmap carrying metadata, a colour profile or a thumbnail, which the
// library writes as markers.
std::optional<bool> WriteJpegOfDecodedRows(FIBITMAP* dib, int flags, const JpegSink& sink);
