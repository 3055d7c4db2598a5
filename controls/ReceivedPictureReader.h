#pragma once
// A received picture file as Qt's readers are to read it for a thumbnail or
// a preview: only what the picture intake lets through (see
// ReceivedPictureForReader), in the decoder process, which turns it
// upright and into sRGB by the file's own orientation and colour profile,
// as an artwork's are.
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <string>

#include "platform/gdiplus/DecodedPicture.h"

class TReceivedPictureReader {
public:
    // Reads the header, and the size a header of that kind names (see
    // HeaderSize).
    explicit TReceivedPictureReader(const QByteArray& file, THeaderKind headerKind = THeaderKind::None);
    // The same for a regular file of `size` bytes as OpenRegularFile opened
    // and checked it, whose descriptor the reader takes and closes: the
    // decoder reads the file itself, so its bytes are not read here first.
    TReceivedPictureReader(int file, int64_t size, THeaderKind headerKind = THeaderKind::None);
    ~TReceivedPictureReader();
    TReceivedPictureReader(const TReceivedPictureReader&) = delete;
    TReceivedPictureReader& operator=(const TReceivedPictureReader&) = delete;

    // Why the picture is refused (the end of a sentence), empty when not.
    const std::string& Refusal() const { return header_.refusal; }
    // The picture as stored: its size (invalid when unknown), the reader's
    // name for its format and the pixel format it decodes to.
    QSize Size() const { return header_.size; }
    const QByteArray& Format() const { return header_.format; }
    QImage::Format ImageFormat() const { return header_.imageFormat; }
    // What the header of the kind asked for names (0 x 0 when not asked).
    uint32_t HeaderWidth() const { return header_.headerWidth; }
    uint32_t HeaderHeight() const { return header_.headerHeight; }
    // How the picture as stored is turned upright.
    QImageIOHandler::Transformations Transformation() const { return header_.transformation; }
    // The picture decoded (at `scaled`, a size of the picture as stored,
    // when valid), turned upright and in the sRGB colours it stands for;
    // null when it cannot be read. With `embeddedThumbnail`, a camera
    // JPEG's own thumbnail is read instead where it shows the whole picture
    // at least `scaled` large; turning and colours stay the picture's own.
    QImage ReadShown(const QSize& scaled = QSize(), bool embeddedThumbnail = false) const;

private:
    TDecodedPicture Read(const TPictureRequest& request) const;

    QByteArray file_;
    // Or the file they are in, while the decoder reads it (-1 for none).
    int fd_ = -1;
    size_t fdSize_ = 0;
    // file_'s bytes cannot change while it holds them (a QByteArray's own,
    // or raw data that must stay as it is), nor the decoder's own copy of
    // fd_'s, so the read that follows the header may find them in the
    // decoder that read the header.
    const uint64_t bytesName_;
    TDecodedPicture header_;
};
