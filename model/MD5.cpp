/*
 * Computes MD5 digests of a buffer, a file, a memory stream, pieces fed one by one, or many
 * messages at once. A single message goes through Context: Update fills 64-byte blocks and passes
 * them to Transform, and Final pads the message and writes the digest. DigestTogether can instead
 * run 8 or 16 messages side by side, one per vector lane. BlockFeed yields each message's blocks
 * and padding, WordsAcross transposes those blocks into word vectors, and CompressLanes runs the
 * same 64 steps on every lane. Empty input gets no digest from any entry point.
 */
#include "model/MD5.h"

#include <cerrno>
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/MemoryStream.h"
#include "platform/rtl/RegularFile.h"

namespace {

// The four standard MD5 starting words; every single digest and every lane begins from them.
constexpr uint32_t kStart[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// RFC 1321 computation state: the four state words, the message length in
// bits and the bytes of a block not yet complete.
struct Context {
    uint32_t state[4] = {kStart[0], kStart[1], kStart[2], kStart[3]};
    // Besides the total length, the low bits give the count of bytes waiting in buffer: (bitCount
    // >> 3) & 63.
    uint64_t bitCount = 0;
    uint8_t buffer[64] = {};
};

// n must be 1 to 31, since a shift by 32 is undefined in C++; every caller here passes 4 to 23.
inline uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Reads little endian on any machine: the bytes 01 02 03 04 give 0x04030201.
inline uint32_t LoadLE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// F and G are written as bit selects. F takes y where x has a 1 and z elsewhere; G takes x where z
// has a 1 and y elsewhere.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two statements without braces, so it is used only as a statement on its own line.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = Rotl((a), (s)) + (b)

// Applies the compression function to consecutive 64-byte blocks.
void Transform(uint32_t state[4], const uint8_t* data, uint64_t blocks)
{
    // The state stays in locals across all the blocks and is stored back once; with blocks == 0 it
    // comes back unchanged.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadLE(data + 4 * i);
        // The values from before this block are added back after the 64 steps.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        // The second round takes word (5i + 1) mod 16 at step i; for example, step 17 takes word
        // 6.
        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // The third round takes word (3i + 5) mod 16; for example, step 32 takes word 5.
        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        // The fourth round takes word 7i mod 16; for example, step 49 takes word 7.
        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_G
#undef MD5_F

void Update(Context& ctx, const uint8_t* data, uint64_t length)
{
    // Counts bytes waiting from the length before this call; after 100 bytes in all, 36 wait.
    size_t used = static_cast<size_t>((ctx.bitCount >> 3) & 63);
    // The length counts modulo 2^64 bits, as the algorithm defines it.
    ctx.bitCount += length << 3;

    if (used > 0) {
        const size_t room = 64 - used;
        // New bytes that still leave the block short are only buffered.
        if (length < room) {
            std::memcpy(ctx.buffer + used, data, static_cast<size_t>(length));
            return;
        }
        // Otherwise the buffer is filled and compressed first. With 60 bytes waiting and 10 new, 4
        // complete the block and 6 go on.
        std::memcpy(ctx.buffer + used, data, room);
        Transform(ctx.state, ctx.buffer, 1);
        data += room;
        length -= room;
    }
    // Whole blocks straight from the input, without copying.
    const uint64_t blocks = length / 64;
    Transform(ctx.state, data, blocks);
    data += blocks * 64;
    length -= blocks * 64;
    // The rest, fewer than 64 bytes, starts the buffer afresh; bitCount already counts them, so
    // the next call finds them.
    std::memcpy(ctx.buffer, data, static_cast<size_t>(length));
}

void Final(Context& ctx, uint8_t digest[16])
{
    // The length is taken before padding, since each Update below adds to bitCount.
    uint8_t bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = static_cast<uint8_t>(ctx.bitCount >> (8 * i));

    // Pad to 56 bytes modulo 64: one 0x80 byte, then zeros.
    static const uint8_t kPadding[64] = {0x80};
    const size_t used = static_cast<size_t>((ctx.bitCount >> 3) & 63);
    // Pads to 56 mod 64, leaving room for the 8 length bytes. Used 10 gives 46; used 60 gives 60
    // (120 in all); used 56 gives 64, the most kPadding holds.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(ctx, kPadding, padLength);
    // These 8 bytes complete the last block, so buffer ends empty and state holds the result.
    Update(ctx, bits, 8);

    for (int i = 0; i < 4; ++i)
        StoreLE(digest + 4 * i, ctx.state[i]);
}

// ---- several messages side by side, one in each lane of a vector

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The message word that step i reads, matching the order in Transform. For example, step 33 gives
// (99 + 5) mod 16 = 8, which is x[8].
constexpr int WordOf(int step)
{
    return step < 16 ? step : step < 32 ? (5 * step + 1) % 16 : step < 48 ? (3 * step + 5) % 16 : (7 * step) % 16;
}

// 16 or 8 lanes of 32-bit words, 64 or 32 bytes wide, matching AVX-512 and AVX2 registers.
typedef uint32_t Lanes16 __attribute__((vector_size(64)));
typedef uint32_t Lanes8 __attribute__((vector_size(32)));

// One block of every lane; the same steps as Transform.
template <class V>
[[gnu::always_inline]] inline void CompressLanes(V (&state)[4], const V (&x)[16])
{
    // Instead of four written step forms, each step renames the words: old d becomes a, c becomes
    // d, and b becomes c, and only b is computed anew.
    V a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        V f;
        if (i < 16)
            f = d ^ (b & (c ^ d));
        else if (i < 32)
            f = c ^ (d & (b ^ c));
        else if (i < 48)
            f = b ^ c ^ d;
        else
            f = c ^ (b | ~d);
        // kSine[i] is one scalar added to every lane, while x[WordOf(i)] holds that word of each
        // lane's own block.
        const V t = a + f + x[WordOf(i)] + kSine[i];
        a = d;
        d = c;
        c = b;
        b = b + ((t << kShift[i]) | (t >> (32 - kShift[i])));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// One message's blocks in order, read where its pieces hold them; a block
// across two pieces, and the padding at the end, are put together here.
class BlockFeed {
public:
    // Used to fill the feeds array before any message is taken; a feed with no pieces is never
    // asked for a block.
    BlockFeed() = default;
    // Keeps only a pointer, so pieces must outlive the feed.
    explicit BlockFeed(const MD5::Pieces& pieces) : pieces_(&pieces)
    {
        for (const auto& piece : pieces)
            length_ += piece.size();
        left_ = length_;
        // Blocks including padding: the message, one 0x80 byte and 8 length bytes, rounded up. So
        // 55 bytes give 1 block, 56 give 2, and 64 give 2.
        blocks_ = (length_ + 8) / 64 + 1;
    }
    uint64_t Blocks() const { return blocks_; }
    const uint8_t* Next()
    {
        if (left_ >= 64) {
            // Steps over pieces that are empty or fully read.
            while (at_ == (*pieces_)[piece_].size()) {
                ++piece_;
                at_ = 0;
            }
            const std::span<const uint8_t> piece = (*pieces_)[piece_];
            left_ -= 64;
            // A block that lies whole inside one piece is returned in place; otherwise its bytes
            // are gathered into buffer_ across pieces.
            if (piece.size() - at_ >= 64) {
                at_ += 64;
                return piece.data() + at_ - 64;
            }
            Copy(buffer_, 64);
            return buffer_;
        }
        // Once fewer than 64 bytes are left, the tail and its padding are built in buffer_ once,
        // filling 1 block, or 2 when the tail has 56 or more bytes. For example, a 100-byte
        // message yields one block from the pieces, then 36 bytes, 0x80, zeros, and the length at
        // bytes 56 to 63.
        if (padding_ == 0) {
            const size_t rest = size_t(left_);
            Copy(buffer_, rest);
            left_ = 0;
            std::memset(buffer_ + rest, 0, sizeof buffer_ - rest);
            buffer_[rest] = 0x80;
            padding_ = rest < 56 ? 1 : 2;
            // The bit length goes little endian into the last 8 bytes of the last padding block.
            const uint64_t bits = length_ << 3;
            for (int i = 0; i < 8; ++i)
                buffer_[64 * padding_ - 8 + i] = uint8_t(bits >> (8 * i));
        }
        // Returns the first padding block, then the second if there is one.
        return buffer_ + 64 * (padded_++);
    }

private:
    // Copies count bytes from the read position across piece boundaries; a count of 0 touches
    // nothing.
    void Copy(uint8_t* into, size_t count)
    {
        while (count > 0) {
            const std::span<const uint8_t> piece = (*pieces_)[piece_];
            const size_t n = std::min<size_t>(count, piece.size() - at_);
            std::memcpy(into, piece.data() + at_, n);
            into += n;
            count -= n;
            at_ += n;
            if (at_ == piece.size()) {
                ++piece_;
                at_ = 0;
            }
        }
    }

    const MD5::Pieces* pieces_ = nullptr;
    // piece_ and at_ together mark the next unread byte.
    size_t piece_ = 0;
    size_t at_ = 0;
    uint64_t length_ = 0;
    // Message bytes not yet handed out; it reaches 0 once the tail is copied.
    uint64_t left_ = 0;
    uint64_t blocks_ = 0;
    // 0 until the tail is built, then the number of padding blocks (1 or 2); padded_ counts how
    // many have been returned.
    int padding_ = 0;
    int padded_ = 0;
    uint8_t buffer_[128];
};

// One step of a transposition: rows x and y, K rows apart, swap the blocks
// of K words off their diagonal.
template <int K, class V, size_t... J>
[[gnu::always_inline]] inline void SwapPair(V& x, V& y, std::index_sequence<J...>)
{
    // Where index J has bit K set, x takes y's element K places lower; otherwise y takes x's
    // element K places higher. With L = 8 and K = 4, x becomes a0 a1 a2 a3 b0 b1 b2 b3 and y
    // becomes a4 a5 a6 a7 b4 b5 b6 b7.
    const V a = x, b = y;
    x = __builtin_shufflevector(a, b, ((J & K) ? sizeof...(J) + J - K : J)...);
    y = __builtin_shufflevector(a, b, ((J & K) ? sizeof...(J) + J : J + K)...);
}

// Swaps every pair of rows K apart, then repeats with K halved down to 1. That is 3 stages for 8
// lanes and 4 for 16, which together transpose the L-by-L square of words.
template <class V, int L, int K>
[[gnu::always_inline]] inline void SwapBlocks(V (&r)[L])
{
#pragma GCC unroll 16
    for (int i = 0; i < L; ++i)
        if (!(i & K))
            SwapPair<K>(r[i], r[i + K], std::make_index_sequence<L>());
    if constexpr (K > 1)
        SwapBlocks<V, L, K / 2>(r);
}

// The sixteen words of each lane's block, word by word across the lanes:
// the blocks are read whole and transposed in registers, L words at a time.
template <class V, int L>
[[gnu::always_inline]] inline void WordsAcross(const uint8_t* const (&blocks)[L], V (&x)[16])
{
    // A memcpy into a lane yields the same word as LoadLE only on a little-endian machine.
    static_assert(std::endian::native == std::endian::little, "the words are read as they lie");
#pragma GCC unroll 2
    // With 16 lanes the 16 words form one square; with 8 lanes there are two, words 0 to 7 and
    // then 8 to 15.
    for (int part = 0; part < 16 / L; ++part) {
        V r[L];
#pragma GCC unroll 16
        // Row l takes L consecutive words of lane l's block. After the transpose, row w holds word
        // L * part + w of every lane.
        for (int l = 0; l < L; ++l)
            std::memcpy(&r[l], blocks[l] + 4 * L * part, sizeof(V));
        SwapBlocks<V, L, L / 2>(r);
#pragma GCC unroll 16
        for (int w = 0; w < L; ++w)
            x[L * part + w] = r[w];
    }
}

// The messages named in todo, L at a time: a lane whose message is done
// takes the next one, so that lanes of short messages do not idle.
template <class V, int L>
[[gnu::always_inline]] inline void DigestLanes(const std::vector<MD5::Pieces>& messages,
                                               const std::vector<size_t>& todo, std::vector<HashDigest>& digests)
{
    // An idle lane compresses this zero block, and its state is never read.
    static const uint8_t kIdle[64] = {};
    V state[4];
    BlockFeed feeds[L];
    size_t message[L];
    // Blocks each lane still has to compress; 0 marks an idle lane.
    uint64_t left[L];
    size_t next = 0;
    int busy = 0;
    // A lane takes the next message waiting, or idles when none is left.
    const auto take = [&](int l) {
        left[l] = 0;
        if (next < todo.size()) {
            message[l] = todo[next++];
            feeds[l] = BlockFeed(messages[message[l]]);
            left[l] = feeds[l].Blocks();
            ++busy;
        }
        // The lane's state restarts from the start words whether it took a message or now idles.
        for (int k = 0; k < 4; ++k)
            state[k][l] = kStart[k];
    };
    for (int l = 0; l < L; ++l)
        take(l);
    const uint8_t* blocks[L];
    while (busy > 0) {
        for (int l = 0; l < L; ++l)
            blocks[l] = left[l] ? feeds[l].Next() : kIdle;
        V x[16];
        WordsAcross(blocks, x);
        CompressLanes(state, x);
        for (int l = 0; l < L; ++l) {
            // A lane finishes when its count reaches 0 after this block. Its four words become the
            // digest, and it takes the next message in time for the next round.
            if (left[l] == 0 || --left[l] > 0)
                continue;
            HashDigest digest(new uint8_t[MD5::kDigestSize]);
            for (int k = 0; k < 4; ++k)
                StoreLE(digest.get() + 4 * k, state[k][l]);
            // Digests are stored by message number, so lanes may finish in any order.
            digests[message[l]] = std::move(digest);
            --busy;
            take(l);
        }
    }
}

// AVX-512 instructions are allowed for this function alone; it is called only when LaneCount found
// AVX-512F.
__attribute__((target("avx512f"))) void DigestLanes16(const std::vector<MD5::Pieces>& messages,
                                                       const std::vector<size_t>& todo,
                                                       std::vector<HashDigest>& digests)
{
    DigestLanes<Lanes16, 16>(messages, todo, digests);
}

__attribute__((target("avx2"))) void DigestLanes8(const std::vector<MD5::Pieces>& messages,
                                                   const std::vector<size_t>& todo, std::vector<HashDigest>& digests)
{
    DigestLanes<Lanes8, 8>(messages, todo, digests);
}

int LaneCount()
{
    // The CPU is checked once: 16 lanes with AVX-512F, 8 with AVX2, otherwise 1.
    static const int lanes = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 1;
    return lanes;
}

} // namespace

int MD5::Lanes()
{
    return LaneCount();
}

std::vector<HashDigest> MD5::DigestTogether(const std::vector<Pieces>& messages) const
{
    std::vector<HashDigest> digests(messages.size());
    // Messages whose pieces hold no bytes are skipped, and their slots stay default-constructed.
    std::vector<size_t> todo;
    for (size_t m = 0; m < messages.size(); ++m)
        for (const auto& piece : messages[m])
            if (!piece.empty()) {
                todo.push_back(m);
                break;
            }
    // With fewer than two messages, or no vector support, each message goes through Running in
    // turn.
    if (todo.size() < 2 || LaneCount() == 1) {
        for (const size_t m : todo) {
            Running running;
            for (const auto& piece : messages[m])
                running.Update(piece.data(), piece.size());
            digests[m] = running.Finish();
        }
        return digests;
    }
    if (LaneCount() == 16)
        DigestLanes16(messages, todo, digests);
    else
        DigestLanes8(messages, todo, digests);
    return digests;
}

std::string MD5::ToHex(const uint8_t* digest) const
{
    if (!digest)
        return std::string();
    // Upper-case hex, two digits per byte: the first byte gives text[0] and text[1].
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(2 * kDigestSize, '0');
    for (int i = 0; i < kDigestSize; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    return text;
}

HashDigest MD5::Digest(const uint8_t* data, uint64_t length) const
{
    // Null data or a zero length gives no digest.
    if (!data || length == 0)
        return nullptr;
    Context ctx;
    Update(ctx, data, length);
    HashDigest digest(new uint8_t[kDigestSize]);
    Final(ctx, digest.get());
    return digest;
}

HashDigest MD5::DigestFile(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    // Read in blocks that stay in the processor's cache while they are
    // hashed: faulting a mapped view in page by page costs more than the
    // digest itself on large files.
    int64_t size = 0;
    // OpenRegularFile also reports the size; a negative descriptor gives no digest.
    const int fd = OpenRegularFile(path, kNoSizeLimit, size);
    if (fd < 0)
        return nullptr;
    if (size <= 0) {
        ::close(fd);
        return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Reads 256 KiB at a time.
    constexpr size_t kBlock = size_t{256} << 10;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlock]);
    Context ctx;
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kBlock);
        // A read interrupted by a signal is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        // A read of 0 bytes ends the file; every byte read has already been hashed.
        if (n == 0)
            break;
        Update(ctx, buffer.get(), static_cast<uint64_t>(n));
        total += static_cast<uint64_t>(n);
    }
    ::close(fd);
    // A file emptied since fstat has no digest, as an empty one never has.
    if (total == 0)
        return nullptr;
    HashDigest digest(new uint8_t[kDigestSize]);
    Final(ctx, digest.get());
    return digest;
}

// Running holds its Context behind a pointer, so moving a Running moves only that pointer.
struct MD5::Running::State {
    Context context;
};

MD5::Running::Running() : state_(std::make_unique<State>()) {}
MD5::Running::~Running() = default;
MD5::Running::Running(Running&&) noexcept = default;
MD5::Running& MD5::Running::operator=(Running&&) noexcept = default;

void MD5::Running::Update(const uint8_t* data, uint64_t length)
{
    // Null or empty pieces are ignored and leave the digest unchanged.
    if (data && length > 0)
        ::Update(state_->context, data, length);
}

HashDigest MD5::Running::Finish()
{
    // When nothing was fed, Finish returns no digest, and the state is still fresh.
    if (state_->context.bitCount == 0)
        return nullptr;
    HashDigest digest(new uint8_t[kDigestSize]);
    Final(state_->context, digest.get());
    // A fresh state follows the digest, so the same Running can take a new message.
    state_ = std::make_unique<State>();
    return digest;
}

HashDigest MD5::DigestStream(TMemoryStream* stream) const
{
    if (!stream)
        return nullptr;
    // Digests the stream's whole memory; an empty stream gets no digest.
    return Digest(stream->Memory(), static_cast<uint64_t>(stream->GetSize()));
}
