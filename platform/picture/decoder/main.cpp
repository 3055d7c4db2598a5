// velmora-decoder: the program's picture decoder process. Started by the
// program (DecoderPool.cpp) with the channel on descriptor 3 and nothing
// else; it enters its sandbox and serves requests (DecoderLoop.h) until
// the program goes away.
#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "FreeImage/MappedBitmap.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/decoder/DecoderLoop.h"
#include "platform/picture/decoder/DecoderSandbox.h"

// A sanitized build's leak check reads the process's memory maps as it
// ends, which the decoder's filter refuses; the fuzz targets run the same
// code in their own process, leak check and all.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_DECODER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_DECODER_SANITIZED 1
#endif
#endif
#ifdef VELMORA_DECODER_SANITIZED
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

// This process starts no decoders of its own (DecoderPool.cpp).
extern "C" const char velmora_decoder_process = 1;

namespace {

constexpr int kChannel = 3;

// Whether this decoder is still its program's: set before any other code
// of the executable runs (the C library hands constructors the arguments).
// It dies with the thread that started it, and one whose program was gone
// before the signal was asked for runs no further: it would serve nobody.
bool orphaned = false;

__attribute__((constructor(101))) void DieWithTheProgram(int argc, char** argv, char**)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--parent=", 9) == 0)
            orphaned = ::getppid() != pid_t(std::strtol(argv[i] + 9, nullptr, 10));
}

constexpr int kMappedAllocationBytes = 16 << 20;
constexpr int kKeptFreeBytes = 32 << 20;

}  // namespace

int main(int argc, char** argv)
{
    if (orphaned)
        return decoder::kDecoderOrphanedExit;
    uint64_t memory = uint64_t{4} << 30;
    int life = 300;
    int wall = 180;
    bool hooks = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--memory=", 0) == 0)
            memory = std::strtoull(word.c_str() + 9, nullptr, 10);
        else if (word.rfind("--cpu-life=", 0) == 0)
            life = std::atoi(word.c_str() + 11);
        else if (word.rfind("--wall=", 0) == 0)
            wall = std::atoi(word.c_str() + 7);
        else if (word == "--test-hooks")
            hooks = true;
    }
    // What one picture frees stays for the next, up to kKeptFreeBytes:
    // given back and taken again, a thumbnail's few megabytes of working
    // memory cost a page fault for every page, every time; a decoder left
    // idle gives it back (TDecoderLoop::idleMilliseconds). A block larger
    // than kMappedAllocationBytes (a large picture's pixels) is mapped and
    // given back as it is freed.
    mallopt(M_MMAP_THRESHOLD, kMappedAllocationBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    decoder::DecodeHere();
    // A JPEG's rows are decoded into the file the program hands over for
    // the reply.
    DecodeIntoMemoryFiles();
    // Threads Qt starts to scale a large picture get its own event loop,
    // which needs nothing from outside the process.
    qputenv("QT_NO_GLIB", "1");
    PrepareDecoders();
    // The processor time of a picture is the program's to count (it ends a
    // decoder that passes it); the decoder's own limit is its whole life's,
    // which the program retires it before.
    if (const std::string failed = EnterSandbox(memory, life); !failed.empty()) {
        std::fprintf(stderr, "velmora-decoder: %s\n", failed.c_str());
        return decoder::kDecoderCannotStartExit;
    }
    TDecoderLoop loop;
    loop.wallSeconds = std::max(wall, 1);
    loop.hooks = hooks;
    return ServeDecoderRequests(kChannel, loop);
}
