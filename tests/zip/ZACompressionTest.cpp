/*
 * Tests the archive's checksum, compression and classic PKZip cipher routines against fixed
 * values, against zlib, and against the `zip` and `unzip` command-line tools. Sample builds
 * repeatable, partly compressible text that most tests use as input. Le16/Le32 read little-endian
 * fields out of a zip file, and Put16/Put32 append them when an archive is built by hand. The
 * cipher tests check several things: whole-buffer, batched and piecewise encryption all give the
 * same bytes and leave the same keys as a byte-at-a-time pass, and the streams interoperate with
 * the external tools.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <zlib.h>

#include "tests/support/TempDir.h"
#include "zip/EZAException.h"
#include "zip/ZACompression.h"

namespace {

uint32_t ItemCrc(const std::string& s) {
    // CRC32 works on the raw register, so the register starts at all ones and the result is
    // inverted to give the usual CRC-32 value.
    return ~CRC32(0xFFFFFFFF, s.data(), static_cast<int64_t>(s.size()));
}

std::string Sample(size_t n) {
    // A fixed seed makes every run see the same bytes, so a failure can be reproduced.
    std::mt19937 gen(7);
    std::string s;
    const char* words[] = {"portfolio ", "artwork ", "\xC3\xA9t\xC3\xA9 ", "canvas\n", "oil "};
    while (s.size() < n)
        s += words[gen() % 5];
    // Overwrites about one byte in fifty with a random value, so the text is not pure repetition;
    // for n = 5000 that is 100 bytes.
    for (size_t i = 0; i < n / 50; ++i)
        s[gen() % s.size()] = char(gen());
    // The last word appended may overshoot n, so the text is trimmed to exactly n bytes.
    s.resize(n);
    return s;
}

uint16_t Le16(const std::string& b, size_t at) {
    // Low byte first; Le32 joins two such halves the same way.
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}
uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t(Le16(b, at)) | (uint32_t(Le16(b, at + 2)) << 16);
}
void Put16(std::string& b, uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}

TEST(CRC32Test, KnownValues) {
    EXPECT_EQ(ItemCrc("123456789"), 0xCBF43926u);
    EXPECT_EQ(ItemCrc("abc"), 0x352441C2u);
    // A zero length must leave the register untouched, whatever the pointer is.
    EXPECT_EQ(CRC32(0x12345678u, "x", 0), 0x12345678u);
    EXPECT_EQ(CRC32(0x12345678u, nullptr, 5), 0x12345678u);
    // Updating in pieces equals one pass, and agrees with zlib.
    std::string data = Sample(100000);
    // The split at 777 bytes falls inside the data rather than on a block edge, so the register
    // has to carry over correctly between calls.
    uint32_t reg = 0xFFFFFFFF;
    UpdateCRC(data.data(), 777, reg);
    UpdateCRC(data.data() + 777, static_cast<int64_t>(data.size() - 777), reg);
    // zlib's crc32 does its own inversion from a start of 0, so it is compared with the inverted
    // register.
    EXPECT_EQ(~reg, crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

TEST(CompressionSettingsTest, LevelsModesAndTables) {
    EXPECT_EQ(ModeFromLevel(clNone), 0);
    EXPECT_EQ(ModeFromLevel(clFastest), 1);
    EXPECT_EQ(ModeFromLevel(clNormal), 6);
    EXPECT_EQ(ModeFromLevel(clMax), 9);
    // Indexed by mode from 0 to 10; mode 10, past the valid range, is expected to map back to
    // clNone.
    const TZACompressionLevel levels[] = {clNone,   clFastest, clFastest, clFastest, clNormal, clNormal,
                                          clNormal, clMax,     clMax,     clMax,     clNone};
    for (int mode = 0; mode <= 10; ++mode)
        EXPECT_EQ(LevelFromMode(uint8_t(mode)), levels[mode]) << mode;
    EXPECT_EQ(BlockSizeForMode(1), 524288u);
    EXPECT_EQ(BlockSizeForMode(0), 1048576u);
    EXPECT_EQ(BlockSizeForMode(9), 1572864u);
    // A mode outside the table is expected to get the same block size as mode 0.
    EXPECT_EQ(BlockSizeForMode(12), 1048576u);
    EXPECT_EQ(ZlibHeaderForMode(1), (std::array<uint8_t, 2>{0x78, 0x01}));
    EXPECT_EQ(ZlibHeaderForMode(6), (std::array<uint8_t, 2>{0x78, 0x9C}));
    // Mode 10 is expected to yield an all-zero header.
    EXPECT_EQ(ZlibHeaderForMode(10), (std::array<uint8_t, 2>{0, 0}));
    EXPECT_THROW(CheckCompression(Z_DATA_ERROR), ECompressionError);
    EXPECT_THROW(CheckDecompression(Z_MEM_ERROR), EDecompressionError);
    // A success code is passed back as the return value instead of throwing.
    EXPECT_EQ(CheckDecompression(Z_STREAM_END), Z_STREAM_END);
}

TEST(DeflateTest, RoundTripAtEveryLevelAndAcrossBlocks) {
    // 1.3 MB spans several input blocks at the fast levels.
    std::string data = Sample(1300000);
    // Level 0 is included, so the stored path is round-tripped as well.
    for (int level = 0; level <= 9; ++level) {
        std::vector<uint8_t> packed = DeflateRaw(data.data(), data.size(), level);
        std::vector<uint8_t> back = InflateRaw(packed.data(), packed.size(), data.size());
        ASSERT_EQ(std::string(back.begin(), back.end()), data) << level;
        // zlib itself reads the raw stream the same way.
        z_stream zs{};
        // Negative window bits tell zlib to read a raw deflate stream with no zlib header or
        // trailer.
        ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
        std::string out(data.size(), '\0');
        zs.next_in = packed.data();
        zs.avail_in = uInt(packed.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        // The output buffer is exactly the input size, so a single Z_FINISH call must reach the
        // end of the stream.
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END) << level;
        inflateEnd(&zs);
        EXPECT_EQ(out, data);
    }
    // Even empty input must produce a stream that InflateRaw accepts and that decodes to nothing.
    std::vector<uint8_t> empty = DeflateRaw("", 0, 1);
    EXPECT_TRUE(InflateRaw(empty.data(), empty.size(), 0).empty());
}

TEST(DeflateTest, BombAndCorruptDataAreRefused) {
    std::string zeros(10 * 1024 * 1024, '\0');
    std::vector<uint8_t> packed = DeflateRaw(zeros.data(), zeros.size(), 9);
    // Ten MiB of zeros must shrink below 20000 bytes; that ratio is what makes this a bomb.
    ASSERT_LT(packed.size(), 20000u);
    // Recorded as 1000 bytes: never more than that is produced.
    TZAInflater inflater(1000);
    std::vector<uint8_t> out;
    try {
        inflater.Decompress(packed.data(), packed.size(), out);
        FAIL() << "a bomb was inflated";
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 57);
    }
    // Whatever was produced before the throw must stay within the recorded size.
    EXPECT_LE(out.size(), 1000u);

    std::vector<uint8_t> bad = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_THROW(InflateRaw(bad.data(), bad.size(), 10), EDecompressionError);
    std::vector<uint8_t> text = DeflateRaw("hello hello hello", 17, 6);
    EXPECT_THROW(InflateRaw(text.data(), text.size() - 2, 17), EDecompressionError); // cut short
    // Asking for one byte more than the data holds also fails, so InflateRaw insists on the exact
    // size.
    EXPECT_THROW(InflateRaw(text.data(), text.size(), 18), EDecompressionError);     // too short
}

TEST(PKZipCipherTest, KeysAndRoundTrip) {
    TZACryptKeys keys;
    keys.InitKeys("");
    EXPECT_EQ(keys.Key0, 0x12345678u);
    EXPECT_EQ(keys.Key1, 0x23456789u);
    EXPECT_EQ(keys.Key2, 0x34567890u);

    std::string plain = Sample(5000);
    std::vector<uint8_t> buf(kPKZipHeaderSize + plain.size());
    TZACryptKeys enc;
    uint32_t crc = ItemCrc(plain);
    // MakeHeader writes the encrypted header and moves enc's keys past it, so EncryptRange
    // continues the same key stream.
    enc.MakeHeader("s\xC3\xA9same", crc, buf.data());
    std::memcpy(buf.data() + kPKZipHeaderSize, plain.data(), plain.size());
    // Encrypts in place, starting right after the header, for plain.size() bytes.
    enc.EncryptRange(buf.data(), kPKZipHeaderSize, plain.size());

    TZACryptKeys dec;
    std::vector<uint8_t> copy = buf;
    dec.InitKeysAndDecryptHeader("s\xC3\xA9same", copy.data());
    // Zero flags and time are passed, so the header is checked against the crc.
    EXPECT_TRUE(PKZipHeaderMatches(copy.data(), 0, 0, crc));
    dec.DecryptBuffer(copy.data() + kPKZipHeaderSize, plain.size());
    EXPECT_EQ(std::string(copy.begin() + kPKZipHeaderSize, copy.end()), plain);

    TZACryptKeys other;
    copy = buf;
    other.InitKeysAndDecryptHeader("wrong", copy.data());
    other.DecryptBuffer(copy.data() + kPKZipHeaderSize, plain.size());
    // Only the content is compared here; a wrong password can still pass the one-byte header
    // check.
    EXPECT_NE(std::string(copy.begin() + kPKZipHeaderSize, copy.end()), plain);
}

// Items decrypted side by side give what each one's own decryption gives,
// and leave each one's keys where it would: the next piece goes on from there.
TEST(PKZipCipherTest, ItemsDecryptedTogetherMatchEachAlone) {
    // Both odd and even counts are used, so any grouping of streams inside DecryptTogether ends
    // with a partial group somewhere.
    for (const size_t streams : {size_t{1}, size_t{2}, size_t{5}, size_t{8}, size_t{9}, size_t{17}}) {
        SCOPED_TRACE(streams);
        std::vector<TZACryptKeys> alone(streams), together(streams);
        std::vector<std::vector<uint8_t>> expected(streams), data(streams);
        std::vector<TZACryptKeys*> keys;
        std::vector<uint8_t*> buffers;
        for (size_t j = 0; j < streams; ++j) {
            alone[j].InitKeys("password " + std::to_string(j));
            // Both sides start from the same keys for each password.
            together[j] = alone[j];
            // Lengths differ by j, but the pieces below add up to 3000 bytes, so the last j bytes
            // of each buffer stay encrypted on both sides and still compare equal.
            const std::string bytes = Sample(3000 + j);
            expected[j].assign(bytes.begin(), bytes.end());
            data[j] = expected[j];
            keys.push_back(&together[j]);
            buffers.push_back(data[j].data());
        }
        size_t at = 0;
        // The zero-length piece checks that an empty call leaves the keys where they were.
        for (const size_t piece : {size_t{1000}, size_t{0}, size_t{2000}}) {
            for (size_t j = 0; j < streams; ++j)
                alone[j].DecryptBuffer(expected[j].data() + at, piece);
            DecryptTogether(keys.data(), buffers.data(), streams, piece);
            // Each buffer pointer moves on by the piece just decrypted, so the next call continues
            // from there.
            for (uint8_t*& buffer : buffers)
                buffer += piece;
            at += piece;
        }
        for (size_t j = 0; j < streams; ++j) {
            EXPECT_EQ(data[j], expected[j]) << j;
            EXPECT_EQ(together[j].Key0, alone[j].Key0);
            EXPECT_EQ(together[j].Key1, alone[j].Key1);
            EXPECT_EQ(together[j].Key2, alone[j].Key2);
        }
    }
}

// The cipher written down a byte at a time, for what EncryptRange must give.
void EncryptByteByByte(TZACryptKeys& keys, uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        data[i] = keys.EncryptByte(data[i]);
}

// EncryptRange takes four bytes at a step and the rest one by one: every
// size around the step, from keys fresh and keys after a header, called
// whole or in pieces that break the steps, gives the bytes and the keys of
// the byte-at-a-time cipher.
TEST(PKZipCipherTest, EncryptRangeMatchesTheCipherByteByByte) {
    std::mt19937 gen(11);
    // Kind 0 gives random bytes, kind 1 all zeros and kind 2 all 0xFF.
    const auto bytes = [&gen](size_t n, int kind) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v)
            b = kind == 0 ? uint8_t(gen()) : kind == 1 ? uint8_t(0) : uint8_t(0xFF);
        return v;
    };
    // The sizes sit on both sides of multiples of four, so every remainder of the four-byte step
    // is exercised.
    for (const size_t size : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 255, 4096, 65539}) {
        for (const int kind : {0, 1, 2}) {
            for (const bool header : {false, true}) {
                SCOPED_TRACE(std::to_string(size) + " bytes of kind " + std::to_string(kind) +
                             (header ? " after a header" : ""));
                TZACryptKeys reference;
                reference.InitKeys("pässword " + std::to_string(size));
                if (header) {
                    std::vector<uint8_t> head(kPKZipHeaderSize);
                    // The header is thrown away; the call is only there to advance the keys the
                    // way a real item would.
                    reference.MakeHeader("pässword", 0xA1B2C3D4u, head.data());
                }
                const std::vector<uint8_t> plain = bytes(size, kind);
                std::vector<uint8_t> expected = plain;
                // The copies are taken before the reference pass moves the reference keys on.
                TZACryptKeys whole = reference, pieces = reference;
                EncryptByteByByte(reference, expected.data(), expected.size());

                std::vector<uint8_t> once(plain.size() + 3, 0xEE);
                std::memcpy(once.data() + 3, plain.data(), plain.size());
                whole.EncryptRange(once.data(), 3, plain.size());
                EXPECT_EQ(std::vector<uint8_t>(once.begin() + 3, once.end()), expected);
                EXPECT_EQ(std::vector<uint8_t>(once.begin(), once.begin() + 3), std::vector<uint8_t>(3, 0xEE));

                std::vector<uint8_t> split = plain;
                // Piece sizes run 1, 3, 5, 7, 2, 4, 6, 8 and then cycle through 3 to 8, so most
                // pieces end partway through a four-byte step.
                for (size_t at = 0, n = 1; at < split.size(); at += n, n = n % 7 + 2) {
                    // The last piece is clipped to what remains.
                    n = std::min(n, split.size() - at);
                    pieces.EncryptRange(split.data(), at, n);
                }
                EXPECT_EQ(split, expected);
                for (const TZACryptKeys* keys : {&whole, &pieces}) {
                    EXPECT_EQ(keys->Key0, reference.Key0);
                    EXPECT_EQ(keys->Key1, reference.Key1);
                    EXPECT_EQ(keys->Key2, reference.Key2);
                }
            }
        }
    }
}

TEST(PKZipCipherTest, DecryptsAnItemMadeByZip) {
    TempDir dir;
    std::string content = Sample(20000);
    dir.Write("f.txt", content);
    std::string out;
    ASSERT_EQ(RunCommand("cd '" + dir.Path().string() + "' && zip -q -P 'pa ss' a.zip f.txt", &out), 0)
        << out;
    std::string zip = ReadFileBytes(dir / "a.zip");
    // The archive must begin with a local header; the fixed 30-byte header holds flags at 6,
    // method at 8, time at 10, crc at 14, compressed size at 18, and name and extra lengths at 26
    // and 28.
    ASSERT_EQ(Le32(zip, 0), 0x04034B50u);
    uint16_t flags = Le16(zip, 6);
    uint16_t method = Le16(zip, 8);
    uint16_t time = Le16(zip, 10);
    uint32_t crc = Le32(zip, 14);
    uint32_t csize = Le32(zip, 18);
    // The item data starts after the 30 fixed bytes, the name and the extra field.
    size_t data = 30 + Le16(zip, 26) + Le16(zip, 28);
    // Bit 0 marks the item as encrypted.
    ASSERT_TRUE(flags & 1);
    if (flags & 8) {
        // Sizes in a descriptor behind the data: take them from the central header.
        size_t cd = zip.rfind(std::string("PK\x01\x02", 4));
        ASSERT_NE(cd, std::string::npos);
        crc = Le32(zip, cd + 16);
        csize = Le32(zip, cd + 20);
    }
    // The compressed size includes the 12-byte encryption header that is skipped below.
    std::vector<uint8_t> item(zip.begin() + data, zip.begin() + data + csize);
    TZACryptKeys keys;
    keys.InitKeysAndDecryptHeader("pa ss", item.data());
    EXPECT_TRUE(PKZipHeaderMatches(item.data(), flags, time, crc));
    keys.DecryptBuffer(item.data() + 12, item.size() - 12);
    std::vector<uint8_t> plain;
    // Method 8 is deflate; anything else is taken as stored bytes.
    if (method == 8)
        plain = InflateRaw(item.data() + 12, item.size() - 12, content.size());
    else
        plain.assign(item.begin() + 12, item.end());
    EXPECT_EQ(std::string(plain.begin(), plain.end()), content);
    EXPECT_EQ(ItemCrc(content), crc);
}

TEST(PKZipCipherTest, UnzipReadsAnItemWeEncrypted) {
    TempDir dir;
    std::string content = Sample(30000);
    uint32_t crc = ItemCrc(content);
    std::vector<uint8_t> packed = DeflateRaw(content.data(), content.size(), 1);
    std::vector<uint8_t> body(kPKZipHeaderSize + packed.size());
    TZACryptKeys keys;
    keys.MakeHeader("secret", crc, body.data());
    std::memcpy(body.data() + kPKZipHeaderSize, packed.data(), packed.size());
    keys.EncryptRange(body.data(), kPKZipHeaderSize, packed.size());

    const std::string name = "item.txt";
    // The fields from version-needed to extra length are laid out the same way in the local and
    // the central header, so one lambda writes both.
    auto fixed = [&](std::string& b) {
        Put16(b, 20);
        Put16(b, 1);  // encrypted
        Put16(b, 8);  // deflated
        Put16(b, 0);  // time
        Put16(b, 0x21); // 1980-01-01
        Put32(b, crc);
        // The compressed size counts the 12-byte encryption header as well as the deflated data.
        Put32(b, uint32_t(body.size()));
        Put32(b, uint32_t(content.size()));
        Put16(b, uint16_t(name.size()));
        Put16(b, 0);
    };
    std::string zip;
    Put32(zip, 0x04034B50);
    fixed(zip);
    zip += name;
    zip.append(reinterpret_cast<const char*>(body.data()), body.size());
    size_t cdStart = zip.size();
    Put32(zip, 0x02014B50);
    // A central header has a version-made-by field ahead of the shared fields.
    Put16(zip, 20);
    fixed(zip);
    Put16(zip, 0); // comment
    Put16(zip, 0); // disk
    Put16(zip, 0); // internal
    Put32(zip, 0x20);
    Put32(zip, 0); // offset
    zip += name;
    size_t cdSize = zip.size() - cdStart;
    // The end record: disk numbers 0, one entry on this disk and one in total, then the directory
    // size and offset and an empty comment.
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, uint32_t(cdSize));
    Put32(zip, uint32_t(cdStart));
    Put16(zip, 0);
    std::string path = dir.Write("ours.zip", zip);

    std::string out;
    // The `-t` option makes unzip decrypt and inflate the item and check its crc, so passing
    // proves the cipher and the stream agree.
    ASSERT_EQ(RunCommand("unzip -tq -P secret '" + path + "'", &out), 0) << out;
    EXPECT_EQ(RunCommand("unzip -p -P secret '" + path + "' item.txt > '" + (dir / "x") + "'"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "x"), content);
    EXPECT_NE(RunCommand("unzip -tq -P wrong '" + path + "'", &out), 0);
}

} // namespace
