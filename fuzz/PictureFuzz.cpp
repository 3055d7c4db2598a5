// libFuzzer entry: a received picture's whole way in (PictureHarness.h),
// through the decoder process's own code, called here in this process so
// that the fuzzer sees what it does.
#include "fuzz/PictureHarness.h"
#include "platform/picture/DecoderPool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    decoder::DecodeHere();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunPictureHarness(data, size);
    return 0;
}
