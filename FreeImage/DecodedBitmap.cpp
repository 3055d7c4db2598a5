/*
 * Carries a decoded bitmap, and a header read, across the decoder boundary as a flat description.
 * DescribeBitmap and DescribeHeader write fields with a MetaWriter, and BitmapFromDecoder and
 * HeaderFromDecoder read them back in exactly the same order with a MetaReader, so a field added
 * on one side must go at the same place on the other. BitmapFromDecoder checks every value against
 * the limits and against the bitmap it builds. It then takes the pixel rows from the decoder's
 * file, either read into a fresh allocation or mapped privately where they lie. Anything that does
 * not fit gives null.
 */
#include "FreeImage/DecodedBitmap.h"

#include <climits>
#include <cstring>

#include "FreeImage/MappedBitmap.h"
#include "platform/picture/PictureLimits.h"

// Order matters: BitmapFromDecoder reads each field back at the same position, ten integers first,
// then the palette, the transparency table, the transparent flag and the background.
void DescribeBitmap(FIBITMAP* dib, decoder::MetaWriter& meta)
{
    meta.Int(FreeImage_GetImageType(dib));
    meta.Int(FreeImage_GetBPP(dib));
    meta.Int(FreeImage_GetWidth(dib));
    meta.Int(FreeImage_GetHeight(dib));
    meta.Int(FreeImage_GetPitch(dib));
    meta.Int(FreeImage_GetRedMask(dib));
    meta.Int(FreeImage_GetGreenMask(dib));
    meta.Int(FreeImage_GetBlueMask(dib));
    meta.Int(FreeImage_GetDotsPerMeterX(dib));
    meta.Int(FreeImage_GetDotsPerMeterY(dib));
    const RGBQUAD* palette = FreeImage_GetPalette(dib);
    // Palette length in bytes, zero without a palette; an 8-bit image with 256 colours gives 256 ×
    // 4 = 1024 bytes, the reader's upper bound.
    meta.Bytes(palette, palette ? FreeImage_GetColorsUsed(dib) * sizeof(RGBQUAD) : 0);
    meta.Bytes(FreeImage_GetTransparencyTable(dib), FreeImage_GetTransparencyCount(dib));
    meta.Int(FreeImage_IsTransparent(dib));
    RGBQUAD background{};
    const bool hasBackground = FreeImage_GetBackgroundColor(dib, &background);
    meta.Int(hasBackground);
    // No bytes when there is no background colour, so the reader gets an empty vector and the
    // hasBackground flag alone says which case applies.
    meta.Bytes(&background, hasBackground ? sizeof background : 0);
}

namespace {

// The palette the decoder's 8-bit rows index: 256 greys, black to white.
bool GreyRamp(const std::vector<uint8_t>& palette)
{
    // Exactly 256 entries of four bytes, 1024 bytes in all, or this is not the ramp.
    if (palette.size() != 256 * sizeof(RGBQUAD))
        return false;
    const auto* colours = reinterpret_cast<const RGBQUAD*>(palette.data());
    for (int i = 0; i < 256; ++i)
        if (colours[i].rgbRed != i || colours[i].rgbGreen != i || colours[i].rgbBlue != i)
            return false;
    return true;
}

}  // namespace

FIBITMAP* BitmapFromDecoder(const std::vector<uint8_t>& meta, std::optional<decoder::SealedFile>& pixels)
{
    decoder::MetaReader reader(meta.data(), meta.size());
    int64_t type = 0, bpp = 0, width = 0, height = 0, pitch = 0, red = 0, green = 0, blue = 0, dpmX = 0, dpmY = 0;
    int64_t transparent = 0, hasBackground = 0;
    std::vector<uint8_t> palette, transparency, background;
    // Read in the order DescribeBitmap writes; a short or malformed description shows only through
    // reader.Ok() below.
    for (int64_t* field : {&type, &bpp, &width, &height, &pitch, &red, &green, &blue, &dpmX, &dpmY})
        reader.Int(*field);
    // The byte bounds cap what a description can make the reader take: 256 palette entries, 256
    // transparency bytes and one RGBQUAD of background.
    reader.Bytes(palette, 256 * sizeof(RGBQUAD));
    reader.Bytes(transparency, 256);
    reader.Int(transparent);
    reader.Int(hasBackground);
    reader.Bytes(background, sizeof(RGBQUAD));
    // Masks and resolutions are cast to unsigned later, so each must fit 0..UINT32_MAX.
    const auto mask = [](int64_t m) { return m >= 0 && m <= int64_t(UINT32_MAX); };
    // Width and height are each checked against INT_MAX before their product is taken, so width *
    // height stays below 2^62 and cannot overflow int64_t.
    if (!reader.Ok() || !pixels || type < FIT_BITMAP || type > FIT_RGBAF || bpp <= 0 || bpp > 128 || width <= 0 ||
        height <= 0 || width > INT_MAX || height > INT_MAX || width * height > kMaxPicturePixels || !mask(red) || !mask(green) || !mask(blue) ||
        !mask(dpmX) || !mask(dpmY))
        return nullptr;
    const uint64_t ownPitch = BitmapPitch(uint64_t(width), uint64_t(bpp));
    const uint64_t bytes = ownPitch * uint64_t(height);
    // The decoder's pitch must equal the one computed here from width and bpp, and pitch × height
    // must fit both the file and size_t before the size_t casts below.
    if (pitch != int64_t(ownPitch) || bytes > pixels->Size() || bytes > SIZE_MAX)
        return nullptr;
    // Rows in a file that may go round could still be changed by the
    // decoder that sent them: taken only where any bytes at all are a
    // picture, the same picture whatever they are (a grey at each index),
    // with nothing read from them but pixels. Everything else comes
    // sealed whole.
    const bool goesRound = !pixels->SealedWhole();
    // Example: an 8-bit image whose palette is not the 0..255 grey ramp, or any image with a
    // transparency table, is refused here rather than mapped.
    if (goesRound && (!RowsMayGoRound(FREE_IMAGE_TYPE(type), unsigned(bpp)) || (bpp == 8 && !GreyRamp(palette)) ||
                      (bpp == 24 && !palette.empty()) || !transparency.empty() || transparent != 0))
        return nullptr;
    FIBITMAP* dib = nullptr;
    // A file that goes round is always mapped, whatever its size, so that the mapped bitmap can
    // take its descriptor; a sealed file is read when it is small.
    if (!goesRound && bytes <= decoder::kReadNotMappedBytes) {
        // A small picture's rows: read, not mapped.
        dib = FreeImage_AllocateT(FREE_IMAGE_TYPE(type), int(width), int(height), int(bpp), unsigned(red),
                                  unsigned(green), unsigned(blue));
        // The read copies pitch × height bytes straight into the bits, so the library's pitch must
        // equal ownPitch or rows would land at the wrong offsets; a null allocation falls through
        // to the null check below.
        if (dib && (FreeImage_GetPitch(dib) != ownPitch || !pixels->Read(FreeImage_GetBits(dib), size_t(bytes)))) {
            FreeImage_Unload(dib);
            return nullptr;
        }
    } else if (uint8_t* rows = pixels->MapPrivate(size_t(bytes))) {
        // The decoder's rows become the image's where they lie: nothing is
        // allocated, cleared or copied, and the picture is held once.
        dib = BitmapOverMapping(rows, size_t(bytes), FREE_IMAGE_TYPE(type), int(width), int(height), int(bpp),
                                unsigned(ownPitch), unsigned(red), unsigned(green), unsigned(blue),
                                goesRound ? pixels->TakeDescriptor() : -1);
    }
    if (!dib)
        return nullptr;
    // The palette size the built bitmap expects (256 colours for 8 bits, none for 24) must match
    // the decoder's bytes exactly before they are copied in.
    const size_t colours = FreeImage_GetPalette(dib) ? FreeImage_GetColorsUsed(dib) : 0;
    if (FreeImage_GetBPP(dib) != unsigned(bpp) || palette.size() != colours * sizeof(RGBQUAD) ||
        (hasBackground && background.size() != sizeof(RGBQUAD))) {
        // UnloadBitmap, since this bitmap may lie over a mapping.
        UnloadBitmap(dib);
        return nullptr;
    }
    if (colours)
        std::memcpy(FreeImage_GetPalette(dib), palette.data(), palette.size());
    FreeImage_SetDotsPerMeterX(dib, unsigned(dpmX));
    FreeImage_SetDotsPerMeterY(dib, unsigned(dpmY));
    if (!transparency.empty())
        FreeImage_SetTransparencyTable(dib, transparency.data(), int(transparency.size()));
    FreeImage_SetTransparent(dib, transparent != 0);
    if (hasBackground)
        FreeImage_SetBackgroundColor(dib, reinterpret_cast<RGBQUAD*>(background.data()));
    return dib;
}

// Six fields in order: the read flag, format, width, height, bits per pixel and the refusal text,
// which HeaderFromDecoder reads back the same way.
void DescribeHeader(bool read, const TFreeBitmap::Header& header, decoder::MetaWriter& meta)
{
    meta.Int(read);
    meta.Int(header.format);
    meta.Int(header.width);
    meta.Int(header.height);
    meta.Int(header.bitsPerPixel);
    meta.Text(header.refusal);
}

bool HeaderFromDecoder(const std::vector<uint8_t>& meta, bool& read, TFreeBitmap::Header& header)
{
    decoder::MetaReader reader(meta.data(), meta.size());
    int64_t wasRead = 0, format = 0, bpp = 0;
    reader.Int(wasRead);
    reader.Int(format);
    reader.Int(header.width);
    reader.Int(header.height);
    reader.Int(bpp);
    // The refusal text is read with a bound of 1024.
    reader.Text(header.refusal, 1024);
    // Format must lie within FIF_UNKNOWN..FIF_WEBP and bpp within 0..128; read, format and
    // bitsPerPixel are set only once every check passes.
    if (!reader.Ok() || format < FIF_UNKNOWN || format > FIF_WEBP || bpp < 0 || bpp > 128)
        return false;
    read = wasRead != 0;
    header.format = FREE_IMAGE_FORMAT(format);
    header.bitsPerPixel = int(bpp);
    return true;
}
