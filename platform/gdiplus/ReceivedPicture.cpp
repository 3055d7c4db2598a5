/*
 * Puts a received picture file through the decoder intake the picture library uses before any Qt
 * reader sees it. It refuses formats outside the artwork set, pictures past the pixel bound and
 * JPEGs cut short. A camera's EXIF thumbnail passes the same intake and is kept only when it is a
 * JPEG large enough and in the picture's own proportions. The file's orientation becomes Qt
 * transformation flags, which Transformed applies by mirroring and flipping first, then turning a
 * quarter.
 */
#include "platform/gdiplus/ReceivedPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/picture/JpegSegments.h"
#include "platform/picture/DecoderInput.h"
#include "platform/picture/ExifThumbnail.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PictureOrientation.h"

QByteArray ReceivedPictureForReader(const QByteArray& file, std::string* refusal)
{
    // Stores the reason only when the caller asked for one and always yields a null array, so
    // every refusal below is a single return.
    const auto refuse = [refusal](std::string why) {
        if (refusal)
            *refusal = std::move(why);
        return QByteArray();
    };
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    const TDecoderInput input(data, size_t(file.size()));
    if (!input.Refusal().empty())
        return refuse(input.Refusal());
    // When the intake kept the file's own bytes, the file itself is reused and shares its buffer;
    // otherwise the intake's output is copied.
    const QByteArray bytes = input.Data() == data
                                 ? file
                                 : QByteArray(reinterpret_cast<const char*>(input.Data()), qsizetype(input.Size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png" && format != "gif" && format != "bmp" && format != "tiff")
        return refuse(kNotAPictureRefusal);
    const QSize size = reader.size();
    if (!size.isValid())
        return refuse(kDamagedPictureRefusal);
    // Multiplied in 64 bits: 50000 by 50000 is 2,500,000,000, which is past a 32-bit int.
    if (int64_t(size.width()) * size.height() > kMaxPicturePixels)
        return refuse(TooManyPixelsRefusal(size.width(), size.height()));
    // The reader would make up the rows a JPEG cut short no longer holds.
    if (format == "jpeg" && !JpegReachesItsEnd(data, size_t(file.size())))
        return refuse(kDamagedPictureRefusal);
    return bytes;
}

QByteArray ReceivedEmbeddedThumbnail(const QByteArray& file, const QSize& stored, const QSize& needed)
{
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    const std::optional<TEmbeddedPicture> found = JpegExifThumbnail(data, size_t(file.size()));
    if (!found || stored.isEmpty())
        return {};
    // No refusal pointer is passed: a refused thumbnail only means there is none to use.
    const QByteArray bytes =
        ReceivedPictureForReader(file.mid(qsizetype(found->offset), qsizetype(found->size)));
    if (bytes.isNull())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (reader.format() != "jpeg" || size.width() < needed.width() || size.height() < needed.height())
        return {};
    // Many cameras put a picture of other proportions in a thumbnail of
    // fixed size, with bars: only one in the picture's own shows it whole.
    // A thumbnail's side rounds to a whole pixel.
    const int64_t across = int64_t(size.width()) * stored.height() - int64_t(size.height()) * stored.width();
    if (std::abs(across) > std::max(stored.width(), stored.height()))
        return {};
    return bytes;
}

QImageIOHandler::Transformations ReceivedPictureTransformation(const QByteArray& file)
{
    switch (PictureFileOrientation(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()))) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

// Qt's Rotate180 is Mirror with Flip, and Rotate270 adds Rotate90 to both, so three flags cover
// all eight orientations. Orientation 8 mirrors and flips, then turns 90 degrees, which is 270
// degrees in all.
QImage Transformed(QImage stored, QImageIOHandler::Transformations transformation)
{
    QImage image = std::move(stored).mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                              transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}
