#include "controls/ReceivedPictureReader.h"

#include <QTransform>

#include "FreeImage/ExifOrientation.h"
#include "platform/gdiplus/ReceivedPicture.h"
#include "platform/gdiplus/SrgbImage.h"

namespace {

// The EXIF orientations 1 to 8 as the reader's transformations.
QImageIOHandler::Transformations TransformationOf(int orientation)
{
    switch (orientation) {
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

}  // namespace

TReceivedPictureReader::TReceivedPictureReader(const QByteArray& file) : file_(file)
{
    const QByteArray bytes = ReceivedPictureForReader(file, &refusal_);
    buffer_.setData(bytes);
    buffer_.open(QIODevice::ReadOnly);
    if (bytes.isNull())
        return;
    reader_.setDevice(&buffer_);
    const auto* data = reinterpret_cast<const BYTE*>(file.constData());
    const QByteArray format = reader_.format();
    transformation_ = TransformationOf(format == "jpeg"   ? JpegOrientation(data, size_t(file.size()))
                                       : format == "tiff" ? TiffOrientation(data, size_t(file.size()))
                                                          : 1);
}

QImage TReceivedPictureReader::Shown(const QImage& stored) const
{
    QImage image = stored;
    ImageToSrgb(image, file_);
    // Mirrored and flipped as stored first, then turned, as the
    // orientations are defined.
    image = std::move(image).mirrored(transformation_.testFlag(QImageIOHandler::TransformationMirror),
                                   transformation_.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation_.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}
