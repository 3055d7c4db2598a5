#pragma once
// The program's side of the picture decoder processes (velmora-decoder):
// a few decoders kept running (one per usable core, each started when
// first needed, a new one when one dies), each given one picture at a time.
// A decoder that crashes, passes its memory or time limit or answers
// nonsense is ended, and the picture is refused with
// kDecoderGaveUpRefusal; the caller goes on. Any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/picture/DecoderChannel.h"

namespace decoder {

// A picture its decoder could not finish, for whatever reason: the end of
// a sentence ("... could not be read: it is ...").
inline constexpr const char* kDecoderGaveUpRefusal =
    "it is damaged, or it needs more work than a picture may take";

// The limits each decoder runs under; enough for every picture the program
// takes (100 megapixels, 16-bit TIFF, a progressive JPEG of 100 scans) on
// a slow, loaded machine.
struct Limits {
    uint64_t memoryBytes = uint64_t{4} << 30;  // address space
    int cpuSeconds = 60;                        // per picture
    int wallSeconds = 180;                      // per picture, waiting included
};

struct Result {
    enum Kind { Done, Refused, Failed } kind = Failed;
    // Why, for Refused and Failed: the end of a sentence.
    std::string refusal;
    std::vector<uint8_t> meta;
    std::optional<SealedFile> pixels;
};

// True in a process that decodes pictures itself: the decoder, and the
// fuzz targets and benchmarks that call its code directly.
bool DecodedHere();
void DecodeHere();
// Where no decoder is installed, decode in this process rather than
// refuse every picture (the image add-on inside a foreign program).
void DecodeHereWithoutDecoder();

// The largest picture sent in a decoder's own request file: a camera's
// JPEG. The file's pages are made once, where a file for each picture
// makes and frees them every time (for a JPEG of 4 MB, a millisecond
// beside a quarter for the copy); the program holds at most this much for
// each decoder, and the decoder keeps the picture mapped until its next
// request. A larger one goes in a file of its own, let go with its answer.
inline constexpr size_t kRequestFileBytes = size_t{8} << 20;

// A name for bytes that stay as they are while it is used (a reader's own
// copy of a file): requests for the same bytes under the same name go to
// the decoder that has them already, when it is free, without their copy.
uint64_t NewBytesName();

// A picture's bytes as a request hands them over: `size` bytes at `data`
// in this process's memory, or a regular `file` this process opened and
// checked (the descriptor stays the caller's), whose first `size` bytes
// the decoder reads itself, so that a picture on disk is not read here
// and then copied again for the decoder.
struct PictureBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int file = -1;
};

// Sends the picture's bytes with the request to a decoder and waits for
// its answer. With a bytesName (see NewBytesName), a decoder whose last
// request held those same bytes is given the request without them.
Result Run(Op op, const int64_t (&args)[6], const PictureBytes& bytes, uint64_t bytesName = 0);
inline Result Run(Op op, const int64_t (&args)[6], const uint8_t* data, size_t size, uint64_t bytesName = 0)
{
    return Run(op, args, PictureBytes{data, size}, bytesName);
}

// A reply's pixel file the program has let go of (no mapping of it left),
// given to the pool with its descriptor: kept as a spare for a later
// request's pixels when it is one a decoder can decode into and there is
// room, closed otherwise. Never mapped again by the program.
void KeepSpare(int fd);

// Waits up to wallSeconds for a decoder's answer on socket: nothing when
// none came in time or it is not what a decoder of ours sends.
std::optional<Result> ReceiveAnswer(int socket, int wallSeconds);

// Whether a decoder gave up on the file of totalSize bytes beginning with
// head (the first bytes, any length up to the whole), so that a message
// about it can say so.
bool GaveUpOn(const uint8_t* head, size_t headSize, uint64_t totalSize);

// The decoder executable: beside the program or module holding this code,
// in ../lib/velmora-voravev from it, or where the build put it. Empty when
// none is found.
std::string DecoderExecutable();

namespace testing {
// Decoders started from now on take the test-only requests (crash,
// allocate, loop, hang, try to open a file). Never called by the program.
void EnableHooks();
// Limits for decoders started from now on; ends the running ones.
void SetLimits(const Limits& limits);
void EndAll();
// The decoders running now, and how many were ever started.
std::vector<pid_t> Running();
// Those of them working on a picture now.
std::vector<pid_t> Busy();
int Started();
// How many requests carried a copy of a picture's bytes (the others named
// bytes their decoder had kept, or handed it their file).
int BytesCopied();
// Decode in this process, or in decoders again (benchmarks compare both).
void SetDecodedHere(bool here);
// The spares kept now, and the most there may be.
int Spares();
// Takes a spare as a request would: its descriptor, or -1.
int TakeSpare();
int MostSpares();
// How long a spare is kept untaken, from now on.
void SetSpareLife(std::chrono::milliseconds life);
// Decoders started from now on run this program (a fake decoder that never
// answers, say); empty: the program's own again. Ends the running ones.
void UseExecutable(const std::string& path);
}  // namespace testing

}  // namespace decoder
