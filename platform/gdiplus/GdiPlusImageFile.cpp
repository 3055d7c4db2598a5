/*
 * Opens bitmaps from files and lets callers walk the frames of a decoded image. Each image exposes
 * exactly one frame dimension, chosen from its raw format, and every frame call checks the
 * caller's dimension GUID against it. Selecting a frame decodes it again, in the decoder process,
 * from the encoded bytes kept on the image, then replaces the image's pixels and pixel format.
 */
#include "platform/gdiplus/GdiPlusImageFile.h"

#include <climits>
#include <new>

#include "platform/gdiplus/DecodedPicture.h"
#include "platform/gdiplus/GdiPlusImage.h"
#include "platform/gdiplus/GdiPlusStartup.h"
#include "platform/gdiplus/SrgbImage.h"

namespace {

GUID DimensionOf(const GpImage& image)
{
    // GIF frames run in time, icon frames are different resolutions, and anything else counts as
    // pages.
    if (image.rawFormat == ImageFormatGIF)
        return FrameDimensionTime;
    if (image.rawFormat == ImageFormatIcon)
        return FrameDimensionResolution;
    return FrameDimensionPage;
}

// Frame `index` of the encoded bytes, in sRGB colours, read in the decoder
// process. Readers that cannot jump (GIF) are read frame by frame, which
// also composes each frame over the ones before it as an animation shows
// them.
QImage DecodeFrame(const QByteArray& file, UINT index)
{
    TPictureRequest request;
    request.anyFormat = true;
    request.srgb = true;
    // Indices above INT_MAX are clamped rather than wrapping to a negative int.
    request.frame = int(std::min<UINT>(index, INT_MAX));
    return ReadReceivedPicture(file, request).image;
}

} // namespace

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap)
{
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    if (!filename || !*filename)
        return InvalidParameter;
    if (!GdiplusIsRunning())
        return GdiplusNotInitialized;
    return DecodeImageFile(filename, bitmap);
}

GpStatus GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count)
{
    if (!image || !count)
        return InvalidParameter;
    *count = 1;
    return Ok;
}

GpStatus GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensionIDs, UINT count)
{
    if (!image || !dimensionIDs || count != 1)
        return InvalidParameter;
    dimensionIDs[0] = DimensionOf(*image);
    return Ok;
}

GpStatus GdipImageGetFrameCount(GpImage* image, const GUID* dimensionID, UINT* count)
{
    if (!image || !dimensionID || !count || !(*dimensionID == DimensionOf(*image)))
        return InvalidParameter;
    *count = image->frameCount;
    return Ok;
}

GpStatus GdipImageSelectActiveFrame(GpImage* image, const GUID* dimensionID, UINT frameIndex)
{
    if (!image || !dimensionID || !(*dimensionID == DimensionOf(*image)) || frameIndex >= image->frameCount)
        return InvalidParameter;
    if (image->busy)
        return ObjectBusy;
    // Reselecting the active frame costs no decode.
    if (frameIndex == image->activeFrame)
        return Ok;
    // bad_alloc from the decode or the move becomes OutOfMemory. On every failure the image keeps
    // its previous frame and pixel format.
    try {
        QImage frame = DecodeFrame(image->encoded, frameIndex);
        if (frame.isNull())
            return UnknownImageFormat;
        // The format now comes from the frame's own Qt format rather than PixelFormatOfSource, so
        // it can differ from the one reported when the image was first decoded.
        image->pixelFormat = PixelFormatOfQImage(frame.format());
        image->image = std::move(frame);
        image->activeFrame = frameIndex;
        return Ok;
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
}
