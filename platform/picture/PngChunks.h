#pragma once
// A PNG file's chunks, walked from hostile bytes: never a read outside
// them, and nothing after the end chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

struct TPngChunk {
    const uint8_t* whole = nullptr;  // length, type, data and CRC
    const uint8_t* data = nullptr;
    size_t size = 0;                 // of the data
    bool Is(const char* type) const { return std::memcmp(whole + 4, type, 4) == 0; }
    const uint8_t* Type() const { return whole + 4; }
    size_t WholeSize() const { return size + 12; }
};

enum class TPngWalk {
    Stopped,     // the visitor asked to stop
    ReachedEnd,  // IEND was visited
    Broken       // not a PNG, or the bytes ended first, or a chunk overran them
};

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p);
void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value);

// Calls visit for every chunk after the signature, in file order, up to
// and including IEND; a visitor returning false stops the walk.
TPngWalk WalkPngChunks(const uint8_t* data, size_t size, const std::function<bool(const TPngChunk&)>& visit);

// Appends a chunk of the given type and data, with its length and CRC.
void AppendPngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size);
