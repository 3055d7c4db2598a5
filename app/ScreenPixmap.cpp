#include "app/ScreenPixmap.h"

#include "FreeImage/FreeWinBitmap.h"
#include "controls/ReceivedPictureReader.h"
#include "platform/gdiplus/ScreenBitmap.h"
#include "platform/gdiplus/SrgbImage.h"
#include "platform/rtl/RegularFile.h"

#include <QFile>
#include <QPainter>

QImage ScreenImage(const TFreeWinBitmap& bitmap)
{
    const HBITMAP handle = bitmap.CopyToBitmapH();
    if (handle == kNullBitmap)
        return {};
    QImage image = GetScreenBitmap(handle);
    DeleteObject(handle);
    return image;
}

QPixmap ScreenPixmap(const TFreeWinBitmap& bitmap)
{
    const QImage image = ScreenImage(bitmap);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

namespace {

// The size shown in box: shrunk to fit it, never enlarged.
QSize ShrunkInto(const QSize& full, const QSize& box)
{
    return full.width() > box.width() || full.height() > box.height()
               ? full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
               : full;
}

} // namespace

QImage ScaledScreenImage(TFreeWinBitmap& picture, int width, int height)
{
    if (width == picture.GetWidth() && height == picture.GetHeight())
        return ScreenImage(picture);
    TFreeWinBitmap scaled;
    if (!picture.Rescale(width, height, FILTER_BOX, &scaled))
        return {};
    return ScreenImage(scaled);
}

QImage FittedScreenImage(TFreeWinBitmap& picture, const QSize& box)
{
    const QSize full(picture.GetWidth(), picture.GetHeight());
    if (full.isEmpty())
        return {};
    const QSize fitted = ShrunkInto(full, box);
    return ScaledScreenImage(picture, fitted.width(), fitted.height());
}

namespace {

QImage ReadFitted(const TReceivedPictureReader& received, const QSize& box, bool embeddedThumbnail)
{
    const QSize stored = received.Size();
    if (!received.Refusal().empty() || !stored.isValid())
        return {};
    // A quarter turn by the EXIF orientation swaps the sides: the decoder
    // scales the picture as stored, before it is turned upright.
    const bool turned = received.Transformation() & QImageIOHandler::TransformationRotate90;
    const QSize full = turned ? stored.transposed() : stored;
    const QSize fitted = ShrunkInto(full, box);
    // JPEG scales while decoding, fast and well. Other readers scale by
    // dropping pixels, and the PNG reader loses a one-bit picture's palette
    // on the way, so they are read whole and scaled smoothly afterwards.
    const bool scaled = fitted != full && received.Format() == "jpeg";
    // Upright and in the colours the picture gets once it is an artwork.
    const QImage image =
        received.ReadShown(scaled ? (turned ? fitted.transposed() : fitted) : QSize(), scaled && embeddedThumbnail);
    if (image.isNull())
        return {};
    QImage shown(image.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        painter.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    if (shown.size() != fitted)
        shown = shown.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shown;
}

}  // namespace

QImage ReadFittedScreenImage(const QString& path, const QSize& box, bool embeddedThumbnail)
{
    // The decoder reads the file itself: its bytes are not read here first.
    int64_t size = 0;
    const int file = OpenRegularFile(QFile::encodeName(path).toStdString(), TFreeBitmap::kMaxFileBytes, size);
    if (file < 0)
        return {};
    return ReadFitted(TReceivedPictureReader(file, size), box, embeddedThumbnail);
}

QImage ReadFittedScreenImage(const QByteArray& file, const QSize& box, bool embeddedThumbnail)
{
    return ReadFitted(TReceivedPictureReader(file), box, embeddedThumbnail);
}
