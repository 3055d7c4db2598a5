/*
 * Reads and writes PNG chunk framing: a big-endian length, four type bytes, the data, then a CRC
 * that covers type and data but not the length.
 */
#include "platform/picture/PngChunks.h"

#include <zlib.h>

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void AppendPngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    PutBigEndian32(out, uint32_t(size));
    const size_t body = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    PutBigEndian32(out, uint32_t(crc32(0, out.data() + body, uInt(out.size() - body))));
}

TPngWalk WalkPngChunks(const uint8_t* data, size_t size, const std::function<bool(const TPngChunk&)>& visit)
{
    if (!data || size < 8 || std::memcmp(data, kPngSignature, 8) != 0)
        return TPngWalk::Broken;
    // A chunk's length, type and CRC take twelve bytes, so those must all fit before any of the
    // chunk is read.
    for (size_t at = 8; at + 12 <= size;) {
        TPngChunk chunk;
        chunk.size = BigEndian32(data + at);
        // The length is compared with what remains after those twelve bytes, so no sum can wrap.
        if (chunk.size > size - at - 12)
            return TPngWalk::Broken;
        chunk.whole = data + at;
        chunk.data = data + at + 8;
        if (!visit(chunk))
            return TPngWalk::Stopped;
        // Checked after the visit, so IEND itself is visited and nothing after it is.
        if (chunk.Is("IEND"))
            return TPngWalk::ReachedEnd;
        at += chunk.WholeSize();
    }
    return TPngWalk::Broken;
}
