/*
 * Checks the MD5 hasher against reference vectors and against the md5sum command through its byte,
 * stream, file and many-messages entry points, and checks that empty, null or unreadable input
 * gives a null digest without leaving a descriptor open. The FileMap tests map a whole file
 * read-only, open it twice, close it, let the destructor close it, refuse what cannot be mapped
 * and read past 4 GiB in a sparse file. Open descriptors are counted from /proc/self/fd, so those
 * checks depend on Linux's proc filesystem.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/FileMap.h"
#include "model/MD5.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/support/TempDir.h"

using namespace std::string_literals;

namespace {

// ToHex takes the raw digest bytes that HashDigest holds, and writes upper-case hex.
std::string Hex(const MD5& md5, const HashDigest& digest)
{
    return md5.ToHex(digest.get());
}

HashDigest DigestOf(const MD5& md5, const std::string& bytes)
{
    return md5.Digest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Nothing is written for an empty string, so it yields an empty stream, which DigestStream answers
// with a null digest.
TMemoryStream StreamOf(const std::string& bytes)
{
    TMemoryStream stream;
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return stream;
}

// The directory iterator's own descriptor shows up in the listing, but it does so on every call,
// so before-and-after counts still compare.
size_t OpenDescriptorCount()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The test suite of the algorithm's reference, less the empty message, whose
// digest this class never produces.
const struct {
    // The message is hashed as its characters without the terminating zero; the hex is upper case
    // as ToHex writes it.
    const char* message;
    const char* hex;
} kReferenceVectors[] = {
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

} // namespace

TEST(MD5, ReferenceVectorsThroughDataStreamAndFile)
{
    TempDir dir;
    MD5 md5;
    // Calls ToHex through the Hasher base reference to check that it is reachable through that
    // interface.
    const Hasher& hasher = md5;
    for (const auto& v : kReferenceVectors) {
        SCOPED_TRACE(v.message);
        const std::string message = v.message;

        EXPECT_EQ(hasher.ToHex(DigestOf(md5, message).get()), v.hex);

        TMemoryStream stream = StreamOf(message);
        // No position is set after writing; DigestStream hashes the whole content whatever the
        // position, as a test below checks.
        EXPECT_EQ(Hex(md5, md5.DigestStream(&stream)), v.hex);

        // Every vector rewrites the same file name, so each digest reads only the current message.
        const std::string path = dir.Write("vector.bin", message);
        EXPECT_EQ(Hex(md5, md5.DigestFile(path)), v.hex);
    }
}

TEST(MD5, AgreesWithMd5sumAcrossBlockBoundaries)
{
    // Lengths around the padding limits (55/56 bytes and 64-byte blocks) and
    // one large enough to take many whole blocks straight from the input.
    TempDir dir;
    MD5 md5;
    // 55 bytes plus the 0x80 byte and the 8-byte length fill one 64-byte block exactly, while 56
    // needs a second; 1 MiB + 3 takes many whole blocks and a short tail.
    for (size_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, (1u << 20) + 3}) {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        // The seed differs by length; each step is a linear congruential update whose top byte
        // becomes the next byte.
        uint32_t x = static_cast<uint32_t>(length) * 2654435761u;
        for (char& c : bytes) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        const std::string path = dir.Write("data.bin", bytes);
        std::string out;
        // The quoted path survives spaces; md5sum prints 32 lower-case hex digits first, which are
        // upper-cased to match ToHex.
        ASSERT_EQ(RunCommand("md5sum '" + path + "'", &out), 0) << out;
        std::string expected = out.substr(0, 32);
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

        EXPECT_EQ(Hex(md5, md5.DigestFile(path)), expected);
        EXPECT_EQ(Hex(md5, DigestOf(md5, bytes)), expected);
    }
}

// Messages hashed side by side give the digest each gives alone: lengths
// around the block and padding edges, pieces cut anywhere (empty ones too),
// more messages than lanes and of unlike lengths, so that lanes take new
// messages while others run on, and empty messages among them.
TEST(MD5, MessagesHashedTogetherGiveTheirOwnDigests)
{
    const MD5 md5;
    std::string bytes(300000, '\0');
    // The same xorshift32 sequence as elsewhere fills 300000 bytes for the messages to be cut
    // from.
    uint32_t noise = 2463534242u;
    for (char& c : bytes) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        c = char(noise);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t lengths[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099, 65536, 299999, 0, 3, 77777, 64};
    std::vector<MD5::Pieces> messages;
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < std::size(lengths); ++k) {
            const size_t length = lengths[k];
            // Taking the offset modulo size - length keeps each message inside the buffer; for
            // 299999 bytes the modulus is 1, so it starts at the buffer's start.
            const uint8_t* start = data + (k * 131 + size_t(round) * 7) % (bytes.size() - length);
            // Cut at a few places, one of them where nothing is between.
            const size_t cuts[] = {std::min<size_t>(length, 54 + size_t(round)), std::min<size_t>(length, 54 + size_t(round)),
                                   length - std::min<size_t>(length, 37 * k)};
            MD5::Pieces pieces;
            size_t at = 0;
            for (const size_t cut : cuts) {
                const size_t end = std::max(at, cut);
                pieces.emplace_back(start + at, end - at);
                at = end;
            }
            pieces.emplace_back(start + at, length - at);
            messages.push_back(pieces);
            // A zero-length message expects "", as ToHex gives for the null digest that Digest
            // returns on zero bytes.
            expected.push_back(length ? Hex(md5, md5.Digest(start, length)) : "");
        }
    // Three rounds of 18 lengths make 54 messages, one digest each in the same order.
    const std::vector<HashDigest> digests = md5.DigestTogether(messages);
    ASSERT_EQ(digests.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(Hex(md5, digests[i]), expected[i]) << "message " << i;
    // The reference vectors, together.
    const std::string abc = "abc", fox = "The quick brown fox jumps over the lazy dog";
    // Each message here is a single piece holding the whole string.
    const std::vector<HashDigest> two = md5.DigestTogether(
        {{{reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}},
         {{reinterpret_cast<const uint8_t*>(fox.data()), fox.size()}}});
    EXPECT_EQ(Hex(md5, two[0]), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Hex(md5, two[1]), "9E107D9D372BB6826BD81D3542A419D6");
}

TEST(MD5, StreamDigestCoversTheWholeContentWhateverThePosition)
{
    MD5 md5;
    TMemoryStream stream = StreamOf("message digest");
    // The position is tried at the start, in the middle and at the end of the 14 bytes.
    for (int64_t position : {int64_t{0}, int64_t{7}, int64_t{14}}) {
        stream.SetPosition(position);
        EXPECT_EQ(Hex(md5, md5.DigestStream(&stream)), "F96B697D7CB7938D525A2F31AAF161D0");
        // The stream's position is left as it was before hashing.
        EXPECT_EQ(stream.GetPosition(), position);
    }
}

TEST(MD5, NoInputGivesNoDigest)
{
    TempDir dir;
    MD5 md5;
    const uint8_t byte = 'a';
    EXPECT_EQ(md5.Digest(&byte, 0), nullptr);
    EXPECT_EQ(md5.Digest(nullptr, 1), nullptr);

    TMemoryStream empty;
    EXPECT_EQ(md5.DigestStream(&empty), nullptr);
    EXPECT_EQ(md5.DigestStream(nullptr), nullptr);

    // Counted before the file attempts, so a descriptor left open by a failed open shows up below.
    const size_t descriptors = OpenDescriptorCount();
    EXPECT_EQ(md5.DigestFile(""), nullptr);
    EXPECT_EQ(md5.DigestFile(dir / "missing.bin"), nullptr);
    EXPECT_EQ(md5.DigestFile(dir.Write("empty.bin", "")), nullptr);
    // A directory gives no digest either.
    EXPECT_EQ(md5.DigestFile(dir.Path().string()), nullptr);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    EXPECT_EQ(md5.ToHex(nullptr), "");
}

TEST(MD5, ToHexWritesTwoUpperCaseDigitsPerByte)
{
    MD5 md5;
    // The bytes cover 0 and F in both nibbles and letters A to F, so padding and case are both
    // checked.
    const uint8_t digest[16] = {0x00, 0x01, 0x0F, 0x10, 0x9A, 0xAB, 0xF0, 0xFF,
                                0x05, 0x50, 0xC3, 0x3C, 0x7E, 0xE7, 0x80, 0x08};
    EXPECT_EQ(md5.ToHex(digest), "00010F109AABF0FF0550C33C7EE78008");
}

TEST(FileMap, MapsTheWholeFileReadOnly)
{
    TempDir dir;
    // The s suffix keeps the embedded zero and what follows it; a plain literal would stop at the
    // zero.
    const std::string content = "portfolio bytes\0with a zero"s;
    const std::string path = dir.Write("file.bin", content);

    const size_t descriptors = OpenDescriptorCount();
    {
        FileMap map(path);
        // Constructing only records the path; nothing is mapped until Open.
        EXPECT_FALSE(map.IsOpen());
        EXPECT_EQ(map.GetData(), nullptr);
        ASSERT_TRUE(map.Open());
        EXPECT_TRUE(map.IsOpen());
        ASSERT_EQ(map.GetSize(), content.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.GetData()), map.GetSize()), content);

        // Opening again maps afresh without leaking the first mapping.
        ASSERT_TRUE(map.Open());
        EXPECT_EQ(map.GetSize(), content.size());

        // Close drops the mapping and its descriptor, bringing the count back to where it started.
        map.Close();
        EXPECT_FALSE(map.IsOpen());
        EXPECT_EQ(map.GetData(), nullptr);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);

        // Left open on purpose so that the destructor has to close it.
        ASSERT_TRUE(map.Open());
    }
    // The destructor closes a map left open.
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(FileMap, RefusesWhatCannotBeMapped)
{
    TempDir dir;
    const size_t descriptors = OpenDescriptorCount();
    // A missing file, an empty file, a directory and a character device of size zero are all
    // refused.
    for (const std::string& path : {dir / "missing.bin", dir.Write("empty.bin", ""), dir.Path().string(),
                                    std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        FileMap map(path);
        EXPECT_FALSE(map.Open());
        EXPECT_FALSE(map.IsOpen());
        EXPECT_EQ(map.GetData(), nullptr);
        EXPECT_EQ(map.GetSize(), 0u);
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(FileMap, MapsFilesBeyondFourGiB)
{
    TempDir dir;
    const std::string path = dir / "sparse.bin";
    // 5 GiB plus 3 bytes, more than a 32-bit size can hold.
    const uint64_t size = (uint64_t{5} << 30) + 3;
    {
        // Seeking past the end and writing one byte leaves a sparse file whose gap reads as zeros.
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - 1));
        out.put('Z');
        ASSERT_TRUE(out.good());
    }
    FileMap map(path);
    ASSERT_TRUE(map.Open());
    EXPECT_EQ(map.GetSize(), size);
    EXPECT_EQ(map.GetData()[size - 1], 'Z');
    // A byte exactly 4 GiB in reads as zero, so offsets beyond 32 bits reach the right place.
    EXPECT_EQ(map.GetData()[uint64_t{4} << 30], 0);
}
