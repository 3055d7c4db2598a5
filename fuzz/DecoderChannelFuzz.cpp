// libFuzzer entry: what a broken picture decoder may send the program
// (DecoderChannelHarness.h).
#include "fuzz/DecoderChannelHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunDecoderChannelHarness(data, size);
    return 0;
}
