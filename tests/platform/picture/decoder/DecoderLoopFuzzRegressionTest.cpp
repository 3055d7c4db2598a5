// Replays every input the decoder_loop fuzz target kept (its regression
// folder and its corpus): each runs through the decoder's request loop
// without a crash, and leaves no file of a request open.
#include <gtest/gtest.h>

#include "fuzz/DecoderLoopHarness.h"
#include "platform/picture/DecoderPool.h"
#include "tests/support/FuzzReplay.h"
#include "tests/support/MemoryFiles.h"

TEST(DecoderLoopFuzzRegressions, EveryKeptInputRunsCleanly)
{
    decoder::testing::SetDecodedHere(true);
    DecodeIntoMemoryFiles();
    const int openBefore = OpenMemoryFiles();
    EXPECT_GT(ReplayKeptInputs({"tests/platform/picture/decoder/loop-fuzz-regressions", "fuzz/corpus/decoder_loop"},
                               [](const uint8_t* data, size_t size) {
                                   EXPECT_NO_THROW(RunDecoderLoopHarness(data, size));
                               }),
              0);
    EXPECT_EQ(OpenMemoryFiles(), openBefore);
    DecodeIntoMemoryFiles(false);
    decoder::testing::SetDecodedHere(false);
}
