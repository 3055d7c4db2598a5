/*
 * Converts between the image library's bitmaps and screen images. OpaqueImageOf flattens a library
 * image into a top-row-first 32-bit image, which CopyToBitmapH turns into a screen bitmap and Draw
 * paints into a rectangle. CopyToHandle and CopyFromHandle pack and unpack an info header, palette
 * and pixel bits in one buffer, and CopyFromBitmap reads a screen bitmap back as 32-bit RGBA. New
 * bitmaps take the object's place through Replace, and every temporary bitmap is freed with
 * UnloadBitmap.
 */
#include "FreeImage/FreeWinBitmap.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstring>

#include "FreeImage/MappedBitmap.h"

TFreeWinBitmap::TFreeWinBitmap(FREE_IMAGE_TYPE imageType, int width, int height, int bpp)
    : TFreeBitmap(imageType, width, height, bpp)
{
}

namespace {

// An opaque screen image of a library image of any kind, top row first;
// null when it cannot be made. A transparent image is laid over white, as a
// page with no background of its own shows it: its transparent pixels hold
// colours nobody meant to be seen (mostly black, which would swallow black
// lines and text).
QImage OpaqueImageOf(FIBITMAP* dib)
{
    // Taken from the image as given, before any conversion; it decides whether pixels are blended
    // over white or their alpha is ignored.
    const bool transparent = FreeImage_IsTransparent(dib) != FALSE;
    FIBITMAP* standard = nullptr;
    if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
        // Images of other types are first scaled to a standard 8-bit bitmap, with TRUE asking for
        // linear scaling.
        standard = FreeImage_ConvertToStandardType(dib, TRUE);
        if (!standard)
            return QImage();
    }
    FIBITMAP* pixels = FreeImage_ConvertTo32Bits(standard ? standard : dib);
    if (standard)
        UnloadBitmap(standard);
    if (!pixels)
        return QImage();

    const int width = static_cast<int>(FreeImage_GetWidth(pixels));
    const int height = static_cast<int>(FreeImage_GetHeight(pixels));
    QImage image(width, height, QImage::Format_ARGB32);
    if (!image.isNull()) {
        // The library keeps the bottom row first; a screen bitmap starts at the top.
        for (int y = 0; y < height; ++y) {
            const BYTE* in = FreeImage_GetScanLine(pixels, height - 1 - y);
            QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, in += 4) {
                if (!transparent) {
                    out[x] = qRgb(in[FI_RGBA_RED], in[FI_RGBA_GREEN], in[FI_RGBA_BLUE]);
                    continue;
                }
                const int alpha = in[FI_RGBA_ALPHA];
                // Blends over white with rounding. For c = 0 and alpha = 128, (0 + 255*127 + 127)
                // / 255 = 127, a mid grey; alpha 255 keeps c, and alpha 0 gives 255.
                const auto overWhite = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
                out[x] = qRgb(overWhite(in[FI_RGBA_RED]), overWhite(in[FI_RGBA_GREEN]), overWhite(in[FI_RGBA_BLUE]));
            }
        }
    }
    // Freed on every path past the conversion, including when the QImage could not be allocated.
    UnloadBitmap(pixels);
    return image;
}

constexpr size_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr DWORD kBitFields = 3;  // colour masks follow the header

}  // namespace

HBITMAP TFreeWinBitmap::CopyToBitmapH() const
{
    if (!dib_)
        return kNullBitmap;
    const QImage image = OpaqueImageOf(dib_);
    return image.isNull() ? kNullBitmap : CreateScreenBitmap(image);
}

bool TFreeWinBitmap::Draw(QPainter& painter, const QRect& rect) const
{
    if (!dib_)
        return false;
    FIBITMAP* display = nullptr;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib_);
    if (type == FIT_BITMAP) {
        // Transparent images, or those with a background colour, are composited by the library
        // first rather than laid over white in OpaqueImageOf.
        if (FreeImage_IsTransparent(dib_) || FreeImage_HasBackgroundColor(dib_))
            display = FreeImage_Composite(dib_, FALSE, nullptr, nullptr);
    } else if (type == FIT_COMPLEX) {
        // A complex image is shown by its magnitude, scaled linearly to 8 bits; if any step fails,
        // nothing is drawn.
        if (FIBITMAP* magnitude = FreeImage_GetComplexChannel(dib_, FICC_MAG)) {
            display = FreeImage_ConvertToStandardType(magnitude, TRUE);
            UnloadBitmap(magnitude);
        }
        if (!display)
            return false;
    }
    const QImage image = OpaqueImageOf(display ? display : dib_);
    if (display)
        UnloadBitmap(display);
    if (image.isNull())
        return false;
    // Saved and restored so that the render hint does not stay on the caller's painter.
    painter.save();
    // Nearest-neighbour scaling, so an enlarged image keeps hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, image);
    painter.restore();
    return true;
}

std::vector<BYTE> TFreeWinBitmap::CopyToHandle() const
{
    if (!dib_)
        return {};
    const size_t paletteSize = GetPaletteSize();
    // The pitch includes each row's padding. For example, a 3-pixel-wide 24-bit image of 2 rows
    // has a pitch of 12, giving 24 bytes of bits.
    const size_t bitsSize = size_t(FreeImage_GetPitch(dib_)) * FreeImage_GetHeight(dib_);
    std::vector<BYTE> packed(kInfoHeaderSize + paletteSize + bitsSize, 0);
    BITMAPINFOHEADER header = *FreeImage_GetInfoHeader(dib_);
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib_);
    // Non-standard types are marked by storing the type plus 255 in biCompression, which
    // CopyFromHandle maps back to the type.
    if (type != FIT_BITMAP)
        header.biCompression = type + 255;
    std::memcpy(packed.data(), &header, kInfoHeaderSize);
    if (paletteSize)
        std::memcpy(packed.data() + kInfoHeaderSize, FreeImage_GetPalette(dib_), paletteSize);
    std::memcpy(packed.data() + kInfoHeaderSize + paletteSize, FreeImage_GetBits(dib_), bitsSize);
    return packed;
}

bool TFreeWinBitmap::CopyFromHandle(const BYTE* data, size_t size)
{
    if (!data || size < kInfoHeaderSize)
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, kInfoHeaderSize);
    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biBitCount == 0)
        return false;
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    // Only values 257 to 267 are read back as types 2 to 12; any other value, such as 0 or
    // kBitFields, gives a standard bitmap.
    if (header.biCompression >= 2 + 255 && header.biCompression <= 12 + 255)
        type = static_cast<FREE_IMAGE_TYPE>(header.biCompression - 255);
    size_t at = kInfoHeaderSize;
    unsigned masks[3] = {0, 0, 0};
    // With bit fields, three masks sit between the header and the palette, and they are passed on
    // to the allocation.
    if (header.biCompression == kBitFields) {
        if (size < at + sizeof masks)
            return false;
        std::memcpy(masks, data + at, sizeof masks);
        at += sizeof masks;
    }
    FIBITMAP* fresh = FreeImage_AllocateT(type, header.biWidth, header.biHeight, header.biBitCount, masks[0],
                                          masks[1], masks[2]);
    if (!fresh)
        return false;
    // The palette and bits sizes come from the bitmap just allocated, not from the header. The
    // subtraction below cannot wrap, since the checks above ensure that size is at least at.
    const size_t paletteSize = size_t(FreeImage_GetColorsUsed(fresh)) * sizeof(RGBQUAD);
    const size_t bitsSize = size_t(FreeImage_GetPitch(fresh)) * FreeImage_GetHeight(fresh);
    if (size - at < paletteSize + bitsSize) {
        UnloadBitmap(fresh);
        return false;
    }
    if (paletteSize)
        std::memcpy(FreeImage_GetPalette(fresh), data + at, paletteSize);
    std::memcpy(FreeImage_GetBits(fresh), data + at + paletteSize, bitsSize);
    // A zero or negative resolution in the header becomes 0.
    FreeImage_SetDotsPerMeterX(fresh, header.biXPelsPerMeter > 0 ? unsigned(header.biXPelsPerMeter) : 0);
    FreeImage_SetDotsPerMeterY(fresh, header.biYPelsPerMeter > 0 ? unsigned(header.biYPelsPerMeter) : 0);
    return Replace(fresh);
}

bool TFreeWinBitmap::CopyFromBitmap(HBITMAP bitmap)
{
    const QImage source = GetScreenBitmap(bitmap);
    if (source.isNull())
        return false;
    // Converted to ARGB32 so that each pixel reads as one QRgb, whatever the screen bitmap's
    // format.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    FIBITMAP* fresh = FreeImage_Allocate(image.width(), image.height(), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                         FI_RGBA_BLUE_MASK);
    if (!fresh)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are written bottom-up to match the library's layout, and alpha is kept rather than
        // flattened.
        BYTE* out = FreeImage_GetScanLine(fresh, image.height() - 1 - y);
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, out += 4) {
            out[FI_RGBA_RED] = BYTE(qRed(in[x]));
            out[FI_RGBA_GREEN] = BYTE(qGreen(in[x]));
            out[FI_RGBA_BLUE] = BYTE(qBlue(in[x]));
            out[FI_RGBA_ALPHA] = BYTE(qAlpha(in[x]));
        }
    }
    return Replace(fresh);
}
