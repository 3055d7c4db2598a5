#pragma once
// A received picture read by Qt's readers, in the decoder process: what its
// header says and, when asked, its pixels. The program asks through
// ReadReceivedPicture, which hands the bytes to a decoder process (see
// DecoderPool.h); the decoder and the code that calls it directly answer
// with ReadReceivedPictureHere.
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <string>

#include "platform/picture/DecoderChannel.h"

struct TPictureRequest {
    // Pixels as well as the header.
    bool read = true;
    // Any format a Qt reader takes (a template's pictures and icons), after
    // the intake (BytesForDecoder); otherwise only the artwork formats
    // (ReceivedPictureForReader).
    bool anyFormat = false;
    // The size to decode to (the JPEG reader scales while it decodes);
    // invalid for the stored size.
    QSize scaled;
    // With `scaled`: a camera JPEG's own thumbnail is read instead, where
    // it shows the whole picture at least that large (an icon costs a
    // fraction of the decode then).
    bool embeddedThumbnail = false;
    // The frame (page) to read.
    int frame = 0;
    // Turned upright by the file's orientation.
    bool upright = false;
    // In sRGB colours by the file's colour profile.
    bool srgb = false;
    // No pixels: the bytes the intake keeps for a decoder (a JPEG without
    // its metadata, to be embedded as it is).
    bool keptBytes = false;
};

struct TDecodedPicture {
    // Why the picture is not read (the end of a sentence); empty when it is.
    std::string refusal;
    QByteArray format;  // the reader's name for it ("jpeg", "png", ...)
    QSize size;         // as stored
    QImage::Format imageFormat = QImage::Format_Invalid;
    int imageCount = 0;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    // Null when not asked for or not decoded.
    QImage image;
    // The reader refused the image as larger than its allocation limit.
    bool overAllocationLimit = false;
    // What the intake keeps, when asked for.
    QByteArray kept;
};

// Through a decoder process, or here in a process that decodes itself.
TDecodedPicture ReadReceivedPicture(const QByteArray& file, const TPictureRequest& request);

// ---- the decoder's side
TDecodedPicture ReadReceivedPictureHere(const QByteArray& file, const TPictureRequest& request);
// The request as its arguments travel, and back.
void PictureRequestArgs(const TPictureRequest& request, int64_t (&args)[6]);
TPictureRequest PictureRequestOf(const int64_t (&args)[6]);
// Writes the description of a decoded picture; what follows it is the
// image's bits (bytesPerLine x height) when there is an image, else the
// kept bytes when there are any.
void DescribeDecodedPicture(const TDecodedPicture& picture, decoder::MetaWriter& meta);
// Reads what a decoder sent back; false when it is not what a decoder of
// ours sends. The image (if any) keeps the mapping of the pixels.
bool DecodedPictureOf(const std::vector<uint8_t>& meta, const std::optional<decoder::SealedFile>& pixels,
                      TDecodedPicture& out);
