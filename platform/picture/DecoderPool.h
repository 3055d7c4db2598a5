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
    // All a decoder holds: its address space, and the memory files the
    // program hands it (see AddressSpaceOf).
    uint64_t memoryBytes = uint64_t{4} << 30;
    int cpuSeconds = 60;                        // per picture
    int wallSeconds = 180;                      // per picture, waiting included
};

// What a decoder's exit says when it never served: it could not give up
// what it must before reading a picture (its filter, its limits), or the
// program that started it was gone before it could tell.
inline constexpr int kDecoderCannotStartExit = 71;
inline constexpr int kDecoderOrphanedExit = 72;

// Why no picture can be read at all in this run, with what to do about
// it: no decoder found, or one that cannot start. Empty while decoders
// run. A request then fails at once with this as its refusal.
std::string Unavailable();

// A spare's largest size (see KeepSpare).
inline constexpr uint64_t kMaxSpareBytes = uint64_t{80} << 20;

// The size of the file a decoder is given for a reply's pixels: no more
// than a reply may hold, and a part of the decoder's bound.
uint64_t ReplyFileBytes(const Limits& limits);
// A decoder's address space: its bound less the memory files it may be
// holding at once (a reply's, a spare, its request file), whose pages lie
// outside the address space while it writes them without a mapping. So
// what it holds in all stays within limits.memoryBytes.
uint64_t AddressSpaceOf(const Limits& limits);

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
// request's pixels of the decoder that wrote it, when that one still runs,
// the file is one it can decode into and there is room; closed otherwise.
// Never mapped again by the program.
void KeepSpare(int fd);

// Waits up to wallSeconds for a decoder's answer on socket: nothing when
// none came in time or it is not what a decoder of ours sends. file and
// spare are the request's pixel files (RequestFile), still the caller's,
// -1 when none went: the answer's pixels are taken from the one it names
// (TakeReplyFile).
std::optional<Result> ReceiveAnswer(int socket, int wallSeconds, int file = -1, int spare = -1);

// Whether a decoder gave up on the file of totalSize bytes beginning with
// head (the first bytes, any length up to the whole), so that a message
// about it can say so.
bool GaveUpOn(const uint8_t* head, size_t headSize, uint64_t totalSize);

// The decoder executable: beside the program or module holding this code,
// or in ../lib/velmora-voravev from it (a build tree links its decoder
// beside each program it builds), and only one owned by this user or root
// that nobody else may change. Empty when none is found.
std::string DecoderExecutable();
// The same search from folder, for the checks a found decoder must pass.
std::string DecoderExecutableFrom(const std::string& folder);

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
// How the decoder ended last ended (a wait status), -1 for none yet.
int LastEnd();
// Decoders from now on are looked for from folder (see
// DecoderExecutableFrom; empty: the program's own), as if the program had
// just started: whether they could start is forgotten. Ends the running ones.
void SearchDecoderFrom(const std::string& folder);
// How many requests carried a copy of a picture's bytes (the others named
// bytes their decoder had kept, or handed it their file).
int BytesCopied();
// Decode in this process, or in decoders again (benchmarks compare both).
void SetDecodedHere(bool here);
// The spares kept now, and the most there may be.
int Spares();
// Notes the decoder as the writer of the memory file, as a reply in it
// would.
void SetWriter(int fd, pid_t pid);
// Takes a spare of any decoder's: its descriptor, or -1.
int TakeSpare();
// How many decoders ended by a fault of their own (a crash, an abort, a
// call the filter refused), not by the pool's hand or a limit.
int Faults();
int MostSpares();
// How long a spare is kept untaken, from now on.
void SetSpareLife(std::chrono::milliseconds life);
}  // namespace testing

}  // namespace decoder
