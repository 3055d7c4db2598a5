#include "platform/picture/PngImageEnd.h"

#include <cmath>

namespace {

// The bytes of a picture's filtered rows, each with its filter byte, over
// the seven passes when it is interlaced; a double, since the header may
// name 2^31 x 2^31 pixels of 64 bits.
double RawImageBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel, bool interlaced)
{
    const auto rows = [bitsPerPixel](double columns, double count) {
        return columns > 0 && count > 0 ? count * (1 + std::ceil(columns * bitsPerPixel / 8)) : 0.0;
    };
    if (!interlaced)
        return rows(width, height);
    struct Pass {
        unsigned x, y, dx, dy;
    };
    double total = 0;
    for (const Pass p : {Pass{0, 0, 8, 8}, Pass{4, 0, 8, 8}, Pass{0, 4, 4, 8}, Pass{2, 0, 4, 4}, Pass{0, 2, 2, 4},
                         Pass{1, 0, 2, 2}, Pass{0, 1, 1, 2}})
        total += rows(std::ceil((double(width) - p.x) / p.dx), std::ceil((double(height) - p.y) / p.dy));
    return total;
}

}  // namespace

bool TPngImageEnd::WorthFollowing(const TPngChunk& header, size_t fileSize)
{
    if (!header.Is("IHDR") || header.size < 13)
        return false;
    const uint8_t depth = header.data[8];
    unsigned channels = 0;
    switch (header.data[9]) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
    }
    const double raw =
        RawImageBytes(BigEndian32(header.data), BigEndian32(header.data + 4), channels * depth, header.data[12] == 1);
    return double(fileSize) > raw + raw / 8 + double(kMetadataRoom);
}

TPngImageEnd::TPngImageEnd()
{
    ready_ = inflateInit(&stream_) == Z_OK;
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
    // The rows themselves are not wanted, only where their stream ends.
    uint8_t sink[16384];
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = uInt(size);  // a chunk's length has 32 bits
    while (stream_.avail_in > 0) {
        stream_.next_out = sink;
        stream_.avail_out = sizeof sink;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ended_ = true;
            return size - stream_.avail_in;
        }
        if (status != Z_OK) {
            ended_ = true;
            return size;
        }
    }
    return size;
}
