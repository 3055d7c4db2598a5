#pragma once
// A received picture file as Qt's readers are to read it for a thumbnail or
// a preview: only what the picture intake lets through (see
// ReceivedPictureForReader), which holds no metadata, so the way the
// picture is to be turned upright and its colour profile come from the
// program's own readers, from the file itself, as an artwork's do.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <string>

class TReceivedPictureReader {
public:
    explicit TReceivedPictureReader(const QByteArray& file);
    TReceivedPictureReader(const TReceivedPictureReader&) = delete;
    TReceivedPictureReader& operator=(const TReceivedPictureReader&) = delete;

    // Why the picture is refused (the end of a sentence), empty when not.
    const std::string& Refusal() const { return refusal_; }
    // The reader of the picture as stored; it reads nothing when refused.
    QImageReader& Reader() { return reader_; }
    // How the picture as stored is turned upright.
    QImageIOHandler::Transformations Transformation() const { return transformation_; }
    // Points the reader at the picture's embedded thumbnail (a camera
    // JPEG's) when that shows the whole picture at least `needed` large as
    // stored; false, the reader unchanged, otherwise. Turning and colours
    // stay the picture's own.
    bool ReadEmbeddedThumbnail(const QSize& needed);
    // An image the reader read, turned upright and in the sRGB colours it
    // stands for.
    QImage Shown(const QImage& stored) const;

private:
    QByteArray file_;
    std::string refusal_;
    QBuffer buffer_;
    QImageReader reader_;
    QImageIOHandler::Transformations transformation_ = QImageIOHandler::TransformationNone;
};
