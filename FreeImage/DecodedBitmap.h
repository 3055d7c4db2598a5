#pragma once
// A picture the picture library decoded in the decoder process, as it
// travels back to the program: a description (type, size, masks, palette,
// transparency, resolution) and the pixel rows as the library holds them.
#include <FreeImage.h>

#include <optional>
#include <vector>

#include "FreeImage/FreeBitmap.h"
#include "platform/picture/DecoderChannel.h"

// The description of dib; its pixels are FreeImage_GetBits(dib),
// pitch x height bytes.
void DescribeBitmap(FIBITMAP* dib, decoder::MetaWriter& meta);
// The image a decoder described, its rows the decoder's memory file mapped
// privately (released with UnloadBitmap, see MappedBitmap.h), or null when
// the description is not one a decoder of ours writes or the pixels do not
// fit it. A file that may go round is the bitmap's to hand back: pixels
// gives up its descriptor then.
FIBITMAP* BitmapFromDecoder(const std::vector<uint8_t>& meta, std::optional<decoder::SealedFile>& pixels);

// A header read in the decoder (whether it was read, and what it says).
void DescribeHeader(bool read, const TFreeBitmap::Header& header, decoder::MetaWriter& meta);
bool HeaderFromDecoder(const std::vector<uint8_t>& meta, bool& read, TFreeBitmap::Header& header);
