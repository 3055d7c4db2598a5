// libFuzzer entry: a portfolio description through both readers and back.
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/PortfolioXmlHarness.h"
#include "platform/picture/DecoderPool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Pictures are decoded here, not in decoder processes, so that the
    // fuzzer sees what the decoders do.
    decoder::DecodeHere();
    FuzzEnvironment::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunPortfolioXmlHarness(data, size);
    return 0;
}
