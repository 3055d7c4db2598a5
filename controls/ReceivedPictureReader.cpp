#include "controls/ReceivedPictureReader.h"

#include "platform/picture/DecoderPool.h"

TReceivedPictureReader::TReceivedPictureReader(const QByteArray& file, THeaderKind headerKind)
    : file_(file), bytesName_(decoder::NewBytesName())
{
    TPictureRequest request;
    request.read = false;
    request.headerKind = headerKind;
    header_ = ReadReceivedPicture(file_, request, bytesName_);
}

QImage TReceivedPictureReader::ReadShown(const QSize& scaled, bool embeddedThumbnail) const
{
    if (!header_.refusal.empty())
        return QImage();
    TPictureRequest request;
    request.scaled = scaled;
    request.embeddedThumbnail = embeddedThumbnail && scaled.isValid();
    request.upright = true;
    request.srgb = true;
    return ReadReceivedPicture(file_, request, bytesName_).image;
}

