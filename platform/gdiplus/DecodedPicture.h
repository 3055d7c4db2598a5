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
#include "platform/picture/HeaderSize.h"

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
    // 1-100: a JPEG a document may carry as it is (stored upright, and a
    // plain one no finer than this quality, see PlainJpegEighth) comes back
    // as the bytes the intake keeps of it (without its metadata), with its
    // pixels at an eighth of its size each way as `image`, instead of the
    // pixels `read` asks for; any other comes back as asked. 0: not asked.
    int keptJpegQuality = 0;
    // Also the size the file's header names, read as a file of this kind
    // (see HeaderSize), whether or not the picture is refused.
    THeaderKind headerKind = THeaderKind::None;
    // The most memory (MB) the reader may take for the picture in a decoder
    // process: one that draws large pictures smaller asks for what the
    // largest the intake takes needs. 0: this process's own allocation
    // limit, which is also the one a process that decodes itself keeps.
    int allocationLimitMb = 0;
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
    // What the intake keeps, when asked for and given.
    QByteArray kept;
    // What the header of the kind asked for names; 0 x 0 when not asked.
    uint32_t headerWidth = 0;
    uint32_t headerHeight = 0;
};

// Through a decoder process, or here in a process that decodes itself.
// bytesName: see decoder::NewBytesName, for file's bytes.
TDecodedPicture ReadReceivedPicture(const QByteArray& file, const TPictureRequest& request, uint64_t bytesName = 0);
// The same for the first `size` bytes of a regular file this process opened
// and checked, which a decoder reads itself (the descriptor stays the
// caller's). Refused as cut short when the file ends before `size`.
TDecodedPicture ReadReceivedPictureFile(int file, size_t size, const TPictureRequest& request, uint64_t bytesName = 0);

// ---- the decoder's side
TDecodedPicture ReadReceivedPictureHere(const QByteArray& file, const TPictureRequest& request);
// The request as its arguments travel, and back.
void PictureRequestArgs(const TPictureRequest& request, int64_t (&args)[6]);
TPictureRequest PictureRequestOf(const int64_t (&args)[6]);
// Writes the description of a decoded picture; what follows it is the
// image's bits (bytesPerLine x height) when there is an image, or, with
// kept bytes too, those bytes and the image's bits from KeptPixelsOffset.
void DescribeDecodedPicture(const TDecodedPicture& picture, decoder::MetaWriter& meta);
constexpr int64_t KeptPixelsOffset(int64_t keptBytes) { return (keptBytes + 15) / 16 * 16; }
// Reads what a decoder sent back; false when it is not what a decoder of
// ours sends. The image (if any) keeps the mapping of the pixels.
bool DecodedPictureOf(const std::vector<uint8_t>& meta, const std::optional<decoder::SealedFile>& pixels,
                      TDecodedPicture& out);
