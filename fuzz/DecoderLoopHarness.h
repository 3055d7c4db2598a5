#pragma once
// The decoder's request loop (ServeDecoderRequests) as the decoder process
// runs it, on one end of a socket pair, with this thread as the program on
// the other: requests as the program sends them and as it never would
// (descriptors missing or out of place, a bad magic, bytes asked for
// again that the decoder no longer has), each answered or ending the
// loop; every answer read as the program reads it. Shared by the fuzz
// target and the test that replays the inputs it once failed on. Nothing
// may crash, hang, leak a descriptor or answer with pixels the program
// would take for more than the request's files hold.
//
// Input: up to four requests, each
//   [op][shape][size, 2 bytes little-endian][bytes...]
//   op % 6: 0 an artwork as it is added, 1 the same shrinking as it
//           decodes, 2 the picture library's header, 3 a thumbnail upright
//           in sRGB, 4 a template's picture at its second frame, 5 a page
//           picture kept as its own JPEG
//   shape bits: 1 no bytes (for those of the last request again), 2 the
//           bytes in a regular file rather than a memory file, 4 a spare
//           handed back with it, 8 the descriptor bits of the request
//           wrong, 16 a bad magic, 32 a size that does not fit its bytes,
//           64 no pixel file
#include <FreeImage.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FreeImage/DecodedBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/decoder/DecoderLoop.h"
#include "platform/rtl/FileDescriptor.h"

namespace loop_harness {

// A reply's file as the fuzzer's memory bound allows: larger pictures
// come back refused, as they would past a decoder's own file.
constexpr uint64_t kPixelFileBytes = uint64_t{256} << 20;
constexpr uint64_t kSpareBytes = uint64_t{4} << 20;

inline int BytesFile(const uint8_t* data, size_t size, bool regular)
{
    const int fd = ::memfd_create(regular ? "picture.jpg" : "velmora-request", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || (size > 0 && !FdWriteAllAt(fd, data, int64_t(size), 0)))
        std::abort();
    if (!regular)
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    return fd;
}

inline void SetRequest(decoder::RequestHead& request, int op)
{
    TPictureRequest picture;
    switch (op) {
    case 0:
    case 1:
        request.op = decoder::Op::FreeImageLoad;
        request.args[0] = op == 1 ? int64_t{64} << 16 : 0;
        return;
    case 2:
        request.op = decoder::Op::FreeImageHeader;
        return;
    case 3:
        picture.scaled = QSize(160, 120);
        picture.upright = picture.srgb = true;
        break;
    case 4:
        picture.anyFormat = true;
        picture.frame = 1;
        break;
    default:
        picture.read = false;
        picture.keptJpegQuality = 80;
        break;
    }
    request.op = decoder::Op::QtRead;
    PictureRequestArgs(picture, request.args);
}

// Reads an answer's pixels as the program would, touching every row.
inline void TakeAnswer(decoder::Result& answer, decoder::Op op)
{
    if (answer.kind == decoder::Result::Refused && answer.refusal.empty())
        std::abort();
    if (answer.kind != decoder::Result::Done)
        return;
    if (op == decoder::Op::FreeImageLoad) {
        if (FIBITMAP* dib = BitmapFromDecoder(answer.meta, answer.pixels)) {
            if (FIBITMAP* wide = FreeImage_ConvertTo32Bits(dib))
                UnloadBitmap(wide);
            UnloadBitmap(dib);
        }
        return;
    }
    TDecodedPicture picture;
    if (DecodedPictureOf(answer.meta, answer.pixels, picture) && !picture.image.isNull() &&
        picture.image.convertToFormat(QImage::Format_ARGB32).size() != picture.image.size())
        std::abort();
}

}  // namespace loop_harness

inline void RunDecoderLoopHarness(const uint8_t* data, size_t size)
{
    using namespace loop_harness;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    int result = -1;
    std::thread decoderSide([&] {
        TDecoderLoop loop;
        loop.idleMilliseconds = 0;
        result = ServeDecoderRequests(pair[1], loop);
        // As the decoder's end does when it exits: the program sees it go.
        ::shutdown(pair[1], SHUT_RDWR);
    });
    size_t at = 0;
    for (int count = 0; count < 4 && size - at >= 4; ++count) {
        const int op = data[at] % 6, shape = data[at + 1];
        const size_t length = std::min<size_t>(size_t(data[at + 2]) | size_t(data[at + 3]) << 8, size - at - 4);
        const uint8_t* bytes = data + at + 4;
        at += 4 + length;
        decoder::RequestHead request;
        SetRequest(request, op);
        request.size = (shape & 32) ? length + 7 : length;
        if (shape & 16)
            request.magic ^= 1;
        int files[decoder::kRequestFiles] = {-1, -1, -1};
        if (!(shape & 1) && length > 0) {
            files[decoder::kRequestBytes] = BytesFile(bytes, length, shape & 2);
            request.fromFile = (shape & 2) != 0;
        }
        if (!(shape & 64))
            files[decoder::kRequestPixels] = decoder::PixelFile(kPixelFileBytes);
        if (shape & 4)
            files[decoder::kRequestSpare] = decoder::PixelFile(kSpareBytes);
        if (files[decoder::kRequestSpare] >= 0)
            ::fcntl(files[decoder::kRequestSpare], F_ADD_SEALS, F_SEAL_SHRINK);
        for (int i = 0; i < decoder::kRequestFiles; ++i)
            request.files |= files[i] >= 0 ? 1u << i : 0u;
        if (shape & 8)
            request.files ^= 1u << (data[at - length - 1] % 4);  // the length's high byte
        const bool sent = decoder::Send(pair[0], &request, sizeof request, nullptr, 0, files, decoder::kRequestFiles);
        std::optional<decoder::Result> answer;
        if (sent)
            answer = decoder::ReceiveAnswer(pair[0], 30, files[decoder::kRequestPixels], files[decoder::kRequestSpare]);
        for (const int fd : files)
            if (fd >= 0)
                ::close(fd);
        if (!answer)
            break;  // the loop ended, as a decoder does on what no program sends
        TakeAnswer(*answer, request.op);
    }
    ::shutdown(pair[0], SHUT_RDWR);
    decoderSide.join();
    ::close(pair[0]);
    ::close(pair[1]);
    if (result != 0 && result != 1)
        std::abort();
    // Every file the requests brought is closed once the loop is done.
    DecodeNextInto(-1, -1);
}
