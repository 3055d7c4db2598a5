#include "zip/ZACompression.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <utility>
#include <zlib.h>

#include "zip/EZAException.h"
#include "zip/RandomBytes.h"

namespace {

struct CrcTable {
    uint32_t t[256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
    }
};

const CrcTable& Table() {
    static const CrcTable table;
    return table;
}

// The same CRC four bytes at a step: slice[k][n] is table entry n carried
// through k more zero bytes.
struct CrcSlices {
    uint32_t t[4][256];
    CrcSlices() {
        const uint32_t* base = Table().t;
        for (uint32_t n = 0; n < 256; ++n) {
            t[0][n] = base[n];
            for (int k = 1; k < 4; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ base[t[k - 1][n] & 0xFF];
        }
    }
};

const CrcSlices& Slices() {
    static const CrcSlices slices;
    return slices;
}

inline uint32_t Crc32Byte(uint32_t k, uint8_t c) {
    return Table().t[(k ^ c) & 0xFF] ^ (k >> 8);
}

// zlib's own allocator is malloc: it never reads memory it has not written,
// and zeroing its quarter megabyte of state cost more than deflating an
// item of a few kilobytes.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return std::malloc(size_t(items) * size); }
void ZFree(voidpf, voidpf block) { std::free(block); }

const size_t kOutChunk = 256 * 1024;

} // namespace

uint8_t ModeFromLevel(TZACompressionLevel level) {
    switch (level) {
    case clNone:
        return 0;
    case clFastest:
        return 1;
    case clNormal:
        return 6;
    case clMax:
        return 9;
    }
    return 0;
}

TZACompressionLevel LevelFromMode(uint8_t mode) {
    if (mode == 0 || mode > 9)
        return clNone;
    if (mode <= 3)
        return clFastest;
    if (mode <= 6)
        return clNormal;
    return clMax;
}

uint32_t BlockSizeForMode(uint8_t mode) {
    if (mode >= 1 && mode <= 3)
        return 524288;
    if (mode >= 7 && mode <= 9)
        return 1572864;
    return 1048576;
}

std::array<uint8_t, 2> ZlibHeaderForMode(uint8_t mode) {
    switch (mode) {
    case 0:
    case 7:
    case 8:
    case 9:
        return {0x78, 0xDA};
    case 1:
    case 2:
        return {0x78, 0x01};
    case 3:
    case 4:
        return {0x78, 0x5E};
    case 5:
    case 6:
        return {0x78, 0x9C};
    default:
        return {0x00, 0x00};
    }
}

int CheckCompression(int result) {
    if (result < 0)
        throw ECompressionError("error");
    return result;
}

int CheckDecompression(int result) {
    if (result < 0)
        throw EDecompressionError("error");
    return result;
}

const uint32_t* CRC32Table() { return Table().t; }

uint32_t CRC32(uint32_t crc, const void* buffer, int64_t length) {
    if (!buffer || length < 1)
        return crc;
    // libdeflate's CRC (carry-less multiplication where the processor has
    // it) gives the same values several times faster than zlib's sliced one;
    // both keep the register inverted, we do not.
    return ~libdeflate_crc32(~crc, buffer, static_cast<size_t>(length));
}

void UpdateCRC(const void* buffer, int64_t length, uint32_t& crc) {
    crc = CRC32(crc, buffer, length);
}

TZADeflater::TZADeflater(int level) : stream_(new z_stream{}) {
    stream_->zalloc = ZAlloc;
    stream_->zfree = ZFree;
    int r = deflateInit2(stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK) {
        delete stream_;
        CheckCompression(r < 0 ? r : Z_STREAM_ERROR);
    }
}

TZADeflater::~TZADeflater() {
    deflateEnd(stream_);
    delete stream_;
}

void TZADeflater::Compress(const void* data, size_t size, bool last, std::vector<uint8_t>& out) {
    stream_->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream_->avail_in = static_cast<uInt>(size);
    int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        size_t room = std::max<size_t>(size + size / 10 + 267, 4096);
        room = std::min(room, kOutChunk * 4);
        size_t at = out.size();
        out.resize(at + room);
        stream_->next_out = out.data() + at;
        stream_->avail_out = static_cast<uInt>(room);
        int r = deflate(stream_, flush);
        out.resize(at + (room - stream_->avail_out));
        if (r == Z_BUF_ERROR && stream_->avail_out != 0)
            break; // nothing left to do for this block
        CheckCompression(r);
        if (last ? r == Z_STREAM_END : (stream_->avail_in == 0 && stream_->avail_out != 0))
            break;
    }
}

TZAInflater::TZAInflater(uint64_t expectedSize) : stream_(new z_stream{}), expected_(expectedSize) {
    stream_->zalloc = ZAlloc;
    stream_->zfree = ZFree;
    int r = inflateInit2(stream_, -MAX_WBITS);
    if (r != Z_OK) {
        delete stream_;
        CheckDecompression(r < 0 ? r : Z_STREAM_ERROR);
    }
}

TZAInflater::~TZAInflater() {
    inflateEnd(stream_);
    delete stream_;
}

void TZAInflater::Decompress(const void* data, size_t size, std::vector<uint8_t>& out) {
    Decompress(data, size, [&out](const uint8_t* chunk, size_t length) {
        out.insert(out.end(), chunk, chunk + length);
        return true;
    });
}

bool TZAInflater::Decompress(const void* data, size_t size, const TSink& sink) {
    // No larger than the item: zeroing a full chunk for every small item
    // cost more than inflating it.
    return DecompressInto(
        data, size,
        [this](size_t wanted) {
            if (window_.empty())
                window_.resize(size_t(std::min<uint64_t>(expected_, kOutChunk)));
            return std::span<uint8_t>(window_.data(), std::min(wanted, window_.size()));
        },
        sink);
}

bool TZAInflater::DecompressInto(const void* data, size_t size, const TRoom& room, const TSink& sink) {
    if (finished_)
        return true;
    stream_->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream_->avail_in = static_cast<uInt>(size);
    for (;;) {
        uint64_t left = expected_ - produced_;
        if (left == 0) {
            // The recorded size is reached: anything more that the data
            // inflates to means the item lies about its size.
            uint8_t probe;
            stream_->next_out = &probe;
            stream_->avail_out = 1;
            int r = inflate(stream_, Z_NO_FLUSH);
            if (r == Z_STREAM_END && stream_->avail_out == 1) {
                finished_ = true;
                return true;
            }
            if (stream_->avail_out == 0)
                throw EZAException(57);
            if (r == Z_BUF_ERROR)
                return true; // needs more input to tell
            CheckDecompression(r);
            if (stream_->avail_in == 0)
                return true;
            continue;
        }
        // Output goes out a bounded chunk at a time, so a small piece that
        // inflates to a great deal never sits in memory whole.
        const std::span<uint8_t> out = room(size_t(std::min<uint64_t>(left, kOutChunk)));
        if (out.empty())
            return false;
        const size_t length = std::min<size_t>(out.size(), size_t(std::min<uint64_t>(left, kOutChunk)));
        stream_->next_out = out.data();
        stream_->avail_out = static_cast<uInt>(length);
        int r = inflate(stream_, Z_NO_FLUSH);
        size_t got = length - stream_->avail_out;
        produced_ += got;
        if (got > 0 && !sink(out.data(), got))
            return false;
        if (r == Z_STREAM_END) {
            finished_ = true;
            return true;
        }
        if (r == Z_BUF_ERROR && got == 0)
            return true; // all input used
        if (r == Z_NEED_DICT)
            r = Z_DATA_ERROR;
        CheckDecompression(r);
        if (stream_->avail_in == 0 && stream_->avail_out != 0)
            return true;
    }
}

namespace {

// A compressor per level and thread: making one costs more than compressing
// a small item. Null for a level outside 0..9.
libdeflate_compressor* WholeCompressor(int level) {
    if (level < 0 || level > 9)
        return nullptr;
    struct Compressors {
        libdeflate_compressor* byLevel[10] = {};
        ~Compressors() {
            for (libdeflate_compressor* c : byLevel)
                if (c)
                    libdeflate_free_compressor(c);
        }
    };
    thread_local Compressors compressors;
    libdeflate_compressor*& compressor = compressors.byLevel[level];
    if (!compressor)
        compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        throw std::bad_alloc();
    return compressor;
}

} // namespace

size_t DeflateWholeBound(size_t size, int level) {
    libdeflate_compressor* compressor = WholeCompressor(level);
    return compressor ? libdeflate_deflate_compress_bound(compressor, size) : 0;
}

size_t DeflateWholeInto(const void* data, size_t size, int level, uint8_t* out, size_t room) {
    libdeflate_compressor* compressor = WholeCompressor(level);
    if (!compressor || room < libdeflate_deflate_compress_bound(compressor, size))
        return 0;
    return libdeflate_deflate_compress(compressor, data, size, out, room);
}

bool DeflateWhole(const void* data, size_t size, int level, std::vector<uint8_t>& out) {
    const size_t bound = DeflateWholeBound(size, level);
    if (bound == 0)
        return false;
    const size_t start = out.size();
    out.resize(start + bound);
    const size_t written = DeflateWholeInto(data, size, level, out.data() + start, bound);
    out.resize(start + written);
    return written > 0;
}

std::vector<uint8_t> DeflateRaw(const void* data, size_t size, int level) {
    TZADeflater deflater(level);
    std::vector<uint8_t> out;
    size_t block = BlockSizeForMode(static_cast<uint8_t>(level));
    const auto* p = static_cast<const uint8_t*>(data);
    size_t at = 0;
    do {
        size_t n = std::min(block, size - at);
        deflater.Compress(p + at, n, at + n == size, out);
        at += n;
    } while (at < size);
    return out;
}

std::vector<uint8_t> InflateRaw(const void* data, size_t size, uint64_t expectedSize) {
    TZAInflater inflater(expectedSize);
    std::vector<uint8_t> out;
    inflater.Decompress(data, size, out);
    if (!inflater.Finished() || inflater.Produced() != expectedSize)
        throw EDecompressionError("error");
    return out;
}

void TZACryptKeys::InitKeys(const std::string& password) {
    Key0 = 0x12345678;
    Key1 = 0x23456789;
    Key2 = 0x34567890;
    for (char c : password)
        UpdateKeys(static_cast<uint8_t>(c));
}

void TZACryptKeys::UpdateKeys(uint8_t c) {
    Key0 = Crc32Byte(Key0, c);
    Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1;
    Key2 = Crc32Byte(Key2, static_cast<uint8_t>(Key1 >> 24));
}

uint8_t TZACryptKeys::KeyStreamByte() const {
    uint32_t t = (Key2 | 2) & 0xFFFF;
    return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
}

uint8_t TZACryptKeys::EncryptByte(uint8_t plain) {
    uint8_t t = KeyStreamByte();
    UpdateKeys(plain);
    return plain ^ t;
}

namespace {

// The cipher's inner loop with the keys in registers and the table looked up
// once: every byte depends on the one before, so for one item alone this is
// all the speed the form allows.
template <bool Decrypt>
void RunKeys(uint32_t& key0, uint32_t& key1, uint32_t& key2, uint8_t* buffer, size_t count) {
    const uint32_t* table = Table().t;
    uint32_t k0 = key0, k1 = key1, k2 = key2;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t t = (k2 | 2) & 0xFFFF;
        const uint8_t stream = static_cast<uint8_t>((t * (t ^ 1)) >> 8);
        const uint8_t in = buffer[i];
        const uint8_t plain = Decrypt ? static_cast<uint8_t>(in ^ stream) : in;
        buffer[i] = static_cast<uint8_t>(in ^ stream);
        k0 = table[(k0 ^ plain) & 0xFF] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = table[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
    }
    key0 = k0;
    key1 = k1;
    key2 = k2;
}

// Several items' streams side by side, each byte of each item in turn:
// the processor works on the others while one waits for its table lookups
// and multiplication. Up to N streams of `count` bytes each.
template <size_t N>
void DecryptSideBySide(TZACryptKeys* const* keys, uint8_t* const* buffers, size_t count) {
    const uint32_t* table = Table().t;
    uint32_t k0[N], k1[N], k2[N];
    uint8_t* data[N];
    for (size_t j = 0; j < N; ++j) {
        k0[j] = keys[j]->Key0;
        k1[j] = keys[j]->Key1;
        k2[j] = keys[j]->Key2;
        data[j] = buffers[j];
    }
    for (size_t i = 0; i < count; ++i) {
#pragma GCC unroll 8
        for (size_t j = 0; j < N; ++j) {
            const uint32_t t = (k2[j] | 2) & 0xFFFF;
            const uint8_t plain = static_cast<uint8_t>(data[j][i] ^ ((t * (t ^ 1)) >> 8));
            data[j][i] = plain;
            k0[j] = table[(k0[j] ^ plain) & 0xFF] ^ (k0[j] >> 8);
            k1[j] = (k1[j] + (k0[j] & 0xFF)) * 134775813u + 1;
            k2[j] = table[(k2[j] ^ (k1[j] >> 24)) & 0xFF] ^ (k2[j] >> 8);
        }
    }
    for (size_t j = 0; j < N; ++j) {
        keys[j]->Key0 = k0[j];
        keys[j]->Key1 = k1[j];
        keys[j]->Key2 = k2[j];
    }
}

template <size_t... N>
constexpr auto SideBySideKernels(std::index_sequence<N...>) {
    return std::array{&DecryptSideBySide<N + 1>...};
}

} // namespace

void DecryptTogether(TZACryptKeys* const* keys, uint8_t* const* buffers, size_t streams, size_t count) {
    // Past eight streams the loop slows down again (the keys spill out of
    // the registers): larger sets go eight at a time.
    static constexpr auto kernels = SideBySideKernels(std::make_index_sequence<8>());
    while (streams > 0) {
        const size_t n = std::min(streams, kernels.size());
        kernels[n - 1](keys, buffers, count);
        keys += n;
        buffers += n;
        streams -= n;
    }
}

namespace {

// What the encryption's step takes from tables instead of multiplying: the
// multiplier has a single port, tables have several.
struct EncryptTables {
    // The key stream byte of Key2, by its bits 2 to 15 (the only ones it
    // depends on).
    uint8_t stream[1 << 14];
    // byte * 134775813^(k+1), for Key1 advanced over k more bytes.
    uint32_t times[4][256];
    EncryptTables() {
        for (uint32_t n = 0; n < (1u << 14); ++n) {
            const uint32_t x = (n << 2) | 2;
            stream[n] = static_cast<uint8_t>((x * (x ^ 1)) >> 8);
        }
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t v = n;
            for (int k = 0; k < 4; ++k)
                times[k][n] = v *= 134775813u;
        }
    }
};

const EncryptTables& Encrypting() {
    static const EncryptTables tables;
    return tables;
}

// Encryption four bytes at a step. Its keys follow the plain bytes, which are
// known ahead, so each key's chain from one step to the next can be taken in
// one stride: Key0 and Key2 are CRC registers, advanced over four bytes at
// once (slices), and Key1 is affine in itself, advanced by one multiply with
// the multiplier's fourth power. The keys in between, which the key stream
// and the other keys need, then hang off the step's start instead of each
// waiting on the one before, and the processor works on them side by side.
void EncryptFourAtAStep(uint32_t& key0, uint32_t& key1, uint32_t& key2, uint8_t* buffer, size_t count) {
    constexpr uint32_t C = 134775813u;
    constexpr uint32_t C2 = C * C, C3 = C2 * C, C4 = C3 * C;
    const auto& s = Slices().t;
    const auto& m = Encrypting().times;
    const uint8_t* const keyStream = Encrypting().stream;
    // A CRC register x over four bytes, the bytes already folded into it.
    const auto crc4 = [&s](uint32_t x) {
        return s[3][x & 0xFF] ^ s[2][(x >> 8) & 0xFF] ^ s[1][(x >> 16) & 0xFF] ^ s[0][x >> 24];
    };
    const auto stream = [keyStream](uint32_t k) { return uint32_t{keyStream[(k >> 2) & 0x3FFF]}; };
    uint32_t k0 = key0, k1 = key1, k2 = key2;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t word;
        std::memcpy(&word, buffer + i, 4);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap32(word);
        // Key0 after each of the four bytes, each straight from the step's
        // start; Key2 likewise from the top bytes of Key1.
        const uint32_t x = k0 ^ word;
        const uint32_t a0 = (s[0][x & 0xFF] ^ (k0 >> 8)) & 0xFF;
        const uint32_t b0 = (s[1][x & 0xFF] ^ s[0][(x >> 8) & 0xFF] ^ (k0 >> 16)) & 0xFF;
        const uint32_t c0 = (s[2][x & 0xFF] ^ s[1][(x >> 8) & 0xFF] ^ s[0][(x >> 16) & 0xFF] ^ (k0 >> 24)) & 0xFF;
        const uint32_t d0 = crc4(x);
        // Key1 after j + 1 bytes: k1 C^(j+1) + the bytes' low Key0 bytes,
        // each times C to the bytes that follow it, + 1 + C + ... + C^j.
        const uint32_t a1 = k1 * C + m[0][a0] + 1;
        const uint32_t b1 = k1 * C2 + m[1][a0] + m[0][b0] + C + 1;
        const uint32_t c1 = k1 * C3 + m[2][a0] + m[1][b0] + m[0][c0] + C2 + C + 1;
        const uint32_t d1 = k1 * C4 + m[3][a0] + m[2][b0] + m[1][c0] + m[0][d0 & 0xFF] + C3 + C2 + C + 1;
        const uint32_t y = k2 ^ ((a1 >> 24) | (b1 >> 24) << 8 | (c1 >> 24) << 16 | (d1 >> 24) << 24);
        const uint32_t a2 = s[0][y & 0xFF] ^ (k2 >> 8);
        const uint32_t b2 = s[1][y & 0xFF] ^ s[0][(y >> 8) & 0xFF] ^ (k2 >> 16);
        const uint32_t c2 = s[2][y & 0xFF] ^ s[1][(y >> 8) & 0xFF] ^ s[0][(y >> 16) & 0xFF] ^ (k2 >> 24);
        const uint32_t d2 = crc4(y);
        uint32_t out = word ^ (stream(k2) | stream(a2) << 8 | stream(b2) << 16 | stream(c2) << 24);
        if constexpr (std::endian::native == std::endian::big)
            out = __builtin_bswap32(out);
        std::memcpy(buffer + i, &out, 4);
        k0 = d0;
        k1 = d1;
        k2 = d2;
    }
    key0 = k0;
    key1 = k1;
    key2 = k2;
    RunKeys<false>(key0, key1, key2, buffer + i, count - i);
}

} // namespace

void TZACryptKeys::EncryptRange(uint8_t* buffer, size_t start, size_t count) {
    EncryptFourAtAStep(Key0, Key1, Key2, buffer + start, count);
}

void TZACryptKeys::DecryptBuffer(uint8_t* buffer, size_t count) {
    RunKeys<true>(Key0, Key1, Key2, buffer, count);
}

void TZACryptKeys::InitKeysAndDecryptHeader(const std::string& password, uint8_t* header) {
    InitKeys(password);
    DecryptBuffer(header, kPKZipHeaderSize);
}

void TZACryptKeys::MakeHeader(const std::string& password, uint32_t crc, uint8_t* header) {
    FillRandomBytes(header, 10);
    header[10] = static_cast<uint8_t>(crc >> 16);
    header[11] = static_cast<uint8_t>(crc >> 24);
    InitKeys(password);
    EncryptRange(header, 0, kPKZipHeaderSize);
}

bool PKZipHeaderMatches(const uint8_t* decryptedHeader, uint16_t flags, uint16_t lastModTime,
                        uint32_t crc) {
    uint8_t expected = (flags & 0x08) ? static_cast<uint8_t>(lastModTime >> 8)
                                      : static_cast<uint8_t>(crc >> 24);
    return decryptedHeader[11] == expected;
}
