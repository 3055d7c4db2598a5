#pragma once
// The program's side of the channel to a picture decoder, fed whatever a
// broken or hostile decoder might send: no answer, the socket closed at
// any point (a crash), garbage, a description that does not fit its
// pixels, and shared memory that is missing, short, unsealed, oversized or
// not shared memory at all. Shared by the fuzz target and the test that
// replays the inputs it once failed on. Nothing may crash, hang or read
// outside what was mapped; whatever is not a decoder's proper answer ends
// as a picture named, never as a picture.
//
// Rows in a file that goes round (sealed only against shrinking and
// growing) are taken for plain rows alone, and a decoder that changes them
// later changes pixels, nothing else; the files the program lets go of
// are kept as spares within their bounds.
//
// Input: [mode][memory kind][memory size, 3 bytes][message...]
//   mode % 3: 0 the decoder dies without a word, 1 it says nothing in
//             time, 2 it sends the message
//   memory kind % 8: the files the program handed over with the request
//             and what the decoder did with them: 0 none, 1 a pixel file
//             it filled, 2 the same still mapped writable by the decoder
//             as the program reads the answer, 3 a pixel file and a pipe
//             sent back with the answer, 4 a pixel file and a spare, both
//             filled, 5 a pixel file the decoder shrank, 6 a spare the
//             decoder changes while the program reads it, 7 a spare the
//             program kept (of whatever size), or a fresh one when there
//             is none
// The files are the memory size long, filled with the input repeated;
// the message's head says where the pixels are, as a decoder's does.
#include <FreeImage.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "FreeImage/DecodedBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/pdf/PdfImage.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"

namespace channel_harness {

inline int Memfd(const uint8_t* data, size_t size, size_t length, int seals)
{
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, off_t(length)) != 0)
        std::abort();
    std::vector<uint8_t> filled(length);
    for (size_t at = 0; size > 0 && at < length; at += size)
        std::memcpy(filled.data() + at, data, std::min(size, length - at));
    if (length > 0 && ::pwrite(fd, filled.data(), length, 0) != ssize_t(length))
        std::abort();
    if (seals)
        ::fcntl(fd, F_ADD_SEALS, seals);
    return fd;
}

}  // namespace channel_harness

inline void RunDecoderChannelHarness(const uint8_t* data, size_t size)
{
    using namespace channel_harness;
    if (size < 5)
        return;
    const int mode = data[0] % 3;
    const int kind = data[1] % 8;
    // Up to 4 MiB: a description may ask for far more than that.
    const size_t length = (size_t(data[2]) | size_t(data[3]) << 8 | size_t(data[4]) << 16) & 0x3FFFFF;
    const uint8_t* message = data + 5;
    const size_t messageSize = std::min(size - 5, sizeof(decoder::ReplyHead) + decoder::kMaxMetaBytes);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    // The decoder's own descriptor of a file it changes later.
    struct Closer {
        int fd = -1;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } changedFile;
    int& changed = changedFile.fd;
    // The program's files: for the reply's pixels, and a spare.
    struct Files {
        int pixels = -1, spare = -1;
        ~Files()
        {
            for (const int fd : {pixels, spare})
                if (fd >= 0)
                    ::close(fd);
        }
    } files;
    void* mapped = MAP_FAILED;
    if (mode == 2) {
        if (kind >= 1 && kind <= 5)
            files.pixels = Memfd(data, size, std::max<size_t>(length, 1), F_SEAL_GROW);
        if (kind == 5 && ::ftruncate(files.pixels, off_t(length / 2)) != 0)
            std::abort();
        if (kind == 4 || kind == 6 || (kind == 7 && (files.spare = decoder::testing::TakeSpare()) < 0))
            files.spare = Memfd(data, size, std::max<size_t>(length, 1), decoder::kSealedForReuse);
        if (kind == 6)
            changed = ::fcntl(files.spare, F_DUPFD_CLOEXEC, 0);
        if (kind == 2)
            mapped = ::mmap(nullptr, std::max<size_t>(length, 1), PROT_READ | PROT_WRITE, MAP_SHARED, files.pixels, 0);
        int fds[1] = {-1};
        if (kind == 3) {
            int pipe[2];
            if (::pipe2(pipe, O_CLOEXEC) != 0)
                std::abort();
            fds[0] = pipe[0];
            ::close(pipe[1]);
        }
        // An empty message cannot be told from a closed socket: both are a
        // decoder that went away.
        if (messageSize > 0)
            decoder::Send(pair[1], message, messageSize, nullptr, 0, fds, 1);
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    if (mode != 1)
        ::close(pair[1]);
    std::optional<decoder::Result> answer =
        decoder::ReceiveAnswer(pair[0], mode == 1 ? 0 : 1, files.pixels, files.spare);
    ::close(pair[0]);
    if (mode == 1)
        ::close(pair[1]);
    if (mapped != MAP_FAILED) {
        // A file the decoder still maps writable is no file the program
        // takes as sealed whole.
        if (answer && answer->pixels && answer->pixels->SealedWhole())
            std::abort();
        ::munmap(mapped, std::max<size_t>(length, 1));
    }
    if (!answer)
        return;  // the program ends the decoder and names the picture
    if (answer->kind == decoder::Result::Refused) {
        if (answer->refusal.empty())
            std::abort();
        return;
    }
    if (answer->kind != decoder::Result::Done)
        std::abort();

    // Each reading of the answer either makes a whole picture or says no.
    // The picture's rows are the memory sent, mapped: every row is read,
    // and one is written, which must stay the picture's own.
    if (FIBITMAP* dib = BitmapFromDecoder(answer->meta, answer->pixels)) {
        const bool whole = answer->pixels->SealedWhole();
        if (!whole && (FreeImage_GetImageType(dib) != FIT_BITMAP ||
                       (FreeImage_GetBPP(dib) != 24 && FreeImage_GetBPP(dib) != 8) ||
                       FreeImage_IsTransparent(dib)))
            std::abort();  // rows that may change, taken for more than pixels
        if (changed >= 0) {
            // Every byte of the rows, changed under the program's mapping.
            const std::vector<uint8_t> other(std::min<size_t>(length, 1 << 20), 0xA5);
            [[maybe_unused]] const ssize_t put = ::pwrite(changed, other.data(), other.size(), 0);
        }
        if (FIBITMAP* wide = FreeImage_ConvertTo32Bits(dib))
            UnloadBitmap(wide);
        std::memset(FreeImage_GetScanLine(dib, 0), 0x5A, FreeImage_GetLine(dib));
        UnloadBitmap(dib);
        if (decoder::testing::Spares() > decoder::testing::MostSpares())
            std::abort();
    }
    bool read = false;
    TFreeBitmap::Header header;
    HeaderFromDecoder(answer->meta, read, header);
    TDecodedPicture picture;
    if (DecodedPictureOf(answer->meta, answer->pixels, picture) && !picture.image.isNull()) {
        const QImage whole = picture.image.convertToFormat(QImage::Format_ARGB32);
        if (whole.size() != picture.image.size())
            std::abort();
    }
    // The PDF's reading of an answer to keep a JPEG as it is: a surface
    // whose pixels and bytes fit the picture, or none.
    TDecodedPicture kept;
    if (DecodedPictureOf(answer->meta, answer->pixels, kept)) {
        const QSize stored = kept.size;
        const int64_t keptBytes = kept.kept.size();
        if (cairo_surface_t* surface = SurfaceKeepingJpeg(std::move(kept), stored, int64_t(size))) {
            const unsigned char* jpeg = nullptr;
            unsigned long jpegBytes = 0;
            cairo_surface_get_mime_data(surface, CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegBytes);
            if (cairo_image_surface_get_width(surface) != (stored.width() + 7) / 8 ||
                cairo_image_surface_get_height(surface) != (stored.height() + 7) / 8 || !jpeg ||
                int64_t(jpegBytes) != keptBytes || keptBytes > int64_t(size))
                std::abort();
            cairo_surface_destroy(surface);
        }
    }
}
