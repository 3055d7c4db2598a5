// The progress window as an X server shows it, with no window manager and
// under reparenting ones: a job's window shows its status, bar and Cancel
// button from its first frame and as they change, the window growing and
// shrinking for the status included, and a busy bar that moves. The window runs in a helper process
// on an Xvfb of the test's own, which gives the X server up to 10 s per step
// to show the label and Cancel: a window left unpainted while its job runs
// fails.
#include "tests/output/JobWindowChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class JobWindowOnXTest : public ::testing::TestWithParam<WindowManager> {};

// Ends a child with SIGTERM, as a session ends it.
struct TerminatedAtEnd {
    ChildProcess* child;
    ~TerminatedAtEnd()
    {
        if (!child)
            return;
        child->Kill(SIGTERM);
        child->Wait(10000);
    }
};

QImage Load(const std::string& path)
{
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

TEST_P(JobWindowOnXTest, TheXServerShowsTheStatusBarAndCancelAtEveryStepOfTheJob)
{
    TempDir out;
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start: " << xvfb.ErrorOutput();
    const std::string display = "DISPLAY=" + xvfb.Display();

    const bool managed = *GetParam().command != '\0';
    std::optional<ChildProcess> wm;
    if (managed)
        wm.emplace(std::vector<std::string>{"/bin/sh", "-c", std::string("exec ") + GetParam().command + " >/dev/null 2>&1"},
                   std::vector<std::string>{display});
    const TerminatedAtEnd endWm{wm ? &*wm : nullptr};

    std::vector<std::string> args = {JOB_WINDOW_ON_X_HELPER, out.Path().string()};
    if (managed)
        args.push_back("--managed");
    ChildProcess helper(args, {display, "QT_QPA_PLATFORM=xcb"});
    std::string line;
    if (managed) {
        ASSERT_TRUE(helper.ReadLine(&line, 90000)) << helper.ErrorOutput();
        ASSERT_EQ(line, "managed");
    }

    const double filled[] = {3.0 / 7, 6.0 / 7, 1.0};
    // Where the bar is and its fill colour, as the last step has them.
    QRect bar;
    std::string highlight;
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(helper.ReadLine(&line)) << helper.ErrorOutput();
        std::istringstream fields(line);
        std::string word;
        int reached = 0;
        QRect label, cancel;
        fields >> word >> reached;
        for (QRect* r : {&label, &bar, &cancel}) {
            int x, y, w, h;
            fields >> x >> y >> w >> h;
            *r = QRect(x, y, w, h);
        }
        fields >> highlight;
        ASSERT_TRUE(fields && word == "step" && reached == step) << line;

        const std::string base = out / ("step" + std::to_string(step));
        const QImage shot = Load(base + ".png");
        const QImage drawnLabel = Load(base + "-label.png");
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.copy(label) == drawnLabel) << "the status is not on the screen";
        EXPECT_GT(TextPixels(drawnLabel), 40) << "the label holds no text";
        EXPECT_TRUE(shot.copy(cancel) == Load(base + "-cancel.png")) << "Cancel is not on the screen";
        EXPECT_NEAR(FilledShare(shot, bar, QColor(QString::fromStdString(highlight))), filled[step - 1], 0.08);
    }
    // A busy bar that stands still for seconds is the sign of a hung program;
    // one that looks full tells of work done.
    ASSERT_TRUE(helper.ReadLine(&line)) << helper.ErrorOutput();
    EXPECT_EQ(line, "busy moved");
    const double busy = FilledShare(Load(out / "busy.png"), bar, QColor(QString::fromStdString(highlight)));
    EXPECT_GT(busy, 0.1);
    EXPECT_LT(busy, 0.45) << "the busy bar looks full";
    EXPECT_EQ(helper.Wait(), 0) << helper.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, JobWindowOnXTest,
                         ::testing::Values(WindowManager{"None", ""}, WindowManager{"Openbox", "openbox"},
                                           WindowManager{"IceWM", "icewm"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
