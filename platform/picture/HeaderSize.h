#pragma once
// The pixel size a picture file's header names, read as a file of the kind
// its name gives is read, without decoding it: for the thumbnail strip,
// which tries no file whose header names a height but no width. Runs in the
// decoder process (TPictureRequest::headerKind).
#include <cstddef>
#include <cstdint>

enum class THeaderKind : int { None = 0, Jpeg, Png, Gif, Bmp, Tiff, Ico, Last = Ico };

// 0 x 0 for bytes that are short, damaged or of another kind.
//   Jpeg: the first frame header's; Png: IHDR's; Gif: the first image's,
//   found by walking the blocks; Bmp: heights of top-down files come out
//   positive; Tiff: either byte order, the first directory's; Ico: the
//   largest entry of at most 128 x 128.
void HeaderSize(THeaderKind kind, const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);
