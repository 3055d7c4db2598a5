/*
 * Each constructor reads the header once through Read and keeps it in header_, and ReadShown later
 * decodes with the same bytesName_. Read takes the descriptor path while fd_ is open, else the
 * byte path.
 */
#include "controls/ReceivedPictureReader.h"

#include <unistd.h>

#include "platform/picture/DecoderPool.h"
#include "platform/picture/PictureLimits.h"
#include "platform/rtl/FileDescriptor.h"

namespace {

// A request with read false asks only for the header facts of the given kind.
TPictureRequest HeaderRequest(THeaderKind headerKind)
{
    TPictureRequest request;
    request.read = false;
    request.headerKind = headerKind;
    return request;
}

}  // namespace

TReceivedPictureReader::TReceivedPictureReader(const QByteArray& file, THeaderKind headerKind)
    : file_(file), bytesName_(decoder::NewBytesName())
{
    header_ = Read(HeaderRequest(headerKind));
}

TReceivedPictureReader::TReceivedPictureReader(int file, int64_t size, THeaderKind headerKind)
    : fd_(file), fdSize_(size_t(size)), bytesName_(decoder::NewBytesName())
{
    // When decoding happens in this process, the file is read whole into file_ and closed, so fd_
    // becomes -1 and Read uses the bytes; a failed read sets the refusal and skips the header.
    if (decoder::DecodedHere()) {
        // Read once, for the header and the read that follows it.
        file_ = QByteArray(qsizetype(size), Qt::Uninitialized);
        const bool read = FdReadAllAt(fd_, file_.data(), size, 0);
        ::close(fd_);
        fd_ = -1;
        if (!read) {
            header_.refusal = kDamagedPictureRefusal;
            return;
        }
    }
    header_ = Read(HeaderRequest(headerKind));
}

TReceivedPictureReader::~TReceivedPictureReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TDecodedPicture TReceivedPictureReader::Read(const TPictureRequest& request) const
{
    return fd_ >= 0 ? ReadReceivedPictureFile(fd_, fdSize_, request, bytesName_)
                    : ReadReceivedPicture(file_, request, bytesName_);
}

QImage TReceivedPictureReader::ReadShown(const QSize& scaled, bool embeddedThumbnail) const
{
    // A refused picture gives a null image without asking a decoder.
    if (!header_.refusal.empty())
        return QImage();
    TPictureRequest request;
    request.scaled = scaled;
    // An embedded thumbnail is asked for only with a valid target size.
    request.embeddedThumbnail = embeddedThumbnail && scaled.isValid();
    request.upright = true;
    request.srgb = true;
    return Read(request).image;
}
