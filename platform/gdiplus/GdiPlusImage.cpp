/*
 * Implements the flat image and bitmap calls over a QImage held in a GpBitmap, translating between
 * Qt image formats and GDI+ pixel formats in both directions. Bitmaps come either from memory the
 * caller describes (GdipCreateBitmapFromScan0) or from encoded bytes that DecodeImageBytes runs
 * through the intake and a reader, in the decoder process or in this one. A decoded bitmap keeps
 * the encoded bytes, the reader's name and the frame count, so another frame can be selected
 * later. The pixelFormat field is what callers are told and can differ from the QImage's own
 * format, so any code that replaces the image must set it as well.
 */
#include "platform/gdiplus/GdiPlusImage.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/gdiplus/DecodedPicture.h"
#include <QPainter>
#include <new>

#include "platform/gdiplus/GdiPlusStartup.h"
#include "platform/gdiplus/SrgbImage.h"
#include "platform/picture/JpegSegments.h"
#include "platform/picture/DecoderInput.h"

// Gives the GDI+ format closest in layout to a Qt format. Formats without a case, such as ARGB32
// or Grayscale8, report 32bppARGB. This is not the exact inverse of QImageFormatOfPixelFormat:
// RGB888 maps to 24bppRGB, which maps back to BGR888.
PixelFormat PixelFormatOfQImage(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return PixelFormat1bppIndexed;
    case QImage::Format_Indexed8:
        return PixelFormat8bppIndexed;
    case QImage::Format_Grayscale16:
        return PixelFormat16bppGrayScale;
    case QImage::Format_RGB555:
        return PixelFormat16bppRGB555;
    case QImage::Format_RGB16:
        return PixelFormat16bppRGB565;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return PixelFormat24bppRGB;
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
        return PixelFormat32bppRGB;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
        return PixelFormat32bppPARGB;
    case QImage::Format_RGBX64:
        return PixelFormat48bppRGB;
    case QImage::Format_RGBA64:
        return PixelFormat64bppARGB;
    case QImage::Format_RGBA64_Premultiplied:
        return PixelFormat64bppPARGB;
    default:
        return PixelFormat32bppARGB;
    }
}

// Gives the Qt format that holds a GDI+ format's pixels, or Format_Invalid for formats without a
// case, which GdipCreateBitmapFromScan0 refuses. 4bpp indexed widens to Indexed8 and ARGB1555 to
// ARGB32, so the memory layout differs from the caller's.
QImage::Format QImageFormatOfPixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat1bppIndexed:
        return QImage::Format_Mono;
    case PixelFormat4bppIndexed:
    case PixelFormat8bppIndexed:
        return QImage::Format_Indexed8;
    case PixelFormat16bppGrayScale:
        return QImage::Format_Grayscale16;
    case PixelFormat16bppRGB555:
        return QImage::Format_RGB555;
    case PixelFormat16bppRGB565:
        return QImage::Format_RGB16;
    case PixelFormat16bppARGB1555:
        return QImage::Format_ARGB32;
    case PixelFormat24bppRGB:
        // Blue, green, red in memory, as callers handing us a buffer expect.
        return QImage::Format_BGR888;
    case PixelFormat32bppRGB:
        return QImage::Format_RGB32;
    case PixelFormat32bppARGB:
        return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB:
        return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat48bppRGB:
        return QImage::Format_RGBX64;
    case PixelFormat64bppARGB:
        return QImage::Format_RGBA64;
    case PixelFormat64bppPARGB:
        return QImage::Format_RGBA64_Premultiplied;
    default:
        return QImage::Format_Invalid;
    }
}

// Moves the image in and derives pixelFormat from its Qt format. Callers that know a more exact
// GDI+ format overwrite it afterwards. Returns null when the allocation fails.
GpBitmap* NewBitmapObject(QImage image, const GUID& rawFormat)
{
    auto* bitmap = new (std::nothrow) GpBitmap;
    if (!bitmap)
        return nullptr;
    bitmap->pixelFormat = PixelFormatOfQImage(image.format());
    bitmap->image = std::move(image);
    bitmap->rawFormat = rawFormat;
    return bitmap;
}

namespace {

// The indexed formats start with a grey ramp, so a zero-filled bitmap is black.
void GiveDefaultPalette(QImage& image, PixelFormat format)
{
    if (!IsIndexedPixelFormat(format))
        return;
    // There are 1 << bits-per-pixel entries with grey i*255/(n-1). For 1bpp that is 2 entries,
    // black and white; for 8bpp it is 256 entries where index i is grey i, e.g. 128*255/255 = 128.
    const int colours = 1 << GetPixelFormatSize(format);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) {
        // The colours == 1 branch keeps the division from being by zero.
        const int grey = colours == 1 ? 0 : i * 255 / (colours - 1);
        table.append(qRgb(grey, grey, grey));
    }
    image.setColorTable(table);
}

}  // namespace

GpStatus GdipDisposeImage(GpImage* image)
{
    if (!image)
        return InvalidParameter;
    // A busy object is not freed; the caller gets ObjectBusy and still owns it.
    if (image->busy)
        return ObjectBusy;
    delete image;
    return Ok;
}

GpStatus GdipCloneImage(GpImage* image, GpImage** clone)
{
    if (!image || !clone)
        return InvalidParameter;
    auto* copy = new (std::nothrow) GpBitmap;
    if (!copy)
        return OutOfMemory;
    // copy() gives the clone pixels of its own, so it never draws into a scan0 buffer the source
    // may wrap.
    copy->image = image->image.copy();
    copy->pixelFormat = image->pixelFormat;
    copy->rawFormat = image->rawFormat;
    // The encoded bytes and frame fields are copied too, so the clone can select other frames
    // itself.
    copy->encoded = image->encoded;
    copy->readerFormat = image->readerFormat;
    copy->frameCount = image->frameCount;
    copy->activeFrame = image->activeFrame;
    *clone = copy;
    return Ok;
}

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (width <= 0 || height <= 0)
        return InvalidParameter;
    if (!GdiplusIsRunning())
        return GdiplusNotInitialized;
    const QImage::Format qformat = QImageFormatOfPixelFormat(format);
    if (qformat == QImage::Format_Invalid)
        return InvalidParameter;
    QImage image;
    if (scan0) {
        // Formats whose memory layout Qt cannot share are refused rather than
        // drawn into a copy the caller would never see.
        const bool layoutMatches = format != PixelFormat4bppIndexed && format != PixelFormat16bppARGB1555 &&
                                   format != PixelFormat48bppRGB && format != PixelFormat64bppARGB &&
                                   format != PixelFormat64bppPARGB;
        if (!layoutMatches)
            return NotImplemented;
        // This is the tightest row the caller's buffer can hold: width times bits, rounded up to
        // whole bytes. For example, width 10 gives (10+7)/8 = 2 bytes at 1bpp and (240+7)/8 = 30
        // at 24bpp. A negative stride is refused here as well.
        const qsizetype minimumStride = (qsizetype(width) * GetPixelFormatSize(format) + 7) / 8;
        if (stride < minimumStride)
            return InvalidParameter;
        // This constructor wraps scan0 without copying, so writes land in the caller's buffer,
        // which stays the caller's.
        image = QImage(scan0, width, height, stride, qformat);
    } else {
        image = QImage(width, height, qformat);
        if (image.isNull())
            return OutOfMemory;
        // Zero pixels are black even in indexed formats, once GiveDefaultPalette has set the grey
        // ramp.
        image.fill(0);
    }
    if (image.isNull())
        return OutOfMemory;
    GiveDefaultPalette(image, format);
    GpBitmap* made = NewBitmapObject(std::move(image), ImageFormatMemoryBMP);
    if (!made)
        return OutOfMemory;
    // The caller's format replaces the derived one. For example, 4bpp would otherwise report
    // 8bppIndexed from Indexed8, and ARGB1555 would report 32bppARGB.
    made->pixelFormat = format;
    *bitmap = made;
    return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbmReturn, ARGB background)
{
    if (!hbmReturn)
        return InvalidParameter;
    *hbmReturn = kNullBitmap;
    if (!bitmap || bitmap->image.isNull())
        return InvalidParameter;
    // Filling with the background first and then drawing with QPainter's default source-over blend
    // leaves the background showing wherever the bitmap is transparent.
    QImage composed(bitmap->image.size(), QImage::Format_ARGB32_Premultiplied);
    if (composed.isNull())
        return OutOfMemory;
    composed.fill(QColor::fromRgba(background));
    {
        QPainter painter(&composed);
        painter.drawImage(0, 0, bitmap->image);
    }
    const HBITMAP handle = CreateScreenBitmap(composed);
    if (handle == kNullBitmap)
        return OutOfMemory;
    *hbmReturn = handle;
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    if (!image || !width)
        return InvalidParameter;
    *width = static_cast<UINT>(image->image.width());
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    if (!image || !height)
        return InvalidParameter;
    *height = static_cast<UINT>(image->image.height());
    return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    if (!image || !format)
        return InvalidParameter;
    *format = image->pixelFormat;
    return Ok;
}

GpStatus GdipGetImageRawFormat(GpImage* image, GUID* format)
{
    if (!image || !format)
        return InvalidParameter;
    *format = image->rawFormat;
    return Ok;
}

GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color)
{
    // valid() fails for coordinates outside the image, and for every coordinate of a null image.
    if (!bitmap || !color || !bitmap->image.valid(x, y))
        return InvalidParameter;
    *color = bitmap->image.pixelColor(x, y).rgba();
    return Ok;
}

GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color)
{
    if (!bitmap || !bitmap->image.valid(x, y))
        return InvalidParameter;
    // Indexed pixels would need a palette search; they are not set.
    if (IsIndexedPixelFormat(bitmap->pixelFormat))
        return InvalidParameter;
    bitmap->image.setPixelColor(x, y, QColor::fromRgba(color));
    return Ok;
}

namespace {

GUID RawFormatOfReader(const QByteArray& name)
{
    // The name is compared in lower case, so "JPEG" matches; a name without a case, e.g. "webp",
    // gives ImageFormatUndefined.
    const QByteArray lower = name.toLower();
    if (lower == "png")
        return ImageFormatPNG;
    if (lower == "jpeg" || lower == "jpg")
        return ImageFormatJPEG;
    if (lower == "gif")
        return ImageFormatGIF;
    if (lower == "bmp" || lower == "dib")
        return ImageFormatBMP;
    if (lower == "tif" || lower == "tiff")
        return ImageFormatTIFF;
    if (lower == "ico" || lower == "cur")
        return ImageFormatIcon;
    return ImageFormatUndefined;
}

// The format callers see for a decoded file, from what the reader says the
// file holds: colour without alpha is 24-bit, grey is 8-bit indexed.
PixelFormat PixelFormatOfSource(QImage::Format sourceFormat, const QImage& decoded)
{
    // For example, a PNG the reader reports as RGB32 decodes into a 32-bit image but is reported
    // as 24bppRGB. When the reader named no format, the decoded image's own format decides.
    switch (sourceFormat) {
    case QImage::Format_Invalid:
        return PixelFormatOfQImage(decoded.format());
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
        return PixelFormat24bppRGB;
    case QImage::Format_Grayscale8:
        return PixelFormat8bppIndexed;
    default:
        return PixelFormatOfQImage(sourceFormat);
    }
}

}  // namespace

QByteArray BytesForDecoder(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const TDecoderInput input(data, size_t(bytes.size()));
    if (!input.Refusal().empty())
        return QByteArray();
    // When the intake leaves the bytes as they are, the same pointer comes back and the original
    // array is returned, sharing its data. Otherwise the range the intake points at is copied into
    // a new array.
    if (input.Data() == data)
        return bytes;
    return QByteArray(reinterpret_cast<const char*>(input.Data()), qsizetype(input.Size()));
}

namespace {

// programsOwn picks ReadReceivedPictureHere, which decodes in this process with no decoder,
// instead of ReadReceivedPicture.
GpStatus DecodeImageBytes(const QByteArray& bytes, GpBitmap** bitmap, bool programsOwn)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (!GdiplusIsRunning())
        return GdiplusNotInitialized;
    // The intake, the reader, the check for a JPEG cut short and the colour
    // profile: in the decoder process for bytes from outside, here for the
    // program's own.
    TPictureRequest request;
    // anyFormat admits every Qt reader's format rather than only the artwork ones. srgb converts
    // the pixels by the colour profile. frame stays 0, the first.
    request.anyFormat = true;
    request.srgb = true;
    TDecodedPicture decoded = programsOwn ? ReadReceivedPictureHere(bytes, request) : ReadReceivedPicture(bytes, request);
    if (decoded.image.isNull())
        // Qt's reader refuses pictures above its allocation limit; say so
        // rather than calling a valid file unreadable.
        return decoded.overAllocationLimit ? OutOfMemory : UnknownImageFormat;
    QImage image = std::move(decoded.image);
    const QByteArray format = decoded.format;
    const int count = decoded.imageCount;
    const QImage::Format sourceFormat = decoded.imageFormat;
    // This must be worked out before NewBitmapObject moves the image, because the Invalid case
    // reads the decoded image.
    const PixelFormat pixelFormat = PixelFormatOfSource(sourceFormat, image);
    GpBitmap* made = NewBitmapObject(std::move(image), RawFormatOfReader(format));
    if (!made)
        return OutOfMemory;
    made->pixelFormat = pixelFormat;
    // The original bytes, not the intake's, are kept; frame selection hands them to the reader
    // again.
    made->encoded = bytes;
    made->readerFormat = format;
    // A count of 0 or less is taken as one frame, so frame 0 can always be selected.
    made->frameCount = count > 0 ? static_cast<UINT>(count) : 1;
    made->activeFrame = 0;
    *bitmap = made;
    return Ok;
}

}  // namespace

GpStatus DecodeImageBytes(const QByteArray& bytes, GpBitmap** bitmap)
{
    return DecodeImageBytes(bytes, bitmap, false);
}

GpStatus DecodeProgramImageBytes(const QByteArray& bytes, GpBitmap** bitmap)
{
    return DecodeImageBytes(bytes, bitmap, true);
}
