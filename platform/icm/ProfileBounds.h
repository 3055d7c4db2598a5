#pragma once
// How much work a colour profile may ask of the colour library. A profile
// is a table of tags, and a few of them (the lookup-table kinds) hold grids
// whose size their own header names: a few kilobytes of a received picture
// can claim a grid of millions of points, and a profile inflated from a
// PNG can hold tables of many megabytes, each of which the library reads,
// allocates and walks before it builds a transform. Camera, phone and
// display profiles are far smaller than these bounds; printer profiles of
// four colour channels with 33 points a side fit them too.
#include <cstddef>
#include <cstdint>

// The largest profile handed to the colour library.
inline constexpr size_t kMaxColourProfileBytes = size_t{4} << 20;
// The most points one lookup table's grid may have (all its sides
// multiplied): 33 points a side for four input channels is 1,185,921.
inline constexpr uint64_t kMaxProfileGridPoints = uint64_t{1} << 21;
// The most entries a profile's tag table may have: real profiles hold a
// dozen or two, and the colour library reads none of more than 100.
inline constexpr uint32_t kMaxProfileTags = 100;
// The most elements a "mpet" tag (a chain of processing steps) may have:
// real ones hold a few curve sets, matrices and grids.
inline constexpr uint32_t kMaxProfileElements = 256;

// Whether the profile is within the bounds above and every table it holds
// lies within its tag and the tag within the profile, as far as the kinds
// of tags that hold tables go. Reads nothing outside [data, data + size).
bool ProfileWithinBounds(const uint8_t* data, size_t size);
