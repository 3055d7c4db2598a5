#pragma once
// A JPEG decoded by the JPEG library straight into a bitmap of the picture
// library, as the picture library's own loader makes it (24-bit colour or
// 8-bit grey with a grey palette, rows bottom up, the same decoder
// settings, the JFIF density as the resolution). Two things differ: the
// decoder works from the bytes where they lie, with no reading in small
// pieces and no colour swap afterwards, and a size asked for lets it
// shrink by any eighth (3/8 of a camera's 4000 pixels is 1500, closer to
// 1200 than the library's 1/2), never below that size.
//
// Any thread; one call per picture.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>

struct TJpegRows {
    enum class Outcome {
        Decoded,     // bitmap holds the picture
        Refused,     // its header asks for more than `allowed` lets it
        Incomplete,  // the data ended or broke off before the last row
        Failed,      // the decoder refused the data
        NotHandled   // a kind of JPEG left to the picture library (CMYK, ...)
    };
    Outcome outcome = Outcome::NotHandled;
    // Owned by the caller once Decoded (released with UnloadBitmap: its
    // rows may be a memory file, see MappedBitmap.h).
    FIBITMAP* bitmap = nullptr;
};

// minSide > 0 lets the decoder shrink while the longer side stays at least
// minSide pixels; 0 decodes at full size. `allowed` sees the picture's full
// size and depth before anything is allocated for it.
using TJpegAllowed = std::function<bool(int64_t width, int64_t height, int bitsPerPixel)>;
TJpegRows DecodeJpegRows(const uint8_t* data, size_t size, int minSide, const TJpegAllowed& allowed);
