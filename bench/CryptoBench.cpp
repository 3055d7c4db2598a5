// Our AES-256 counter mode, SHA-1 and PBKDF2-HMAC-SHA1 side by side with
// OpenSSL's, then the throughput ratios; and the classic ZIP cipher over
// several items one by one and side by side. Both sides use the processor's AES
// and SHA instructions where it has them; "--benchmark_filter" picks cases.
#include <openssl/evp.h>
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zip/AesHardware.h"
#include "zip/CipherRijndael.h"
#include "zip/PBKDF2.h"
#include "zip/Sha1.h"
#include "zip/ZACompression.h"

namespace {

// One MiB (1,048,576 bytes) per round; every throughput case multiplies its rounds by this, or by
// items times this, for the bytes it reports.
constexpr size_t kBufferSize = size_t{1} << 20;
// Used only by SameResults; the timed PBKDF2 cases take their counts, 1000 and 10000, from their
// Args.
constexpr int kIterations = 1000;  // the count of one AES archive item
// 66 = 32 + 32 + 2; with SHA-1's 20-byte output, PBKDF2 runs ceil(66 / 20) = 4 blocks, each of the
// full iteration count.
constexpr size_t kDerived = 66;    // AES-256 item: two keys and the verifier

// Both our cipher and OpenSSL's get these same key bytes, so SameResults can compare their output
// byte for byte.
const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kSalt[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
const char kPassword[] = "a portfolio password";

// The buffer is encrypted in place, so each round works on the previous round's output; CTR speed
// does not depend on the data.
void OursAesCtr(benchmark::State& state)
{
    std::vector<uint8_t> data(kBufferSize, 0x5A);
    uint8_t key[32];
    std::memcpy(key, kKey, sizeof key);
    TCipher_Rijndael cipher(key, sizeof key);
    cipher.SetMode(kModeCTR);
    for (auto _ : state) {
        cipher.EncryptBuffer(data.data(), data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

// The IV's first byte is 1 and the rest are zero; one context serves every round, so the counter
// keeps running across rounds and is freed only after the loop.
void OpenSslAesCtr(benchmark::State& state)
{
    std::vector<uint8_t> data(kBufferSize, 0x5A);
    // Only the first byte is given, so the other 15 start at zero.
    uint8_t iv[16] = {1};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, kKey, iv);
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

// SHA-1 is the larger cost inside an AES item: its code covers every byte.
void OursSha1(benchmark::State& state)
{
    std::vector<uint8_t> data(kBufferSize, 0x5A);
    TDigestBuffer out;
    for (auto _ : state) {
        Digest(Sha1Descriptor(), data.data(), data.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

// One-shot digest per round; the 20-byte result fits `out` exactly.
void OpenSslSha1(benchmark::State& state)
{
    std::vector<uint8_t> data(kBufferSize, 0x5A);
    unsigned char out[20];
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), out, nullptr, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

// state.range(0): the iteration count.
void OursPbkdf2(benchmark::State& state)
{
    uint8_t out[kDerived];
    for (auto _ : state) {
        // Our argument order differs from OpenSSL's: out length and buffer come before the
        // iteration count, and the salt length comes last; `sizeof kPassword - 1` drops the
        // terminating NUL (20 of 21 bytes).
        DeriveKey(kPassword, sizeof kPassword - 1, kSalt, kDerived, out, int(state.range(0)), sizeof kSalt);
        benchmark::DoNotOptimize(out);
    }
}

void OpenSslPbkdf2(benchmark::State& state)
{
    uint8_t out[kDerived];
    for (auto _ : state) {
        // OpenSSL takes the salt length before the iteration count, then the key length and
        // buffer.
        PKCS5_PBKDF2_HMAC_SHA1(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, int(state.range(0)), kDerived,
                               out);
        benchmark::DoNotOptimize(out);
    }
}

// The classic ZIP cipher over state.range(0) items of 1 MiB: each item on
// its own (the cipher waits on every byte before the next), then all side
// by side, as an open decrypts its artworks.
void ClassicOneByOne(benchmark::State& state)
{
    // Each item has its own keys and buffer, decrypted strictly in turn; with 4 items a round
    // covers 4 MiB.
    const size_t items = size_t(state.range(0));
    std::vector<std::vector<uint8_t>> data(items, std::vector<uint8_t>(kBufferSize, 0x5A));
    std::vector<TZACryptKeys> keys(items);
    for (auto _ : state) {
        for (size_t i = 0; i < items; ++i)
            keys[i].DecryptBuffer(data[i].data(), data[i].size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(items * kBufferSize));
}

// Encrypting 1 MiB as a save does (EncryptRange, four bytes at a step), and
// a byte at a time as the cipher is written down (EncryptByte).
void ClassicEncrypt(benchmark::State& state)
{
    std::vector<uint8_t> data(kBufferSize, 0x5A);
    TZACryptKeys keys;
    for (auto _ : state) {
        // Offset 0 with the full length covers the whole 1 MiB in one call.
        keys.EncryptRange(data.data(), 0, data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void ClassicEncryptByteByByte(benchmark::State& state)
{
    std::vector<uint8_t> data(kBufferSize, 0x5A);
    TZACryptKeys keys;
    for (auto _ : state) {
        // The keys change with every byte, so the bytes must go through in order.
        for (uint8_t& byte : data)
            byte = keys.EncryptByte(byte);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void ClassicTogether(benchmark::State& state)
{
    // DecryptTogether takes parallel arrays: keyOf[i] pairs with bufferOf[i], and every buffer is
    // kBufferSize long.
    const size_t items = size_t(state.range(0));
    std::vector<std::vector<uint8_t>> data(items, std::vector<uint8_t>(kBufferSize, 0x5A));
    std::vector<TZACryptKeys> keys(items);
    // The pointers stay valid because keys and data are not resized after this.
    std::vector<TZACryptKeys*> keyOf;
    std::vector<uint8_t*> bufferOf;
    for (size_t i = 0; i < items; ++i) {
        keyOf.push_back(&keys[i]);
        bufferOf.push_back(data[i].data());
    }
    for (auto _ : state) {
        DecryptTogether(keyOf.data(), bufferOf.data(), items, kBufferSize);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(items * kBufferSize));
}

// Both sides must compute the same bytes before their times mean anything.
bool SameResults()
{
    // Encrypting zeros in CTR mode yields the keystream itself, so `theirs` is rebuilt as AES-ECB
    // of each counter block.
    std::vector<uint8_t> ours(4096, 0), theirs(4096, 0);
    uint8_t key[32];
    std::memcpy(key, kKey, sizeof key);
    TCipher_Rijndael cipher(key, sizeof key);
    cipher.SetMode(kModeCTR);
    cipher.EncryptBuffer(ours.data(), ours.data(), ours.size());
    // Our counter starts at 1 in the low byte; for 256 blocks the little- and
    // big-endian increments only differ in byte order of the counter block.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, kKey, nullptr);
    // With padding off, each 16-byte update returns exactly 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // 4096 / 16 = 256 blocks.
    for (size_t block = 0; block < ours.size() / 16; ++block) {
        uint8_t counter[16] = {};
        // The counter is block + 1, written little-endian into bytes 0 to 7; block 0 gives
        // counter[0] = 1, and block 255 gives counter[0] = 0 and counter[1] = 1.
        uint64_t value = block + 1;
        for (int i = 0; i < 8; ++i)
            counter[i] = uint8_t(value >> (8 * i));
        uint8_t keystream[16];
        int n = 0;
        EVP_EncryptUpdate(ctx, keystream, &n, counter, 16);
        std::memcpy(theirs.data() + block * 16, keystream, 16);
    }
    EVP_CIPHER_CTX_free(ctx);
    if (ours != theirs)
        return false;

    // 100003 = 1562 * 64 + 35, so the last block is partial and the padding path is checked too.
    std::vector<uint8_t> data(100003, 0x33);
    TDigestBuffer ourDigest;
    Digest(Sha1Descriptor(), data.data(), data.size(), ourDigest);
    unsigned char theirDigest[20];
    EVP_Digest(data.data(), data.size(), theirDigest, nullptr, EVP_sha1(), nullptr);
    if (std::memcmp(ourDigest.data(), theirDigest, 20) != 0)
        return false;

    uint8_t a[kDerived], b[kDerived];
    // Both derive 66 bytes at 1000 iterations; any differing byte fails the check.
    DeriveKey(kPassword, sizeof kPassword - 1, kSalt, kDerived, a, kIterations, sizeof kSalt);
    PKCS5_PBKDF2_HMAC_SHA1(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kIterations, kDerived, b);
    return std::memcmp(a, b, kDerived) == 0;
}

}  // namespace

BENCHMARK(OursAesCtr)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslAesCtr)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursSha1)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslSha1)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursPbkdf2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPbkdf2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassicOneByOne)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassicTogether)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassicEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassicEncryptByteByByte)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // No timing is run when the outputs differ; the exit code 1 tells scripts the check failed.
    if (!SameResults()) {
        std::fprintf(stderr, "our AES-256 CTR, SHA-1 or PBKDF2 differs from OpenSSL's\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The reporter keeps each case's time by its full name; Google Benchmark appends the Arg after
    // a slash, as in "OursPbkdf2/1000".
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // For example, ours 2 ms against OpenSSL 1 ms prints 2.00 times and a throughput ratio of
    // 0.500; a case filtered out has no time, and its line is skipped.
    auto ratio = [&](const char* label, const char* ours, const char* theirs) {
        double a = reporter.Time(ours), b = reporter.Time(theirs);
        if (a > 0 && b > 0)
            std::printf("%s: ours takes %.2f times as long as OpenSSL (throughput ratio %.3f)\n", label, a / b,
                        b / a);
    };
    std::printf("AES instructions: %s; SHA instructions: %s\n", AesHardwareAvailable() ? "used" : "absent",
                Sha1HardwareAvailable() ? "used" : "absent");
    ratio("AES-256 CTR, 1 MiB", "OursAesCtr", "OpenSslAesCtr");
    ratio("SHA-1, 1 MiB", "OursSha1", "OpenSslSha1");
    ratio("PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes", "OursPbkdf2/1000", "OpenSslPbkdf2/1000");
    ratio("PBKDF2-HMAC-SHA1, 10000 iterations, 66 bytes", "OursPbkdf2/10000", "OpenSslPbkdf2/10000");
    // A result below 1 means side by side beats one by one at that item count.
    for (const char* items : {"4", "8"}) {
        const double alone = reporter.Time(std::string("ClassicOneByOne/") + items),
                     together = reporter.Time(std::string("ClassicTogether/") + items);
        if (alone > 0 && together > 0)
            std::printf("Classic ZIP cipher, %s items of 1 MiB side by side: %.2f times as long as one by one\n",
                        items, together / alone);
    }
    // Both cases encrypt the same 1 MiB, so the ratio of their times is the ratio of their speeds,
    // inverted.
    const double steps = reporter.Time("ClassicEncrypt"), bytes = reporter.Time("ClassicEncryptByteByByte");
    if (steps > 0 && bytes > 0)
        std::printf("Classic ZIP cipher, encrypting 1 MiB four bytes at a step: %.2f times as long as byte by byte\n",
                    steps / bytes);
    // Shutdown comes after all the reporter's times have been read.
    benchmark::Shutdown();
    return 0;
}
