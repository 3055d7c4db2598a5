// The account dialog and its boxes as a window manager stacks them over the
// e-mail wizard, which stays on top: on a fresh machine every e-mail starts
// with adding an account, and a dialog under the wizard could be neither
// seen nor used. The windows run in a helper process on an Xvfb of the
// test's own, with the window manager users met it under.
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

class AccountDialogOnXTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(AccountDialogOnXTest, TheAccountDialogAndItsBoxesStandAboveTheWizard)
{
    TempDir registry;
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start: " << xvfb.ErrorOutput();
    const std::string display = "DISPLAY=" + xvfb.Display();
    ChildProcess wm({"/bin/sh", "-c", std::string("exec ") + GetParam().command + " >/dev/null 2>&1"}, {display});
    // Port 1: nothing listens there, so the Test fails at once.
    ChildProcess helper({ACCOUNT_DIALOG_ON_X_HELPER, "1"},
                        {display, "QT_QPA_PLATFORM=xcb", "VELMORA_REGISTRY_DIR=" + registry.Path().string()});
    std::string line;
    ASSERT_TRUE(helper.ReadLine(&line, 90000)) << helper.ErrorOutput();
    ASSERT_EQ(line, "managed");
    std::vector<std::string> seen;
    while (helper.ReadLine(&line, 60000))
        seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"Add E-Mail Account|above", "Test Failed|above",
                                              "Set as the default E-Mail account?|above"}));
    EXPECT_EQ(helper.Wait(), 0) << helper.ErrorOutput();
    wm.Kill(SIGTERM);
    wm.Wait(10000);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AccountDialogOnXTest,
                         ::testing::Values(WindowManager{"Openbox", "openbox"}, WindowManager{"IceWM", "icewm"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
