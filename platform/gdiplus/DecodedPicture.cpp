/*
 * Decodes a received picture, either in this process with Qt's image reader or through a separate
 * decoder, and brings back its description, pixels and any kept JPEG bytes. ReadReceivedPicture
 * and ReadReceivedPictureFile choose the path through decoder::DecodedHere(). ThroughDecoder packs
 * the request into six integers with PictureRequestArgs, runs decoder::Op::QtRead, and rebuilds
 * the result with DecodedPictureOf. PictureRequestOf unpacks those integers, and
 * DescribeDecodedPicture writes the fields in exactly the order DecodedPictureOf reads them, so
 * the two must change together.
 */
#include "platform/gdiplus/DecodedPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <climits>
#include <cstring>
#include <sys/mman.h>

#include "platform/gdiplus/GdiPlusImage.h"
#include "platform/gdiplus/PlainJpeg.h"
#include "platform/gdiplus/ReceivedPicture.h"
#include "platform/gdiplus/SrgbImage.h"
#include "platform/picture/DecoderInput.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/JpegSegments.h"
#include "platform/picture/PictureLimits.h"
#include "platform/rtl/FileDescriptor.h"

namespace {

// Bits of args[4]. The header kind sits at bit 8 and up, and PictureRequestOf reads back four bits
// of it (values 0 to 15).
enum Flag : int64_t { kRead = 1, kAnyFormat = 2, kUpright = 4, kSrgb = 8, kKept = 16, kThumbnail = 32 };
// The header kind asked for sits above the flags.
constexpr int kHeaderKindShift = 8;

// What follows a description: an image's bits (1), or the kept bytes and
// the image's bits.
constexpr int64_t kImageAndKept = 3;

// The reader's format names are short ASCII words.
constexpr size_t kMaxFormatName = 16;

// The JPEG reader leaves the format of a file holding no image unset:
// looked at as its bytes, and Format_Invalid unless it names a format.
QImage::Format KnownFormat(QImage::Format said)
{
    // The enum is compared as a plain int, so a value outside the named range, such as one a
    // reader left unset, becomes Format_Invalid and is never passed on as a format.
    int value = 0;
    static_assert(sizeof said == sizeof value);
    std::memcpy(&value, &said, sizeof value);
    return value > QImage::Format_Invalid && value < QImage::NImageFormats ? QImage::Format(value)
                                                                            : QImage::Format_Invalid;
}

}  // namespace

// The header size is read from the raw file first, so a refused picture still reports the header's
// width and height.
TDecodedPicture ReadReceivedPictureHere(const QByteArray& file, const TPictureRequest& request)
{
    TDecodedPicture out;
    HeaderSize(request.headerKind, reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()),
               out.headerWidth, out.headerHeight);
    QByteArray bytes;
    if (request.anyFormat) {
        bytes = BytesForDecoder(file);
        if (bytes.isNull())
            out.refusal = TDecoderInput(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())).Refusal();
    } else {
        bytes = ReceivedPictureForReader(file, &out.refusal);
    }
    // Either preparation may fail without naming a cause; the result then falls back to the
    // general not-a-picture refusal.
    if (bytes.isNull()) {
        if (out.refusal.empty())
            out.refusal = kNotAPictureRefusal;
        return out;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Outlives the reader that may be pointed at it.
    QBuffer thumbnail;
    QImageReader reader(&buffer);
    // An empty format means no installed reader recognised the bytes; that is refused only after
    // the JPEG check below.
    out.format = reader.format();
    // The TIFF reader counts one page only once the pixel format has been
    // asked for, so the count comes first.
    out.imageCount = reader.imageCount();
    out.imageFormat = KnownFormat(reader.imageFormat());
    out.size = reader.size();
    out.transformation = ReceivedPictureTransformation(file);
    // A JPEG cut short would come out with grey rows in place of the lost ones.
    if (out.format == "jpeg" && !JpegReachesItsEnd(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()))) {
        out.refusal = kDamagedPictureRefusal;
        return out;
    }
    if (out.format.isEmpty()) {
        out.refusal = kNotAPictureRefusal;
        return out;
    }
    // The kept-JPEG path returns here even when request.read is false. Its bytes are kept only
    // when the eighth-size image could be made.
    if (request.keptJpegQuality > 0 && out.format == "jpeg" &&
        out.transformation == QImageIOHandler::TransformationNone) {
        if (!(out.image = PlainJpegEighth(bytes, request.keptJpegQuality)).isNull())
            out.kept = bytes;
        return out;
    }
    if (!request.read)
        return out;
    // An embedded thumbnail replaces the reader's device; a reader switched to it gets no scaled
    // size of its own.
    if (request.embeddedThumbnail && request.scaled.isValid()) {
        thumbnail.setData(ReceivedEmbeddedThumbnail(file, out.size, request.scaled));
        if (!thumbnail.data().isNull()) {
            thumbnail.open(QIODevice::ReadOnly);
            reader.setDevice(&thumbnail);
        }
    }
    if (request.scaled.isValid() && !thumbnail.isOpen())
        reader.setScaledSize(request.scaled);
    QImage image;
    // For request.frame 3 on a reader that cannot jump, the loop reads frames 0 to 3 and keeps the
    // fourth, stopping at the first null frame.
    if (request.frame <= 0 || reader.jumpToImage(request.frame)) {
        image = reader.read();
    } else {
        // Readers that cannot jump (GIF) are read frame by frame, which
        // also composes each frame over the ones before it.
        QBuffer again;
        again.setData(bytes);
        again.open(QIODevice::ReadOnly);
        QImageReader sequential(&again, out.format);
        for (int i = 0; i <= request.frame; ++i)
            if ((image = sequential.read()).isNull())
                break;
    }
    // The limit is given in megabytes and the estimate uses 4 bytes per pixel. With 256 MB the
    // limit is 268435456 bytes, so a 10000 x 8000 picture (320000000 bytes) is flagged.
    if (image.isNull()) {
        // Qt's reader refuses pictures above its allocation limit.
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        out.overAllocationLimit =
            out.size.isValid() && limit > 0 && qint64(out.size.width()) * out.size.height() * 4 > limit;
        return out;
    }
    // Colour is converted before the image is turned upright; a negative frame counts as frame 0.
    if (request.srgb)
        ImageToSrgb(image, file, unsigned(std::max(0, request.frame)));
    if (request.upright)
        image = Transformed(std::move(image), out.transformation);
    out.image = std::move(image);
    return out;
}

// args layout: allocation limit in MB, scaled width and height (-1 when unscaled), frame, flags,
// JPEG quality. For example, read, upright and header kind 2 give flags 1 | 4 | 512 = 517.
void PictureRequestArgs(const TPictureRequest& request, int64_t (&args)[6])
{
    args[0] = request.allocationLimitMb > 0 ? request.allocationLimitMb : QImageReader::allocationLimit();
    args[1] = request.scaled.isValid() ? request.scaled.width() : -1;
    args[2] = request.scaled.isValid() ? request.scaled.height() : -1;
    args[3] = request.frame;
    args[4] = (request.read ? kRead : 0) | (request.anyFormat ? kAnyFormat : 0) | (request.upright ? kUpright : 0) |
              (request.srgb ? kSrgb : 0) | (request.keptJpegQuality > 0 ? kKept : 0) |
              (request.embeddedThumbnail ? kThumbnail : 0) | int64_t(request.headerKind) << kHeaderKindShift;
    args[5] = request.keptJpegQuality;
}

// Untrusted integers are clamped: a negative or oversized scale leaves the size unscaled, and the
// frame is kept within 0 to INT_MAX. An unknown header kind keeps the default, and the quality is
// set to 1 to 100 only with the kKept flag. args[0] is not read here.
TPictureRequest PictureRequestOf(const int64_t (&args)[6])
{
    TPictureRequest request;
    if (args[1] >= 0 && args[2] >= 0 && args[1] <= INT_MAX && args[2] <= INT_MAX)
        request.scaled = QSize(int(args[1]), int(args[2]));
    request.frame = int(std::clamp<int64_t>(args[3], 0, INT_MAX));
    request.read = args[4] & kRead;
    request.anyFormat = args[4] & kAnyFormat;
    request.upright = args[4] & kUpright;
    request.srgb = args[4] & kSrgb;
    if (const int64_t kind = args[4] >> kHeaderKindShift & 15; kind <= int64_t(THeaderKind::Last))
        request.headerKind = THeaderKind(kind);
    if (args[4] & kKept)
        request.keptJpegQuality = int(std::clamp<int64_t>(args[5], 1, 100));
    request.embeddedThumbnail = args[4] & kThumbnail;
    return request;
}

// The marker is written after the ten fixed fields: 0 means nothing follows, 1 means image layout,
// and 3 means the layout plus the kept byte count. A colour table is written even when empty.
void DescribeDecodedPicture(const TDecodedPicture& picture, decoder::MetaWriter& meta)
{
    meta.Text(picture.refusal);
    meta.Text(picture.format.left(kMaxFormatName).toStdString());
    meta.Int(picture.size.width());
    meta.Int(picture.size.height());
    meta.Int(picture.imageFormat);
    meta.Int(picture.imageCount);
    meta.Int(int64_t(picture.transformation));
    meta.Int(picture.overAllocationLimit);
    meta.Int(picture.headerWidth);
    meta.Int(picture.headerHeight);
    const QImage& image = picture.image;
    meta.Int(image.isNull() ? 0 : picture.kept.isEmpty() ? 1 : kImageAndKept);
    if (image.isNull())
        return;
    meta.Int(image.format());
    meta.Int(image.width());
    meta.Int(image.height());
    meta.Int(image.bytesPerLine());
    const QList<QRgb> table = image.colorTable();
    meta.Bytes(table.constData(), size_t(table.size()) * sizeof(QRgb));
    if (!picture.kept.isEmpty())
        meta.Int(picture.kept.size());
}

namespace {

// The mapped range, kept so that Unmap can release it when the image that reads from it goes.
struct Mapping {
    const uint8_t* data;
    size_t size;
};

void Unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(const_cast<uint8_t*>(mapping->data), mapping->size);
    delete mapping;
}

}  // namespace

// Returns false on any short, out-of-range or inconsistent field, so the caller can refuse the
// whole result. A description without an image is valid only when no pixel file came with it.
bool DecodedPictureOf(const std::vector<uint8_t>& meta, const std::optional<decoder::SealedFile>& pixels,
                      TDecodedPicture& out)
{
    decoder::MetaReader reader(meta.data(), meta.size());
    std::string format;
    int64_t width = 0, height = 0, imageFormat = 0, count = 0, transformation = 0, overLimit = 0, hasImage = 0;
    int64_t headerWidth = 0, headerHeight = 0;
    if (!reader.Text(out.refusal, 1024) || !reader.Text(format, kMaxFormatName) || !reader.Int(width) ||
        !reader.Int(height) || !reader.Int(imageFormat) || !reader.Int(count) || !reader.Int(transformation) ||
        !reader.Int(overLimit) || !reader.Int(headerWidth) || !reader.Int(headerHeight) || !reader.Int(hasImage))
        return false;
    // A width or height of -1 is allowed because an invalid QSize carries -1. The transformation
    // is limited to Qt's three transformation bits (0 to 7).
    if (width < -1 || height < -1 || width > INT_MAX || height > INT_MAX || imageFormat < 0 ||
        imageFormat >= QImage::NImageFormats || count < 0 || count > INT_MAX || transformation < 0 ||
        transformation > 7 || headerWidth < 0 || headerHeight < 0 || headerWidth > UINT32_MAX ||
        headerHeight > UINT32_MAX)
        return false;
    out.headerWidth = uint32_t(headerWidth);
    out.headerHeight = uint32_t(headerHeight);
    out.format = QByteArray::fromStdString(format);
    out.size = QSize(int(width), int(height));
    out.imageFormat = QImage::Format(imageFormat);
    out.imageCount = int(count);
    out.transformation = QImageIOHandler::Transformations(int(transformation));
    out.overAllocationLimit = overLimit != 0;
    if (hasImage != 1 && hasImage != kImageAndKept)
        return hasImage == 0 && !pixels;
    int64_t pixelFormat = 0, bytesPerLine = 0, keptBytes = 0;
    std::vector<uint8_t> table;
    if (!reader.Int(pixelFormat) || !reader.Int(width) || !reader.Int(height) || !reader.Int(bytesPerLine) ||
        !reader.Bytes(table, 256 * sizeof(QRgb)) || !pixels || table.size() % sizeof(QRgb) != 0 ||
        (hasImage == kImageAndKept && !reader.Int(keptBytes)))
        return false;
    if (hasImage == kImageAndKept && (keptBytes <= 0 || keptBytes > INT_MAX))
        return false;
    // The image's bits lie after the kept bytes, when there are any.
    const uint64_t at = uint64_t(KeptPixelsOffset(keptBytes));
    // The subtraction is made only once at <= Size() has been checked, so it cannot wrap. width *
    // height cannot overflow int64 because both are at most INT_MAX.
    if (pixelFormat <= QImage::Format_Invalid || pixelFormat >= QImage::NImageFormats || width <= 0 || height <= 0 ||
        width > INT_MAX || height > INT_MAX || width * height > kMaxPicturePixels || bytesPerLine <= 0 ||
        bytesPerLine > INT_MAX || at > pixels->Size() || uint64_t(bytesPerLine) * uint64_t(height) > pixels->Size() - at)
        return false;
    // A thumbnail's few kilobytes: read, not mapped, into an image of the
    // same layout.
    if (QImage image = pixels->Size() <= decoder::kReadNotMappedBytes && pixels->SealedWhole()
                           ? QImage(int(width), int(height), QImage::Format(pixelFormat))
                           : QImage();
        !image.isNull() && image.bytesPerLine() == bytesPerLine) {
        // This path runs only when a fresh image has the decoder's row stride; any other layout
        // falls through to mapping. The kept bytes always start at offset 0.
        if (!pixels->ReadAt(image.bits(), size_t(bytesPerLine) * size_t(height), at))
            return false;
        if (!table.empty()) {
            QList<QRgb> colours(qsizetype(table.size() / sizeof(QRgb)));
            std::memcpy(colours.data(), table.data(), table.size());
            image.setColorTable(colours);
        }
        if (keptBytes > 0) {
            out.kept = QByteArray(qsizetype(keptBytes), Qt::Uninitialized);
            if (!pixels->ReadAt(reinterpret_cast<uint8_t*>(out.kept.data()), size_t(keptBytes), 0))
                return false;
        }
        out.image = std::move(image);
        return true;
    }
    // Larger pixel data is mapped rather than copied, and the image reads it in place.
    std::optional<decoder::SharedBytes> mapped = pixels->Map();
    if (!mapped)
        return false;
    auto* mapping = new Mapping{mapped->Data(), mapped->Size()};
    // From here the range is undone only by Unmap: either when the image's last copy goes, or
    // below when the image cannot be made.
    mapped->Release();
    // The image reads the decoder's pixels where they lie; the mapping goes
    // with the image's last copy.
    QImage image(mapping->data + at, int(width), int(height), qsizetype(bytesPerLine), QImage::Format(pixelFormat),
                 Unmap, mapping);
    // A null image never took the mapping, so it is unmapped here.
    if (image.isNull()) {
        Unmap(mapping);
        return false;
    }
    if (!table.empty()) {
        QList<QRgb> colours(qsizetype(table.size() / sizeof(QRgb)));
        std::memcpy(colours.data(), table.data(), table.size());
        image.setColorTable(colours);
    }
    // QByteArray copies these bytes, so the kept data does not depend on the mapping.
    if (keptBytes > 0)
        out.kept = QByteArray(reinterpret_cast<const char*>(mapping->data), qsizetype(keptBytes));
    out.image = std::move(image);
    return true;
}

namespace {

// The result is reset when the description is malformed, so no half-read fields reach the caller;
// only the decoder-gave-up refusal remains.
TDecodedPicture ThroughDecoder(const decoder::PictureBytes& bytes, const TPictureRequest& request, uint64_t bytesName)
{
    int64_t args[6];
    PictureRequestArgs(request, args);
    decoder::Result result = decoder::Run(decoder::Op::QtRead, args, bytes, bytesName);
    TDecodedPicture out;
    if (result.kind != decoder::Result::Done) {
        out.refusal = result.refusal;
        return out;
    }
    if (!DecodedPictureOf(result.meta, result.pixels, out)) {
        out = TDecodedPicture();
        out.refusal = decoder::kDecoderGaveUpRefusal;
    }
    return out;
}

}  // namespace

TDecodedPicture ReadReceivedPicture(const QByteArray& file, const TPictureRequest& request, uint64_t bytesName)
{
    if (decoder::DecodedHere())
        return ReadReceivedPictureHere(file, request);
    return ThroughDecoder({reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())}, request,
                          bytesName);
}

// Out of process, the descriptor is handed to the decoder with no bytes in memory. In process, the
// whole file is read from offset 0, and a failed read counts as a damaged picture.
TDecodedPicture ReadReceivedPictureFile(int file, size_t size, const TPictureRequest& request, uint64_t bytesName)
{
    if (!decoder::DecodedHere())
        return ThroughDecoder({nullptr, size, file}, request, bytesName);
    // The caller bounded the size as it bounds a picture's bytes.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!FdReadAllAt(file, bytes.data(), int64_t(size), 0)) {
        TDecodedPicture out;
        out.refusal = kDamagedPictureRefusal;
        return out;
    }
    return ReadReceivedPictureHere(bytes, request);
}
