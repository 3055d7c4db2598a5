#include "platform/icm/ProfileBounds.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t Signature(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

// No colour space of a profile has more channels.
constexpr unsigned kMaxChannels = 15;
// Entries of a 16-bit table's input or output curves; editors write 256
// to 4096.
constexpr unsigned kMaxCurveEntries = 4096;

// Part of the profile, big-endian as profiles are; reads go through Has.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Size() const { return size_; }
    bool Has(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    unsigned U8(size_t at) const { return data_[at]; }
    unsigned U16(size_t at) const { return unsigned(data_[at]) << 8 | data_[at + 1]; }
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
    // The bytes [at, at + bytes), once Has(at, bytes) holds.
    Bytes Part(size_t at, size_t bytes) const { return Bytes(data_ + at, bytes); }

private:
    const uint8_t* data_;
    size_t size_;
};

bool ChannelsWithin(unsigned inputs, unsigned outputs)
{
    return inputs >= 1 && outputs >= 1 && inputs <= kMaxChannels && outputs <= kMaxChannels;
}

// The points of a grid whose side for input i is side(i); false past the
// bound (checked at every step, so the product never overflows).
template <typename Side>
bool GridPoints(unsigned inputs, Side side, uint64_t& points)
{
    points = 1;
    for (unsigned i = 0; i < inputs; ++i) {
        points *= side(i);
        if (points > kMaxProfileGridPoints)
            return false;
    }
    return true;
}

// The 8-bit ("mft1") and 16-bit ("mft2") tables: channels, one grid side
// for every input, a matrix, then input curves, the grid and output curves.
bool LutFits(const Bytes& tag, bool sixteen)
{
    const size_t head = sixteen ? 52 : 48;
    if (!tag.Has(0, head))
        return false;
    const unsigned inputs = tag.U8(8), outputs = tag.U8(9), side = tag.U8(10);
    uint64_t points = 0;
    if (!ChannelsWithin(inputs, outputs) || !GridPoints(inputs, [side](unsigned) { return side; }, points))
        return false;
    const uint64_t inEntries = sixteen ? tag.U16(48) : 256, outEntries = sixteen ? tag.U16(50) : 256;
    if (inEntries > kMaxCurveEntries || outEntries > kMaxCurveEntries)
        return false;
    const uint64_t values = inEntries * inputs + points * outputs + outEntries * outputs;
    return tag.Has(head, values * (sixteen ? 2 : 1));
}

// `count` curves in a row from `at`, each "curv" (a count of 16-bit
// entries) or "para" (a function of up to seven parameters), each padded
// to four bytes.
bool CurvesFit(const Bytes& tag, uint64_t at, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!tag.Has(at, 12))
            return false;
        uint64_t bytes = 0;
        const uint32_t type = tag.U32(size_t(at));
        if (type == Signature("curv")) {
            bytes = 12 + uint64_t{2} * tag.U32(size_t(at) + 8);
        } else if (type == Signature("para")) {
            static constexpr unsigned kParameters[] = {1, 3, 4, 5, 7};
            const unsigned function = tag.U16(size_t(at) + 8);
            if (function >= std::size(kParameters))
                return false;
            bytes = 12 + 4 * kParameters[function];
        } else {
            return false;
        }
        if (!tag.Has(at, bytes))
            return false;
        at += (bytes + 3) & ~uint64_t{3};
    }
    return true;
}

// The "mAB " and "mBA " tables: curves, a matrix, curves, a grid with a
// side of its own for each input and curves, each at an offset of its own
// (0 when the table has none).
bool MultiLutFits(const Bytes& tag, bool aToB)
{
    if (!tag.Has(0, 32))
        return false;
    const unsigned inputs = tag.U8(8), outputs = tag.U8(9);
    if (!ChannelsWithin(inputs, outputs))
        return false;
    const uint32_t b = tag.U32(12), matrix = tag.U32(16), m = tag.U32(20), grid = tag.U32(24), a = tag.U32(28);
    // From device to connection space the curves are A, grid, M, matrix,
    // B; the other way round B, matrix, M, grid, A.
    const unsigned aCurves = aToB ? inputs : outputs, mbCurves = aToB ? outputs : inputs;
    if ((a && !CurvesFit(tag, a, aCurves)) || (m && !CurvesFit(tag, m, mbCurves)) ||
        (b && !CurvesFit(tag, b, mbCurves)) || (matrix && !tag.Has(matrix, 48)))
        return false;
    if (!grid)
        return true;
    if (!tag.Has(grid, 20))
        return false;
    uint64_t points = 0;
    if (!GridPoints(inputs, [&](unsigned i) { return tag.U8(grid + i); }, points))
        return false;
    const unsigned precision = tag.U8(grid + 16);
    return (precision == 1 || precision == 2) && tag.Has(grid + 20, points * outputs * precision);
}

// A "mpet" tag's elements; of them only a grid ("clut", 32-bit floats) is
// sized by its own header.
bool ElementsFit(const Bytes& tag)
{
    if (!tag.Has(0, 16))
        return false;
    const uint64_t elements = tag.U32(12);
    if (elements > kMaxProfileElements || !tag.Has(16, elements * 8))
        return false;
    for (uint64_t i = 0; i < elements; ++i) {
        const uint32_t at = tag.U32(size_t(16 + 8 * i)), bytes = tag.U32(size_t(20 + 8 * i));
        if (!tag.Has(at, bytes))
            return false;
        const Bytes element = tag.Part(at, bytes);
        if (!element.Has(0, 8) || element.U32(0) != Signature("clut"))
            continue;
        if (!element.Has(0, 28))
            return false;
        const unsigned inputs = element.U16(8), outputs = element.U16(10);
        uint64_t points = 0;
        if (!ChannelsWithin(inputs, outputs) ||
            !GridPoints(inputs, [&](unsigned side) { return element.U8(12 + side); }, points) ||
            !element.Has(28, points * outputs * 4))
            return false;
    }
    return true;
}

bool TagFits(const Bytes& tag)
{
    // Too short to name its type: the library refuses it at once.
    if (!tag.Has(0, 8))
        return true;
    switch (tag.U32(0)) {
    case Signature("mft1"): return LutFits(tag, false);
    case Signature("mft2"): return LutFits(tag, true);
    case Signature("mAB "): return MultiLutFits(tag, true);
    case Signature("mBA "): return MultiLutFits(tag, false);
    case Signature("mpet"): return ElementsFit(tag);
    case Signature("curv"): return CurvesFit(tag, 0, 1);
    default: return true;
    }
}

}  // namespace

bool ProfileWithinBounds(const uint8_t* data, size_t size)
{
    // A header of 128 bytes, then the count of tags and 12 bytes for each.
    if (!data || size < 132 || size > kMaxColourProfileBytes)
        return false;
    const Bytes profile(data, size);
    const uint64_t tags = profile.U32(128);
    if (tags > kMaxProfileTags || !profile.Has(132, tags * 12))
        return false;
    // Many entries may name the same bytes (a profile names one table for
    // several purposes): each is checked once.
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (uint64_t i = 0; i < tags; ++i) {
        const size_t entry = size_t(132 + 12 * i);
        places.emplace_back(profile.U32(entry + 4), profile.U32(entry + 8));
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const auto& [at, bytes] : places)
        if (!profile.Has(at, bytes) || !TagFits(profile.Part(at, bytes)))
            return false;
    return true;
}
