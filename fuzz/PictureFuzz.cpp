// libFuzzer entry: a received picture's whole way in (PictureHarness.h),
// and the decoder process's requests as it serves them, called here in
// this process so that the fuzzer sees what they do.
#include <fcntl.h>
#include <unistd.h>

#include "FreeImage/DecodedBitmap.h"
#include "FreeImage/MappedBitmap.h"
#include "fuzz/PictureHarness.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/decoder/DecoderService.h"

// The MNG library loses its row buffers when it gives up on a damaged
// file. Only a decoder process reads MNG files (a template's pictures);
// its memory limit bounds what it loses, and what it lost goes with it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmng.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    decoder::DecodeHere();
    // As the decoder process does: a JPEG's rows go into the memory file
    // its reply sends.
    DecodeIntoMemoryFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunPictureHarness(data, size);
    // What the program asks of a decoder: an artwork as it is added (a JPEG
    // shrinking as it decodes), a header, a thumbnail upright and in sRGB,
    // a template's picture at its second frame, a page picture the PDF
    // would keep as its own JPEG, and the strip's header size of one kind.
    decoder::RequestHead request;
    request.size = size;
    for (const int64_t flags : {int64_t{0}, int64_t{64} << 16}) {
        request.op = decoder::Op::FreeImageLoad;
        request.args[0] = flags;
        // The file the program hands over for the rows, as the decoder's
        // loop is given it.
        const int file = decoder::PixelFile(uint64_t{512} << 20);
        DecodeNextInto(::fcntl(file, F_DUPFD_CLOEXEC, 0), -1);
        const TDecoderReply reply = ServeDecoderRequest(request, data, size, false);
        DecodeNextInto(-1, -1);
        // Rows sent in their memory file are taken as the program takes them.
        if (reply.where != 0) {
            std::optional<decoder::SealedFile> pixels = decoder::TakeReplyFile(
                file, reply.pixelBytes, true, (reply.where & decoder::kPixelsStayWritable) != 0);
            FIBITMAP* dib = BitmapFromDecoder(reply.meta, pixels);
            if (!dib)
                std::abort();
            UnloadBitmap(dib);
        }
        ::close(file);
    }
    request.op = decoder::Op::FreeImageHeader;
    ServeDecoderRequest(request, data, size, false);
    request.op = decoder::Op::QtRead;
    TPictureRequest thumbnail;
    thumbnail.scaled = QSize(160, 120);
    thumbnail.upright = thumbnail.srgb = true;
    PictureRequestArgs(thumbnail, request.args);
    ServeDecoderRequest(request, data, size, false);
    TPictureRequest frame;
    frame.anyFormat = true;
    frame.frame = 1;
    PictureRequestArgs(frame, request.args);
    ServeDecoderRequest(request, data, size, false);
    TPictureRequest keep;
    keep.read = false;
    keep.keptJpegQuality = 80;
    keep.headerKind = THeaderKind(1 + (size > 0 ? data[size - 1] : 0) % int(THeaderKind::Last));
    PictureRequestArgs(keep, request.args);
    ServeDecoderRequest(request, data, size, false);
    return 0;
}
