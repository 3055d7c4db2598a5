#pragma once
// The bounds every received picture is held to before a decoder sees it,
// whichever decoder that is (the picture library for artworks, Qt's
// readers for thumbnails, previews and the PDF's pictures), and the words
// that tell a user why a picture was refused, each the end of a sentence
// ("... could not be read as a picture: it is ...").
#include <cstdint>
#include <string>

// No picture a portfolio shows needs more; a header that asks for more is
// refused before anything is allocated, so a few bytes of run-length or
// progressive data cannot expand into gigabytes.
inline constexpr int64_t kMaxPicturePixels = 100'000'000;

// A picture of width x height pixels past kMaxPicturePixels.
std::string TooManyPixelsRefusal(int64_t width, int64_t height);
// Bytes of no format an artwork may come in.
inline constexpr const char* kNotAPictureRefusal =
    "it is not a picture in a format the program reads (JPEG, PNG, GIF, BMP or TIFF)";
// A picture whose header cannot be read, or whose data ends early.
inline constexpr const char* kDamagedPictureRefusal = "it is damaged or cut short";
