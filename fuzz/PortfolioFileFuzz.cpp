// libFuzzer entry: a received portfolio file, opened and turned into pages.
#include "fuzz/FuzzEnvironment.h"
#include "fuzz/PortfolioFileHarness.h"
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
    static const std::string path = FuzzEnvironment::Instance().File("received.pfo");
    RunPortfolioFileHarness(data, size, path);
    return 0;
}
