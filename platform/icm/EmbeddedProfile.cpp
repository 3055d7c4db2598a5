/*
 * Finds the ICC profile a picture file carries from its leading bytes and reads it out of its
 * container. JPEG segments are joined by their numbers, a PNG chunk is inflated with bounded
 * output, a TIFF tag is read from the requested directory and a BMP profile is copied from its V5
 * header. Each reader returns empty for anything it cannot use.
 */
#include "platform/icm/EmbeddedProfile.h"

#include "platform/picture/JpegSegments.h"
#include "platform/picture/PngChunks.h"
#include "platform/picture/TiffDirectories.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

std::vector<uint8_t> FromJpeg(const uint8_t* data, size_t size)
{
    static constexpr char kTag[] = "ICC_PROFILE";  // with its NUL: 12 bytes
    constexpr size_t kTagSize = sizeof kTag;
    // Segment number -> its part; every segment names the same count.
    std::map<unsigned, std::pair<const uint8_t*, size_t>> parts;
    unsigned count = 0;
    bool consistent = true;
    WalkJpegSegments(data, size, [&](uint8_t marker, const uint8_t* payload, size_t payloadSize) {
        // Profiles come before the image data.
        if (marker == 0xDA)
            return false;
        if (marker != 0xE2 || payloadSize <= kTagSize + 2 || std::memcmp(payload, kTag, kTagSize) != 0)
            return true;
        // Each segment carries its number, counted from 1, and the total after the tag. A number
        // seen twice, a total that changes or a number past the total makes the whole profile
        // unusable.
        const unsigned number = payload[kTagSize];
        const unsigned total = payload[kTagSize + 1];
        if (number == 0 || total == 0 || number > total || (count && total != count) || parts.count(number)) {
            consistent = false;
            return false;
        }
        count = total;
        parts[number] = {payload + kTagSize + 2, payloadSize - kTagSize - 2};
        return true;
    });
    // A size test catches a missing segment: with a total of 3 and only segments 1 and 3 found,
    // nothing is returned. The map walks numbers upward, so segments stored as 2 then 1 join as 1
    // then 2.
    if (!consistent || count == 0 || parts.size() != count)
        return {};
    std::vector<uint8_t> profile;
    for (const auto& [number, part] : parts)
        profile.insert(profile.end(), part.first, part.first + part.second);
    return profile;
}

// Inflates a zlib stream, giving up once it would pass the bound: a few
// bytes of deflate data can expand a thousandfold.
std::vector<uint8_t> Inflated(const uint8_t* data, size_t size)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    std::vector<uint8_t> out;
    stream.next_in = const_cast<Bytef*>(data);
    // zlib's input count is 32 bits wide, so at most UINT32_MAX bytes are offered.
    stream.avail_in = uInt(std::min<size_t>(size, UINT32_MAX));
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= kMaxEmbeddedProfileBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        const size_t done = out.size();
        // The buffer grows from 64 KiB by doubling (65536, 131072, ...), capped at
        // kMaxEmbeddedProfileBytes. Once it is full at the cap and the stream has not ended, the
        // check above gives up.
        out.resize(std::min(kMaxEmbeddedProfileBytes, std::max<size_t>(done * 2, 65536)));
        stream.next_out = out.data() + done;
        stream.avail_out = uInt(out.size() - done);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in > 0)
            status = Z_OK;  // only the output was full
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return {};
    return out;
}

std::vector<uint8_t> FromPng(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> profile;
    WalkPngChunks(data, size, [&profile](const TPngChunk& chunk) {
        // The profile must come before the image data.
        if (chunk.Is("IDAT") || chunk.Is("IEND"))
            return false;
        if (!chunk.Is("iCCP"))
            return true;
        // Name (1..79 bytes), NUL, compression method 0, zlib data.
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(chunk.data, 0, std::min<size_t>(chunk.size, 80)));
        // The name must not be empty and the compression byte after the NUL must be 0. memchr
        // searches only the first 80 bytes: the longest name plus its NUL.
        if (nul && nul != chunk.data && size_t(nul - chunk.data) + 2 <= chunk.size && nul[1] == 0) {
            const size_t skip = size_t(nul - chunk.data) + 2;
            profile = Inflated(chunk.data + skip, chunk.size - skip);
        }
        // Only the first iCCP chunk counts, even when it is malformed.
        return false;
    });
    return profile;
}

std::vector<uint8_t> FromTiff(const uint8_t* data, size_t size, unsigned page)
{
    const TTiffDirectories tiff(data, size);
    std::vector<uint8_t> profile;
    tiff.Walk([&](const TTiffDirectories::Directory& directory) {
        // Directories before `page` are passed over. The walk stops at the first directory at or
        // past it, with nothing read from one that is not whole.
        if (directory.index < page)
            return true;
        if (!directory.whole)
            return false;
        for (size_t i = 0; i < directory.entries; ++i) {
            const TTiffDirectories::Entry entry = tiff.EntryOf(directory, i);
            if (entry.tag != 34675)
                continue;
            size_t at = 0, bytes = 0;
            // UNDEFINED or BYTE, one byte each; a profile never fits in the
            // entry itself (it has a 128-byte header).
            if ((entry.type == 7 || entry.type == 1) && entry.count > tiff.OffsetBytes() &&
                entry.count <= kMaxEmbeddedProfileBytes && tiff.Values(entry, at, bytes))
                profile.assign(data + at, data + at + bytes);
            break;
        }
        return false;
    });
    return profile;
}

std::vector<uint8_t> FromBmp(const uint8_t* data, size_t size)
{
    constexpr size_t kInfo = 14;
    constexpr size_t kVersion5 = 124;
    const auto u32 = [data](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    // Only the newest info header can embed a profile ("MBED"); a linked
    // one names a file elsewhere, which is never read.
    if (size < kInfo + kVersion5 || u32(kInfo) != kVersion5 || u32(kInfo + 56) != 0x4D424544)
        return {};
    // The V5 header's profile offset counts from the start of the info header, which follows the
    // 14-byte file header. The length is compared with size - offset, so the test cannot overflow.
    const size_t offset = kInfo + size_t(u32(kInfo + 112));
    const size_t length = u32(kInfo + 116);
    if (offset > size || length > size - offset || length > kMaxEmbeddedProfileBytes)
        return {};
    return std::vector<uint8_t>(data + offset, data + offset + length);
}

}  // namespace

std::vector<uint8_t> EmbeddedProfile(const uint8_t* data, size_t size, unsigned page)
{
    // At least 8 bytes, so the PNG signature compare and the two-byte checks stay within the file.
    if (!data || size < 8)
        return {};
    std::vector<uint8_t> profile;
    if (data[0] == 0xFF && data[1] == 0xD8)
        profile = FromJpeg(data, size);
    else if (std::memcmp(data, kPngSignature, 8) == 0)
        profile = FromPng(data, size);
    else if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))
        profile = FromTiff(data, size, page);
    else if (data[0] == 'B' && data[1] == 'M')
        profile = FromBmp(data, size);
    // FromJpeg caps neither its parts nor their joined size, so the bound for every format is
    // applied here.
    if (profile.size() > kMaxEmbeddedProfileBytes)
        return {};
    return profile;
}
