/*
 * Reads a picture's width and height from the first bytes of a JPEG, PNG, GIF, BMP, TIFF or ICO
 * file without decoding it. HeaderSize zeroes both outputs and passes a HeaderBytes cursor to the
 * reader for the given kind. Each reader writes the sizes only once its checks pass, so a short or
 * unrecognised header leaves 0 by 0.
 */
#include "platform/picture/HeaderSize.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Reads the bytes front to back as a file is read: a move past the end
// succeeds, every read past it fails.
class HeaderBytes {
public:
    HeaderBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Read(void* buffer, size_t count)
    {
        // at_ may already lie past size_ after Skip or SeekTo, so it is tested before the
        // subtraction, which would otherwise wrap.
        if (at_ > size_ || count > size_ - at_)
            return false;
        std::memcpy(buffer, data_ + at_, count);
        at_ += count;
        return true;
    }
    int Byte()
    {
        uint8_t c = 0;
        return Read(&c, 1) ? c : -1;
    }
    bool Skip(long count)
    {
        if (count < 0)
            return false;
        // Saturates rather than wraps, so a huge skip leaves the cursor past the end and the next
        // Read fails.
        at_ = uint64_t(count) > UINT64_MAX - at_ ? UINT64_MAX : at_ + uint64_t(count);
        return true;
    }
    bool SeekTo(long offset)
    {
        if (offset < 0)
            return false;
        at_ = uint64_t(offset);
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
    uint64_t at_ = 0;
};

uint32_t BE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t LE16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// Fill bytes of 0xFF are passed over and each segment with a length is skipped whole. Any other
// byte where a marker should start ends the search with no size.
void JpegSize(HeaderBytes& f, uint32_t& width, uint32_t& height)
{
    uint8_t soi[2];
    if (!f.Read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return;
    int c = f.Byte();
    while (c == 0xFF) {
        const int marker = f.Byte();
        if (marker < 0)
            return;
        if (marker == 0xFF)
            continue;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            uint8_t frame[7];
            if (!f.Read(frame, 7))
                return;
            // A frame header holds its length (2 bytes), its precision (1), the height (2) and the
            // width (2).
            height = BE16(frame + 3);
            width = BE16(frame + 5);
            return;
        }
        // These markers have no length. With c set to 0xFF, the next byte is read as a marker
        // byte, and a 0xFF there counts as fill.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            c = 0xFF;
            continue;
        }
        uint8_t length[2];
        // The length counts its own two bytes, so 16 skips 14 more; a length below 2 ends the
        // search.
        if (!f.Read(length, 2) || BE16(length) < 2 || !f.Skip(long(BE16(length)) - 2))
            return;
        c = f.Byte();
    }
}

void PngSize(HeaderBytes& f, uint32_t& width, uint32_t& height)
{
    static const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t head[24];
    // The IHDR chunk's length and type follow the signature, then its big-endian width and height.
    if (!f.Read(head, sizeof head) || !std::equal(signature, signature + 8, head) || std::memcmp(head + 12, "IHDR", 4) != 0)
        return;
    width = BE32(head + 16);
    height = BE32(head + 20);
}

void GifSize(HeaderBytes& f, uint32_t& width, uint32_t& height)
{
    uint8_t screen[13];
    if (!f.Read(screen, 13) || screen[0] != 'G' || screen[1] != 'I' || screen[2] != 'F')
        return;
    // A set top bit of the packed byte means a global colour table of 3 << (n + 1) bytes follows;
    // e.g. n = 7 gives 768.
    if (screen[10] & 0x80 && !f.Skip(3L << ((screen[10] & 7) + 1)))
        return;
    for (;;) {
        const int block = f.Byte();
        // The size comes from the first image descriptor, not the logical screen.
        if (block == 0x2C) {
            uint8_t descriptor[9];
            if (!f.Read(descriptor, 9))
                return;
            width = LE16(descriptor + 4);
            height = LE16(descriptor + 6);
            return;
        }
        if (block != 0x21 || f.Byte() < 0)
            return;  // trailer, end of file or garbage
        // Extension: sub-blocks until the empty one.
        for (int size = f.Byte(); size != 0; size = f.Byte())
            if (size < 0 || !f.Skip(size))
                return;
    }
}

void BmpSize(HeaderBytes& f, uint32_t& width, uint32_t& height)
{
    uint8_t head[26];
    if (!f.Read(head, 18) || head[0] != 'B' || head[1] != 'M')
        return;
    const uint32_t headerSize = LE32(head + 14);
    if (headerSize == 12) {  // the core header of old bitmaps: 16-bit sizes
        if (!f.Read(head + 18, 4))
            return;
        width = LE16(head + 18);
        height = LE16(head + 20);
        return;
    }
    // A signed 32-bit width and height follow. A negative height marks a top-down bitmap, and the
    // magnitude is taken unsigned, so -600 gives 600 and INT32_MIN gives 2147483648 without
    // overflow.
    if (headerSize < 16 || !f.Read(head + 18, 8))
        return;
    const auto w = int32_t(LE32(head + 18));
    const auto h = int32_t(LE32(head + 22));
    width = w < 0 ? 0u - uint32_t(w) : uint32_t(w);
    height = h < 0 ? 0u - uint32_t(h) : uint32_t(h);
}

void TiffSize(HeaderBytes& f, uint32_t& width, uint32_t& height)
{
    uint8_t head[8];
    if (!f.Read(head, 8))
        return;
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!big && !(head[0] == 'I' && head[1] == 'I'))
        return;
    auto u16 = [big](const uint8_t* p) { return big ? BE16(p) : LE16(p); };
    auto u32 = [big](const uint8_t* p) { return big ? BE32(p) : LE32(p); };
    // The directory offset must fit a long for SeekTo. An offset past the end is accepted here and
    // rejected by the next Read.
    if (u16(head + 2) != 42 || u32(head + 4) > uint32_t(LONG_MAX) || !f.SeekTo(long(u32(head + 4))))
        return;
    uint8_t count[2];
    if (!f.Read(count, 2))
        return;
    uint32_t w = 0, h = 0;
    bool haveW = false, haveH = false;
    // Only the first directory is searched, and the sizes are written only when both tags 256 and
    // 257 appear in it.
    for (uint32_t i = u16(count); i > 0; --i) {
        uint8_t entry[12];
        if (!f.Read(entry, 12))
            return;
        const uint32_t tag = u16(entry);
        if (tag != 256 && tag != 257)
            continue;
        // A SHORT value sits in the first two bytes of the value field.
        const uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
        (tag == 256 ? w : h) = value;
        (tag == 256 ? haveW : haveH) = true;
        if (haveW && haveH) {
            width = w;
            height = h;
            return;
        }
    }
}

void IcoSize(HeaderBytes& f, uint32_t& width, uint32_t& height)
{
    uint8_t head[6];
    if (!f.Read(head, 6) || LE16(head) != 0)
        return;
    uint8_t entry[16];
    for (uint32_t i = LE16(head + 4); i > 0 && f.Read(entry, 16); --i)
        if (entry[0] > width && entry[0] <= 128 && entry[1] > height && entry[1] <= 128) {
            width = entry[0];
            height = entry[1];
        }
}

}  // namespace

void HeaderSize(THeaderKind kind, const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    // A null pointer counts as no bytes, so every reader fails its first Read.
    HeaderBytes f(data, data ? size : 0);
    switch (kind) {
    case THeaderKind::Jpeg:
        return JpegSize(f, width, height);
    case THeaderKind::Png:
        return PngSize(f, width, height);
    case THeaderKind::Gif:
        return GifSize(f, width, height);
    case THeaderKind::Bmp:
        return BmpSize(f, width, height);
    case THeaderKind::Tiff:
        return TiffSize(f, width, height);
    case THeaderKind::Ico:
        return IcoSize(f, width, height);
    case THeaderKind::None:
        break;
    }
}
