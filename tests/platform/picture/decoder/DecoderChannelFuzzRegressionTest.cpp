// Replays every input the decoder_channel fuzz target kept (its regression
// folder and its corpus): each must be read without a crash.
#include <gtest/gtest.h>

#include "fuzz/DecoderChannelHarness.h"
#include "tests/support/FuzzReplay.h"

TEST(DecoderChannelFuzzRegressions, EveryKeptInputRunsCleanly)
{
    EXPECT_GT(ReplayKeptInputs({"tests/platform/picture/decoder/fuzz-regressions", "fuzz/corpus/decoder_channel"},
                               [](const uint8_t* data, size_t size) {
                                   EXPECT_NO_THROW(RunDecoderChannelHarness(data, size));
                               }),
              0);
}
