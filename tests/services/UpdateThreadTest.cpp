/*
 * Tests the update job end to end against a local HTTPS test server, with a real widget standing
 * in for the main window and a fake taking the job's main-window commands. Each test publishes an
 * update description with Offer, then starts the job. It answers any message box through
 * ModalDriver and spins the event loop so the job's synchronised calls run. It then checks the job
 * window's status text and bar, the main window's enabled state, the menu, the stored last check,
 * the download area and the requests the server saw. Interactive runs follow a fixed order: Start,
 * wait for Button1 to be enabled, click it, then WaitFor.
 */
#include "model/Options.h"
#include "output/Form1.h"
#include "output/Form1Commands.h"
#include "platform/registry/RegistryIniFile.h"
#include "platform/rtl/DateTime.h"
#include "services/TForm7.h"
#include "services/UpdateThread.h"
#include "tests/services/UpdateTestSupport.h"
#include "tests/output/JobWindowChecks.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace updatetest;

namespace {

// Product name written into every description the tests publish.
const char kProduct[] = "VelmoraAlbumDesignerPro";
// The exact question text the job's Yes/No box must carry.
const char kQuestion[] = "An update is available, do you wish to download it now?";

// The main window as the update job sees it.
class FakeMainWindow : public TForm1Commands {
public:
    bool menuEnabled = true;
    // Counts only disabling calls, so a test can tell how many checks took the menu away.
    int menuDisabledCount = 0;
    bool modified = false;
    bool saveResult = true;
    int saves = 0;
    std::vector<int> quits;
    // Filled from currentStatus at the moment of a save, to prove which status the window showed
    // before the portfolio was saved.
    std::string statusAtSave;
    std::function<std::string()> currentStatus;

    void SetCheckForUpdatesEnabled(bool enabled) override
    {
        menuEnabled = enabled;
        menuDisabledCount += enabled ? 0 : 1;
    }
    bool IsPortfolioModified() override { return modified; }
    bool SavePortfolio() override
    {
        ++saves;
        if (currentStatus)
            statusAtSave = currentStatus();
        // Only a successful save clears the modified flag; a refused save leaves it set, as the
        // refused-save test needs.
        if (saveResult)
            modified = false;
        return saveResult;
    }
    // Records each exit code instead of quitting, so a test can check how often and with what code
    // a quit was asked for.
    void RequestQuit(int exitCode) override { quits.push_back(exitCode); }
};

// Runs the event loop (and so the job's synchronised calls) until the
// condition holds or a generous deadline passes.
bool SpinUntil(const std::function<bool()>& condition, int seconds = 60)
{
    // A steady clock, so changes to the wall clock cannot stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Handles events for at most 20 ms per round, so the condition is checked often while
        // queued calls to the GUI thread still run.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class UpdateThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mainWindow_.resize(300, 200);
        mainWindow_.show();
        // Both registrations let the job reach the main window and the fake; TearDown removes them
        // before the members they point to are destroyed.
        RegisterForm1(&mainWindow_);
        RegisterForm1Commands(&fake_);
        // Points the updater at this test's server and makes it trust the shared test CA that also
        // signs the server's certificate.
        Updater::SetTestOverrides(server_.Url("update2.xml"), SharedTestCertificates().caFile, 0);
        // The install steps as a normal user meets them; the tests run as root.
        Updater::SetTestRootRuleOff(true);
        ClearDownloadArea();
        // A stored 0 counts as never checked, so by default a silent job checks; the "never
        // checked" case below depends on this.
        SetLastCheck(0);
    }
    void TearDown() override
    {
        // Undoes the overrides so no later test reaches this fixture's server, which stops
        // existing with the fixture.
        Updater::SetTestOverrides("", "", 0);
        Updater::SetTestRootRuleOff(false);
        RegisterForm1Commands(nullptr);
        RegisterForm1(nullptr);
    }

    static void SetLastCheck(TDateTime when)
    {
        // Writes straight to the settings store, while LastCheck reads back through Options, so
        // tests see the value as the program reads it.
        TRegistryIniFile(Options::SettingsKey).WriteDateTime(Options::SettingsSection, "LastUpdateCheck", when);
    }
    static TDateTime LastCheck() { return Options::Instance()->GetLastUpdateCheck(); }

    // Files go on the server before the description that names them, so every URL in it already
    // answers; the description's base URL is the server root.
    void Offer(const std::vector<File>& files, const std::string& minor = "1", bool restart = false)
    {
        for (const File& f : files)
            server_.Put(f.name, f.bytes);
        server_.Put("update2.xml", Description(Product(kProduct, "2", minor, server_.Url(""), files, restart)));
    }

    // Counting only description fetches lets tests tell whether a check ran and, by comparing with
    // all requests, that nothing else was fetched.
    size_t DescriptionRequests() const
    {
        size_t n = 0;
        for (const auto& r : server_.Requests())
            n += r.path == "/update2.xml";
        return n;
    }

    static std::string Status(const UpdateThread& job)
    {
        // Empty once the job has dropped its window, as it does after finishing.
        return job.Window() ? job.Window()->Label1->text().toStdString() : std::string();
    }

    // A real widget, so tests can see whether the job disables and re-enables the main window.
    QWidget mainWindow_;
    FakeMainWindow fake_;
    HttpsTestServer server_{SharedTestCertificates()};
    TempDir dir_;
};

TEST_F(UpdateThreadTest, ASilentJobChecksOnlyWhenThreeDaysHavePassed)
{
    // Minor version "0" means nothing newer is offered, so a check only fetches the description.
    Offer({{"a.run", "#!/bin/sh\n"}}, "0"); // nothing newer on offer
    struct Case {
        const char* what;
        double daysAgo;
        bool silent;
        bool checks;
    };
    const Case cases[] = {
        {"1.5 days", 1.5, true, false},  {"2.9 days", 2.9, true, false}, {"3 days", 3.0, true, true},
        {"a future time", -1.0, true, false}, {"never checked", -1e9, true, true},
        {"interactive, 1 day", 1.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The -1e9 marker maps to a stored 0 (never checked), and -1 stores a time one day ahead;
        // TDateTime counts in days, so 2.9 means 2.9 days ago.
        const TDateTime stored = c.daysAgo == -1e9 ? 0 : Now() - c.daysAgo;
        SetLastCheck(stored);
        const size_t before = DescriptionRequests();
        const int disabledBefore = fake_.menuDisabledCount;
        UpdateThread job(c.silent, true);
        job.Start();
        // An interactive job waits for the user to click Button1 before it ends, so the test must
        // click or WaitFor would not return.
        if (!c.silent) {
            ASSERT_TRUE(SpinUntil([&] { return job.Window() && job.Window()->Button1->isEnabled(); }));
            QTest::mouseClick(job.Window()->Button1, Qt::LeftButton);
        }
        job.WaitFor();
        // For example 2.9 days ago gives no fetch and 3.0 days gives exactly one; the interactive
        // case checks after only one day.
        EXPECT_EQ(DescriptionRequests() - before, c.checks ? 1u : 0u);
        EXPECT_EQ(fake_.menuDisabledCount - disabledBefore, c.checks ? 1 : 0);
        EXPECT_TRUE(fake_.menuEnabled);
        // TDateTime is in days, so 0.01 allows about fourteen minutes between the store and this
        // read.
        if (c.checks)
            EXPECT_GT(LastCheck(), Now() - 0.01);
        else
            EXPECT_DOUBLE_EQ(LastCheck(), stored);
    }
}

TEST_F(UpdateThreadTest, NoUpdateOfferedIsShownToAnInteractiveUser)
{
    Offer({{"a.run", "#!/bin/sh\n"}}, "0");
    UpdateThread job(false, true);
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return job.Window() && job.Window()->Button1->isEnabled(); }));
    EXPECT_TRUE(job.Window()->isVisible());
    EXPECT_EQ(Status(job), "There are no new updates available.");
    // While its window is shown, the job keeps the main window disabled.
    EXPECT_FALSE(mainWindow_.isEnabled());
    QTest::mouseClick(job.Window()->Button1, Qt::LeftButton);
    job.WaitFor();
    EXPECT_TRUE(mainWindow_.isEnabled());
    // After finishing, the job no longer holds a window.
    EXPECT_EQ(job.Window(), nullptr);
}

TEST_F(UpdateThreadTest, AsRootAnOfferedUpdateIsNeitherDownloadedNorRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // Turns the root rule back on for this one test; TearDown turns it off again.
    Updater::SetTestRootRuleOff(false);
    const std::string ran = dir_ / "ran";
    Offer({{"install.run", "#!/bin/sh\ntouch '" + ran + "'\n"}});
    // The question would be the first box; the user is not even asked.
    ModalDriver driver;
    UpdateThread job(false, true);
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return job.Window() && job.Window()->Button1->isEnabled(); }));
    EXPECT_EQ(Status(job), "Error: Updates are not installed while the program runs as root. Start it as a normal "
                           "user to update.");
    // No box of any kind appeared, so the root rule acts before the question.
    EXPECT_TRUE(driver.Seen().empty());
    EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(ran));
    QTest::mouseClick(job.Window()->Button1, Qt::LeftButton);
    job.WaitFor();
}

TEST_F(UpdateThreadTest, DecliningTheOfferStoresTheCheckAndDownloadsNothing)
{
    Offer({{"a.run", "#!/bin/sh\n"}});
    ModalDriver driver;
    driver.Press(QMessageBox::No);
    UpdateThread job(true, true);
    job.Start();
    // WaitAllDone confirms the box appeared and was answered before the job is joined.
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    job.WaitFor();
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].className, "QMessageBox");
    EXPECT_EQ(driver.Seen()[0].title, "Software Update");
    EXPECT_EQ(driver.Seen()[0].text, kQuestion);
    EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(driver.Seen()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_GT(LastCheck(), Now() - 0.01);
    // Every request was a description fetch, so no file was fetched after the No.
    EXPECT_EQ(DescriptionRequests(), server_.Requests().size());
    EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
    EXPECT_TRUE(fake_.menuEnabled);
}

TEST_F(UpdateThreadTest, TheQuestionCanBeAnsweredWhileAnotherWindowHoldsTheMainWindowDisabled)
{
    // The start-up check runs while the welcome window (or a job's window)
    // keeps the main window disabled.
    Offer({{"a.run", "#!/bin/sh\n"}});
    // The holder's address serves as the key that disables the main window and must later enable
    // it again.
    const int holder = 0;
    DisableForm1By(&holder);
    ASSERT_FALSE(mainWindow_.isEnabled());
    ModalDriver driver;
    bool boxEnabled = false;
    driver.Then([&](QWidget* box) {
        boxEnabled = box->isEnabled();
        // What the user can do: a click on a disabled button does nothing.
        QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::No), Qt::LeftButton);
        // If the click hit a disabled button the box stays open; rejecting it lets the job go on,
        // while boxEnabled keeps the real answer.
        if (box->isVisible())
            static_cast<QMessageBox*>(box)->reject();
    });
    UpdateThread job(true, true);
    job.Start();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    job.WaitFor();
    EnableForm1By(&holder);
    EXPECT_TRUE(boxEnabled);
}

TEST_F(UpdateThreadTest, ASilentJobWithTheServerDownShowsNothingAndStoresTheCheck)
{
    server_.Stop();
    ModalDriver driver; // no step: any box would be unexpected
    UpdateThread job(true, true);
    // Taken before Start so visibility can be watched even while the job still holds the window.
    TForm7* window = job.Window();
    bool everShown = false;
    job.Start();
    while (!job.Finished()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Visibility counts only while the job still has a window, so a window already released is
        // never touched.
        everShown |= job.Window() && window->isVisible();
    }
    job.WaitFor();
    EXPECT_FALSE(everShown);
    EXPECT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_TRUE(mainWindow_.isEnabled());
    EXPECT_GT(LastCheck(), Now() - 0.01);
}

TEST_F(UpdateThreadTest, AFailedCheckShowsTheWholeErrorBesideAnEmptyBar)
{
    server_.Stop();
    UpdateThread job(false, true);
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return job.Window() && job.Window()->Button1->isEnabled(); }));
    // rfind with position 0 is a prefix test: the status must start with "Error: ".
    EXPECT_EQ(Status(job).rfind("Error: ", 0), 0u) << Status(job);
    ExpectWholeStatusShown(*job.Window());
    // An empty bar beside an error keeps a failure from looking finished.
    EXPECT_EQ(job.Window()->BarPosition(), 0) << "a full bar would read as done";
    EXPECT_EQ(job.Window()->ProgressBar1->value(), 0);
    QTest::mouseClick(job.Window()->Button1, Qt::LeftButton);
    job.WaitFor();
}

TEST_F(UpdateThreadTest, AcceptedUpdateIsDownloadedAppliedAndFinishedByTheUser)
{
    const std::string ran = dir_ / "ran";
    Offer({{"install.run", "#!/bin/sh\ntouch '" + ran + "'\n"}});
    UpdateThread job(true, true);
    ModalDriver driver;
    // Both start true so the checks below fail if the box step never ran.
    bool windowShownAtQuestion = true;
    bool menuEnabledAtQuestion = true;
    driver.Then([&](QWidget* box) {
        // The silent job shows its window only once the user said yes.
        windowShownAtQuestion = job.Window()->isVisible();
        menuEnabledAtQuestion = fake_.menuEnabled;
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return job.Window() && job.Window()->Button1->isEnabled(); }));
    EXPECT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_FALSE(windowShownAtQuestion);
    EXPECT_FALSE(menuEnabledAtQuestion);
    // Answering Yes turns the silent job into a visible one.
    EXPECT_FALSE(job.Silent());
    TForm7* window = job.Window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Software Update");
    EXPECT_EQ(Status(job), "Finished. Update applied successfully.");
    // One step of one: the bar is full once the update is applied.
    EXPECT_EQ(window->BarPosition(), 1);
    EXPECT_EQ(window->BarMaximum(), 1);
    EXPECT_EQ(window->ProgressBar1->value(), window->ProgressBar1->maximum());
    EXPECT_TRUE(std::filesystem::exists(ran));
    EXPECT_FALSE(mainWindow_.isEnabled());
    EXPECT_TRUE(fake_.menuEnabled);
    EXPECT_TRUE(fake_.quits.empty());
    // The job waits for Finish before it stores the check.
    const TDateTime before = LastCheck();
    // qWait keeps the event loop running for 300 ms, so a job that would end without Finish has
    // time to do so.
    QTest::qWait(300);
    EXPECT_FALSE(job.Finished());
    EXPECT_DOUBLE_EQ(LastCheck(), before);

    QTest::mouseClick(window->Button1, Qt::LeftButton);
    job.WaitFor();
    EXPECT_TRUE(mainWindow_.isEnabled());
    EXPECT_GT(LastCheck(), Now() - 0.01);
}

TEST_F(UpdateThreadTest, ARestartSavesAModifiedPortfolioThenAsksTheProgramToQuit)
{
    const std::string ran = dir_ / "ran";
    Offer({{"install.run", "#!/bin/sh\ntouch '" + ran + "'\n"}}, "1", true);
    fake_.modified = true;
    ModalDriver driver;
    driver.Press(QMessageBox::Yes);
    UpdateThread job(false, true);
    // Lets the fake's save read the job window's status at that very moment.
    fake_.currentStatus = [&] { return Status(job); };
    job.Start();
    // The restart path ends by itself after asking to quit, so no click on Button1 is needed.
    ASSERT_TRUE(SpinUntil([&] { return job.Finished(); }));
    job.WaitFor();
    EXPECT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(fake_.saves, 1);
    EXPECT_EQ(fake_.statusAtSave, "Restart Required. Please save your portfolio before update...");
    // The install script may run after the job ends, so the test waits for its marker file.
    EXPECT_TRUE(SpinUntil([&] { return std::filesystem::exists(ran); }));
    EXPECT_EQ(fake_.quits, std::vector<int>{0});
    EXPECT_GT(LastCheck(), Now() - 0.01);
}

TEST_F(UpdateThreadTest, ARefusedSaveStopsTheRestartUpdate)
{
    const std::string ran = dir_ / "ran";
    Offer({{"install.run", "#!/bin/sh\ntouch '" + ran + "'\n"}}, "1", true);
    fake_.modified = true;
    fake_.saveResult = false;
    ModalDriver driver;
    driver.Press(QMessageBox::Yes);
    UpdateThread job(false, true);
    job.Start();
    ASSERT_TRUE(SpinUntil([&] { return job.Window() && job.Window()->Button1->isEnabled(); }));
    EXPECT_EQ(Status(job), "Update cancelled. Your portfolio was not saved.");
    EXPECT_EQ(fake_.saves, 1);
    QTest::mouseClick(job.Window()->Button1, Qt::LeftButton);
    job.WaitFor();
    EXPECT_TRUE(fake_.quits.empty());
    EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(UpdateThreadTest, TerminateEndsAJobThatWaitsOnAStalledServer)
{
    // The description is reachable at once; only the route set on the next line stalls.
    server_.Put("update2.xml", Description(Product(kProduct, "2", "1", server_.Url(""), {{"a.run", "x"}})));
    Updater::SetTestOverrides(server_.Url("stall/10/update2.xml"), SharedTestCertificates().caFile, 0);
    UpdateThread job(false, true);
    job.Start();
    // Terminate comes only after the request reached the server, so the job is stuck inside the
    // read.
    ASSERT_TRUE(SpinUntil([&] { return server_.Requests().size() == 1; }));
    job.Terminate();
    // Without Terminate the read would wait out the minute of the stall
    // limit and then wait for Finish for ever.
    job.WaitFor();
    EXPECT_TRUE(mainWindow_.isEnabled());
    EXPECT_TRUE(fake_.menuEnabled);
}

TEST_F(UpdateThreadTest, CancelEndsTheCheckAndTheDownloadAtOnce)
{
    // Servers that send a byte every 0.4 s: neither the stall rule nor the
    // deadline ends the waits soon.
    const std::string bytes(5000, 'u');
    server_.Put("u.run", bytes);
    const std::string description =
        Description(Product(kProduct, "2", "1", server_.Url("trickle/400/"), {{"u.run", bytes}}));
    server_.Put("update2.xml", description);
    server_.Put("slow.xml", description);
    const struct {
        const char* what;
        std::string address;
        bool download;
        std::string status;
    } cases[] = {
        {"the check", server_.Url("trickle/400/slow.xml"), false, "The update check was cancelled."},
        {"the download", server_.Url("update2.xml"), true, "The download was cancelled; nothing was installed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Updater::SetTestOverrides(c.address, SharedTestCertificates().caFile, 0);
        ModalDriver driver;
        if (c.download)
            driver.Press(QMessageBox::Yes);
        UpdateThread job(false, true);
        job.Start();
        TForm7* window = job.Window();
        // Cancel is looked up by object name, as the window holds it under that name.
        QPushButton* cancel = window->findChild<QPushButton*>("Button2");
        ASSERT_NE(cancel, nullptr);
        // Under way: the check once its bar is busy, the download once its
        // first bytes came. The job offers Cancel and sets the bar in two
        // calls: a loaded machine may run the test between them.
        ASSERT_TRUE(SpinUntil([&] {
            return cancel->isVisible() && cancel->isEnabled() &&
                   (c.download ? Status(job).rfind("Downloading: u.run", 0) == 0 : window->BarBusy());
        }));
        EXPECT_FALSE(window->Button1->isEnabled());
        if (!c.download) {
            // The check waits on the server with a bar that moves.
            const QImage first = window->ProgressBar1->grab().toImage();
            EXPECT_TRUE(SpinUntil([&] { return window->ProgressBar1->grab().toImage() != first; }, 10))
                << "the bar stands still while the check waits";
        }
        // The click goes through the top-level window at Cancel's centre, so it takes the path a
        // user's mouse would.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(window, cancel->rect().center()));
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(SpinUntil([&] { return window->Button1->isEnabled(); }));
        // The trickle would hold a wait that did not end at once for minutes;
        // a few seconds leave room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(5));
        EXPECT_EQ(Status(job), c.status);
        EXPECT_FALSE(cancel->isVisible());
        // A cancelled download leaves no partial file behind.
        EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        job.WaitFor();
        EXPECT_TRUE(mainWindow_.isEnabled());
        // Checked for each case because every loop round builds its own driver.
        EXPECT_TRUE(driver.AllDone()) << driver.Report();
    }
}

} // namespace
