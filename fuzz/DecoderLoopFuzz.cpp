// libFuzzer entry: the decoder process's request loop, serving requests
// on a socket pair in this process (DecoderLoopHarness.h).
#include <QByteArray>

#include "fuzz/DecoderLoopHarness.h"

// The MNG library loses its row buffers when it gives up on a damaged
// file (see PictureFuzz.cpp).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmng.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the decoder process does; its threads' event loops then need no
    // GLib context, which GLib keeps until the thread ends.
    decoder::DecodeHere();
    DecodeIntoMemoryFiles();
    qputenv("QT_NO_GLIB", "1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunDecoderLoopHarness(data, size);
    return 0;
}
