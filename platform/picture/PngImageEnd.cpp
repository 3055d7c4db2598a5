/*
 * Follows a PNG's zlib stream only as far as its filtered rows. The constructor counts those bytes
 * from IHDR and starts an inflater. Feed takes each IDAT's data in order and records the spans it
 * used. RowsAlone inflates those spans again up to that count and deflates them into a stream that
 * ends there. The spans point into the caller's bytes, which must outlive the call to RowsAlone.
 */
#include "platform/picture/PngImageEnd.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/picture/PictureLimits.h"

namespace {

// Bits of one pixel for a header's colour type and depth; 0 for a colour
// type PNG does not have.
unsigned PixelBits(const TPngChunk& header)
{
    unsigned channels = 0;
    switch (header.data[9]) {
    // Types 0 and 3 have one sample a pixel, 2 has three, 4 two and 6 four; the bits are the
    // samples times the depth, so 16-bit type 6 gives 64.
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
    }
    return channels * header.data[8];
}

// The bytes of a picture's filtered rows, each with its filter byte, over
// the seven passes when it is interlaced; a double, since the header may
// name 2^31 x 2^31 pixels of 64 bits.
double RawImageBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel, bool interlaced)
{
    const auto rows = [bitsPerPixel](double columns, double count) {
        // Each row costs its filter byte plus its bits rounded up to whole bytes: 10 pixels of 24
        // bits give 31 bytes a row. A pass whose start lies outside the picture gets columns of 0
        // or less and adds nothing.
        return columns > 0 && count > 0 ? count * (1 + std::ceil(columns * bitsPerPixel / 8)) : 0.0;
    };
    if (!interlaced)
        return rows(width, height);
    struct Pass {
        unsigned x, y, dx, dy;
    };
    double total = 0;
    // The seven interlace passes, each as start column, start row and their steps; a 1 x 1 picture
    // has pixels only in the first.
    for (const Pass p : {Pass{0, 0, 8, 8}, Pass{4, 0, 8, 8}, Pass{0, 4, 4, 8}, Pass{2, 0, 4, 4}, Pass{0, 2, 2, 4},
                         Pass{1, 0, 2, 2}, Pass{0, 1, 1, 2}})
        total += rows(std::ceil((double(width) - p.x) / p.dx), std::ceil((double(height) - p.y) / p.dy));
    return total;
}

}  // namespace

bool TPngImageEnd::Follows(const TPngChunk& header)
{
    return header.Is("IHDR") && header.size >= 13 && PixelBits(header) > 0;
}

TPngImageEnd::TPngImageEnd(const TPngChunk& header)
{
    const uint32_t width = BigEndian32(header.data), height = BigEndian32(header.data + 4);
    // The product is taken in doubles so it cannot wrap; past the limit rows_ stays 0, and Feed
    // then uses none of the data.
    if (double(width) * double(height) <= double(kMaxPicturePixels))
        rows_ = uint64_t(RawImageBytes(width, height, PixelBits(header), header.data[12] == 1));
    ready_ = inflateInit(&stream_) == Z_OK;
    // Without an inflater, Feed returns every byte, as it does for damaged data.
    ended_ = !ready_;
}

TPngImageEnd::~TPngImageEnd()
{
    if (ready_)
        inflateEnd(&stream_);
}

size_t TPngImageEnd::Feed(const uint8_t* data, size_t size)
{
    if (ended_)
        return size;
    if (rows_ == 0) {
        ended_ = true;
        return 0;
    }
    if (size > 0)
        fed_.push_back({data, size});
    // The rows themselves are not wanted, only where they end; one byte
    // more tells that the stream goes on.
    uint8_t sink[16384];
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = uInt(size);  // a chunk's length has 32 bits
    while (stream_.avail_in > 0) {
        stream_.next_out = sink;
        // At most one byte past the rows is asked for, so made_ tops out at rows_ + 1 and a stream
        // that runs on shows without inflating what follows.
        stream_.avail_out = uInt(std::min<uint64_t>(sizeof sink, rows_ + 1 - made_));
        const int status = inflate(&stream_, Z_NO_FLUSH);
        made_ += uInt(stream_.next_out - sink);
        const size_t used = size - stream_.avail_in;
        if (status == Z_STREAM_END) {
            ended_ = true;
            return used;
        }
        if (made_ > rows_) {
            ended_ = ranOn_ = true;
            // The last span is cut to the count Feed returns.
            fed_.back().size = used;
            return used;
        }
        if (status != Z_OK) {
            ended_ = true;
            // The whole chunk counts as used, so the decoder reaches the damage itself.
            return size;
        }
    }
    return size;
}

std::vector<uint8_t> TPngImageEnd::RowsAlone() const
{
    z_stream in{}, out{};
    if (inflateInit(&in) != Z_OK)
        throw std::bad_alloc();
    if (deflateInit(&out, 1) != Z_OK) {
        inflateEnd(&in);
        throw std::bad_alloc();
    }
    std::vector<uint8_t> stream;
    uint8_t rows[65536];
    const auto deflateAll = [&](int flush) {
        do {
            const size_t at = stream.size();
            stream.resize(at + 65536);
            out.next_out = stream.data() + at;
            out.avail_out = 65536;
            deflate(&out, flush);
            stream.resize(stream.size() - out.avail_out);
        } while (out.avail_out == 0);
    };
    uint64_t made = 0;
    for (const Span& span : fed_) {
        in.next_in = const_cast<Bytef*>(span.data);
        in.avail_in = uInt(span.size);
        // Inflating stops at exactly rows_ bytes, which leaves out the extra byte that Feed saw.
        while (in.avail_in > 0 && made < rows_) {
            in.next_out = rows;
            in.avail_out = uInt(std::min<uint64_t>(sizeof rows, rows_ - made));
            const int status = inflate(&in, Z_NO_FLUSH);
            const uInt produced = uInt(in.next_out - rows);
            made += produced;
            out.next_in = rows;
            out.avail_in = produced;
            deflateAll(Z_NO_FLUSH);
            if (status != Z_OK)
                break;
        }
    }
    // Z_FINISH writes the end and checksum that the cut stream lacks.
    deflateAll(Z_FINISH);
    inflateEnd(&in);
    deflateEnd(&out);
    return stream;
}
