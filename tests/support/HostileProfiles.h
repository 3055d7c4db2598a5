#pragma once
// Colour profiles built byte by byte, whose lookup tables cost the colour
// library far more than any camera's or screen's profile: a grid whose
// header claims more points than the tag holds, and one that holds them
// all. Each grid is all zeros, so a picture the library converts with it
// comes out black. Also the picture files that carry a profile: a PNG
// (iCCP) and a TIFF (tag 34675) of one flat colour; JPEG: see
// JpegWithProfileParts in ColourPictures.h.
#include "tests/support/HostilePictures.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

// The header of an RGB display profile (version 4, connection space XYZ)
// of `size` bytes.
inline std::string IccHeader(size_t size)
{
    std::string header(128, '\0');
    header[0] = char(size >> 24), header[1] = char(size >> 16), header[2] = char(size >> 8), header[3] = char(size);
    header[8] = 4, header[9] = 0x30;  // version 4.3
    header.replace(12, 4, "mntr");
    header.replace(16, 4, "RGB ");
    header.replace(20, 4, "XYZ ");
    header.replace(36, 4, "acsp");
    // D50, the connection space's white, in s15.16.
    std::string white;
    Put32(white, 0x0000F6D6);
    Put32(white, 0x00010000);
    Put32(white, 0x0000D32D);
    header.replace(68, 12, white);
    return header;
}

// An RGB display profile holding the given tags, each padded to four bytes.
inline std::string IccProfile(const std::vector<std::pair<std::string, std::string>>& tags)
{
    std::string table;
    Put32(table, uint32_t(tags.size()));
    std::string data;
    const size_t start = 128 + 4 + 12 * tags.size();
    for (const auto& [signature, tag] : tags) {
        table += signature.substr(0, 4);
        Put32(table, uint32_t(start + data.size()));
        Put32(table, uint32_t(tag.size()));
        data += tag;
        data.resize((data.size() + 3) & ~size_t{3}, '\0');
    }
    return IccHeader(128 + table.size() + data.size()) + table + data;
}

// A profile whose `entries` tag entries all name one "mpet" tag of
// `elements` elements, each of them the same small grid (three channels in
// and out, two points a side): a check that walks the elements of every
// entry pays entries x elements.
inline std::string SharedElementsProfile(uint32_t entries, uint32_t elements)
{
    std::string grid = "clut";
    Put32(grid, 0);
    Put16(grid, 3);
    Put16(grid, 3);
    grid += std::string{2, 2, 2} + std::string(13, '\0') + std::string(8 * 3 * 4, '\0');
    std::string tag = "mpet";
    Put32(tag, 0);
    Put16(tag, 3);
    Put16(tag, 3);
    Put32(tag, elements);
    for (uint32_t i = 0; i < elements; ++i) {
        Put32(tag, 16 + 8 * elements);
        Put32(tag, uint32_t(grid.size()));
    }
    tag += grid;
    const size_t tagAt = 128 + 4 + 12 * size_t(entries);
    std::string table;
    Put32(table, entries);
    for (uint32_t i = 0; i < entries; ++i) {
        table += "D2B0";
        Put32(table, uint32_t(tagAt));
        Put32(table, uint32_t(tag.size()));
    }
    return IccHeader(tagAt + tag.size()) + table + tag;
}

// An identity curve: a "curv" of no entries.
inline std::string IdentityCurve()
{
    std::string out = "curv";
    Put32(out, 0);
    Put32(out, 0);
    return out;
}

// A "mAB " table, three channels in and out, whose grid has `side` points a
// side, 16 bits each; `withGrid` false leaves the grid's values out, as a
// header that claims them does.
inline std::string LutAtoBTag(unsigned side, bool withGrid = true)
{
    const size_t curves = 3 * IdentityCurve().size();
    const uint32_t bAt = 32, gridAt = uint32_t(bAt + curves);
    const uint64_t gridBytes = withGrid ? uint64_t(side) * side * side * 3 * 2 : 0;
    const uint32_t aAt = uint32_t(gridAt + 20 + ((gridBytes + 3) & ~uint64_t{3}));
    std::string out = "mAB ";
    Put32(out, 0);
    out += std::string{3, 3, 0, 0};
    for (const uint32_t offset : {bAt, 0u, 0u, gridAt, aAt})
        Put32(out, offset);
    for (int i = 0; i < 3; ++i)
        out += IdentityCurve();
    std::string grid(16, '\0');
    grid[0] = grid[1] = grid[2] = char(side);
    out += grid + std::string{2, 0, 0, 0};
    out += std::string(size_t((gridBytes + 3) & ~uint64_t{3}), '\0');
    for (int i = 0; i < 3; ++i)
        out += IdentityCurve();
    return out;
}

// A "mft2" table, three channels in and out, of `side` points a side, with
// two-entry identity curves; `withGrid` false leaves the grid and the
// output curves out.
inline std::string Lut16Tag(unsigned side, bool withGrid = true)
{
    std::string out = "mft2";
    Put32(out, 0);
    out += std::string{3, 3, char(side), 0};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            Put32(out, row == column ? 0x00010000 : 0);
    Put16(out, 2);
    Put16(out, 2);
    for (int i = 0; i < 3; ++i) {
        Put16(out, 0);
        Put16(out, 0xFFFF);
    }
    if (!withGrid)
        return out;
    out += std::string(size_t(side) * side * side * 3 * 2, '\0');
    for (int i = 0; i < 3; ++i) {
        Put16(out, 0);
        Put16(out, 0xFFFF);
    }
    return out;
}

// A 16 x 16 RGB PNG of one colour with the profile in its iCCP chunk.
inline std::string PngWithProfile(const std::string& profile, uint8_t r, uint8_t g, uint8_t b)
{
    constexpr unsigned kSide = 16;
    std::string header;
    Put32(header, kSide);
    Put32(header, kSide);
    header += std::string{8, 2, 0, 0, 0};
    std::string rows;
    for (unsigned y = 0; y < kSide; ++y) {
        rows += '\0';
        for (unsigned x = 0; x < kSide; ++x)
            rows += std::string{char(r), char(g), char(b)};
    }
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) +
           PngChunk("iCCP", std::string("icc\0\0", 5) + Deflated(profile)) + PngChunk("IDAT", Deflated(rows)) +
           PngChunk("IEND", "");
}

// A 16 x 16 little-endian RGB TIFF of one colour, one uncompressed strip,
// with the profile in tag 34675.
inline std::string TiffWithProfile(const std::string& profile, uint8_t r, uint8_t g, uint8_t b)
{
    constexpr uint32_t kSide = 16;
    const auto le = [](std::string& out, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    const uint32_t count = 11;
    const uint32_t bitsAt = 8 + 2 + 12 * count + 4, pixelsAt = bitsAt + 6, pixelBytes = kSide * kSide * 3;
    const uint32_t profileAt = pixelsAt + pixelBytes;
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const Entry entries[count] = {{256, 4, 1, kSide},     {257, 4, 1, kSide},    {258, 3, 3, bitsAt},
                                  {259, 3, 1, 1},         {262, 3, 1, 2},        {273, 4, 1, pixelsAt},
                                  {277, 3, 1, 3},         {278, 4, 1, kSide},    {279, 4, 1, pixelBytes},
                                  {284, 3, 1, 1},         {34675, 7, uint32_t(profile.size()), profileAt}};
    std::string out = "II";
    le(out, 42, 2);
    le(out, 8, 4);
    le(out, count, 2);
    for (const Entry& e : entries) {
        le(out, e.tag, 2);
        le(out, e.type, 2);
        le(out, e.count, 4);
        le(out, e.value, e.type == 3 && e.count == 1 ? 2 : 4);
        if (e.type == 3 && e.count == 1)
            le(out, 0, 2);
    }
    le(out, 0, 4);
    for (int i = 0; i < 3; ++i)
        le(out, 8, 2);
    for (uint32_t i = 0; i < kSide * kSide; ++i)
        out += std::string{char(r), char(g), char(b)};
    return out + profile;
}

}  // namespace hostile
