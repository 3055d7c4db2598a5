// Each picture gets its processor time whatever the decoder spent before:
// the limit counts what was spent to the microsecond, rounded up.
#include <gtest/gtest.h>

#include "platform/picture/decoder/ProcessorTime.h"

namespace {

rusage Used(long userMicro, long systemMicro)
{
    rusage used{};
    used.ru_utime = {userMicro / 1000000, userMicro % 1000000};
    used.ru_stime = {systemMicro / 1000000, systemMicro % 1000000};
    return used;
}

}  // namespace

TEST(ProcessorTime, TheNextPictureGetsAtLeastItsSecondsAndAtMostOneMore)
{
    const struct {
        long user, system;
    } cases[] = {{0, 0}, {900000, 900000}, {10950000, 3950000}, {999999, 1}, {5000000, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.user) + " + " + std::to_string(c.system));
        const double spent = double(c.user + c.system) / 1e6;
        const rlim_t limit = ProcessorTimeLimit(Used(c.user, c.system), 1);
        EXPECT_GE(double(limit), spent + 1.0);
        EXPECT_LT(double(limit), spent + 2.0);
    }
}
