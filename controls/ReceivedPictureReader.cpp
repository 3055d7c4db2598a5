#include "controls/ReceivedPictureReader.h"

#include "platform/gdiplus/ReceivedPicture.h"
#include "platform/gdiplus/SrgbImage.h"

TReceivedPictureReader::TReceivedPictureReader(const QByteArray& file) : file_(file)
{
    const QByteArray bytes = ReceivedPictureForReader(file, &refusal_);
    buffer_.setData(bytes);
    buffer_.open(QIODevice::ReadOnly);
    if (bytes.isNull())
        return;
    reader_.setDevice(&buffer_);
    transformation_ = ReceivedPictureTransformation(file);
}

QImage TReceivedPictureReader::Shown(const QImage& stored) const
{
    QImage image = stored;
    ImageToSrgb(image, file_);
    return Transformed(std::move(image), transformation_);
}

bool TReceivedPictureReader::ReadEmbeddedThumbnail(const QSize& needed)
{
    if (!refusal_.empty())
        return false;
    const QByteArray thumbnail = ReceivedEmbeddedThumbnail(file_, reader_.size(), needed);
    if (thumbnail.isNull())
        return false;
    buffer_.close();
    buffer_.setData(thumbnail);
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    return true;
}
