#pragma once
// What a Qt reader of the program is given of a received picture file: the
// same intake the picture library's artworks pass (see TDecoderInput and
// PictureLimits.h), for the readers that draw thumbnails, previews and the
// PDF's pictures.
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <string>

// The bytes for the reader (metadata the reader's own parsers would read
// taken out), once the picture is known to be of an artwork format, within
// kMaxPicturePixels and, for a JPEG, whole up to its end marker. Null when
// it is refused, and *refusal (when given) then says why, as the end of a
// sentence ("it is ..."). Reads the header only.
QByteArray ReceivedPictureForReader(const QByteArray& file, std::string* refusal = nullptr);

// The reader's bytes (through the same intake) of the thumbnail a camera
// stored in the received JPEG file, when it shows the whole picture: its
// sides in the proportions of the picture as stored (`stored`), each at
// least as long as `needed`. Null otherwise.
QByteArray ReceivedEmbeddedThumbnail(const QByteArray& file, const QSize& stored, const QSize& needed);

// The orientation (1..8) the received file names for viewing, as the
// reader's transformations; none for a file that names none.
QImageIOHandler::Transformations ReceivedPictureTransformation(const QByteArray& file);

// The stored picture as it is to be viewed: mirrored and flipped as stored
// first, then turned, as the orientations are defined.
QImage Transformed(QImage stored, QImageIOHandler::Transformations transformation);
