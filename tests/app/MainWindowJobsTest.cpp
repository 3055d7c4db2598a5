// What the main window starts beside its own thread: the burn job, the
// update job (through the interface it registers for that job) and the
// entry's shut-down, which joins them before the process-wide objects go.
#include "app/NamedPipeClient.h"
#include "app/TForm1.h"
#include "app/TForm11.h"
#include "app/WinMain.h"
#include "model/Options.h"
#include "model/Picture.h"
#include "model/TemplateLibrary.h"
#include "output/Form1.h"
#include "output/Form1Commands.h"
#include "platform/com/ComRuntime.h"
#include "platform/imapi/DiscMaster.h"
#include "platform/ipc/Ipc.h"
#include "platform/registry/RegistryIniFile.h"
#include "services/BurnThread.h"
#include "services/EmailerFactory.h"
#include "services/TForm3.h"
#include "services/TForm7.h"
#include "services/UpdateThread.h"
#include "tests/app/JobTestSupport.h"
#include "tests/platform/imapi/DiscImage.h"
#include "tests/services/UpdateTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/WindowStacking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <chrono>

using namespace updatetest;
namespace fs = std::filesystem;

namespace {

// Fixture that replaces the base fixture's main window with one built after the settings below are
// written, so each test starts with checking for updates and the welcome window turned off and
// with the updater reading its description from this fixture's HTTPS server.
class MainWindowJobsTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        // The fixture's window came up with the settings of another registry.
        form1_.reset();
        // Freeing the Options singleton first means the settings written next go into a fresh
        // instance, not the one the dropped window used.
        Options::FreeInstance();
        Options::Instance()->SetCheckForUpdates(false);
        Options::Instance()->SetShowWelcome(false);
        // A zero last-check time lets a test see the stamp grow above 0 once a check has run.
        TRegistryIniFile(Options::SettingsKey).WriteDateTime(Options::SettingsSection, "LastUpdateCheck", 0);
        // The description comes from this fixture's server, trusted through the shared test CA
        // file; tests that need a slow or stalling server replace this override with another path
        // on the same server.
        Updater::SetTestOverrides(server_.Url("update2.xml"), SharedTestCertificates().caFile, 0);
        // The install steps as a normal user meets them; the tests run as root.
        Updater::SetTestRootRuleOff(true);
        // An empty download area at the start lets a test check afterwards that a declined update
        // left no files behind.
        ClearDownloadArea();
        // The window is built only now, after every setting and override it may read at start-up
        // is in place.
        form1_ = std::make_unique<TForm1>();
        form1_->show();
    }

    // The window is destroyed before the updater's overrides are cleared and Options is freed, the
    // reverse of SetUp, and the base fixture's TearDown runs last.
    void TearDown() override
    {
        form1_.reset();
        Updater::SetTestOverrides("", "", 0);
        Updater::SetTestRootRuleOff(false);
        Options::FreeInstance();
        JobTest::TearDown();
    }

    QAction* Action(const char* name) { return form1_->findChild<QAction*>(name); }

    // The newest job is the back of UpdateJobs; with no job started yet this gives null, which the
    // tests assert against.
    UpdateThread* LastUpdate() const
    {
        const auto& jobs = form1_->UpdateJobs();
        return jobs.empty() ? nullptr : jobs.back().get();
    }

    // The update window's status label, or an empty string when there is no job or the job's
    // window is gone.
    static std::string Status(UpdateThread* job)
    {
        return job && job->Window() ? job->Window()->Label1->text().toStdString() : std::string();
    }

    HttpsTestServer server_{SharedTestCertificates()};
};

TEST_F(MainWindowJobsTest, CheckForUpdatesShowsTheJobAndTheMenuEntryWaitsForIt)
{
    // Nothing newer than the running version on offer.
    server_.Put("update2.xml",
                Description(Product(UpdateThread::ProductName, "2", "0", server_.Url(""), {{"a.run", "#!/bin/sh\n"}})));
    // The menu entry's commands must reach this window, or triggering the entry below would act on
    // another one.
    ASSERT_EQ(Form1Commands(), form1_.get());
    QAction* entry = Action("CheckforUpdates1");
    // WaitUntil only samples the entry's state on each poll, so this latch keeps a disabled state
    // once any poll has seen it.
    bool entryDisabledWhileRunning = false;
    entry->trigger();
    UpdateThread* job = LastUpdate();
    ASSERT_NE(job, nullptr);
    // The wait ends when the update window's Button1 becomes enabled, the same button clicked
    // below to close the window.
    ASSERT_TRUE(WaitUntil([&] {
        entryDisabledWhileRunning = entryDisabledWhileRunning || !entry->isEnabled();
        return job->Window() && job->Window()->Button1->isEnabled();
    }));
    EXPECT_TRUE(entryDisabledWhileRunning);
    EXPECT_EQ(Status(job), "There are no new updates available.");
    EXPECT_FALSE(form1_->isEnabled()) << "the update window holds the main window";
    QTest::mouseClick(job->Window()->Button1, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return job->Finished(); }));
    EXPECT_TRUE(form1_->isEnabled());
    EXPECT_TRUE(entry->isEnabled());
    // Compared with the 0 SetUp wrote, a finished check must have stamped its time.
    EXPECT_GT(Options::Instance()->GetLastUpdateCheck(), 0);
}

// A first start with an update on offer: the start-up check's question
// comes while the welcome window stands on top and holds the main window.
// It goes over the welcome window, above every window of the program and
// active, so the user sees what Enter answers; the welcome window is
// usable again once it is answered.
TEST_F(MainWindowJobsTest, AtAFirstStartTheUpdateQuestionStandsAboveTheWelcomeWindow)
{
    // Version 2.1 is on offer, so the start-up check asks whether to update.
    server_.Put("a.run", "#!/bin/sh\n");
    server_.Put("update2.xml", Description(Product(UpdateThread::ProductName, "2", "1", server_.Url(""),
                                                   {{"a.run", "#!/bin/sh\n"}})));
    // The window is dropped and built again so the welcome window and the start-up check both run
    // with the new window's start.
    form1_.reset();
    Options::Instance()->SetShowWelcome(true);
    Options::Instance()->SetCheckForUpdates(true);

    // The question box is gone once answered, so what it showed is copied out inside the driver's
    // step and checked after the job ends.
    struct Seen {
        std::string title;
        std::vector<std::string> coveredBy;
        bool overWelcome = false;
        bool active = false;
        bool enabled = false;
    } seen;
    ModalDriver driver(std::chrono::seconds(60));
    driver.Then([&](QWidget* box) {
        // overWelcome holds only when the box's transient parent is the welcome window's own
        // handle while that window is visible.
        const QWindow* parent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        TForm11* welcome = form1_ ? form1_->WelcomeWindow() : nullptr;
        seen = {box->windowTitle().toStdString(), WindowsCovering(box),
                welcome && welcome->isVisible() && parent == welcome->windowHandle(),
                QApplication::activeModalWidget() == box, box->isEnabled()};
        // Answering No leaves nothing downloaded, which the final check of the download area
        // relies on.
        static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    form1_ = std::make_unique<TForm1>();
    form1_->show();
    ASSERT_NE(form1_->WelcomeWindow(), nullptr);
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    UpdateThread* job = LastUpdate();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return job->Finished(); }));

    EXPECT_EQ(seen.title, "Software Update");
    EXPECT_EQ(seen.coveredBy, std::vector<std::string>{});
    EXPECT_TRUE(seen.overWelcome);
    EXPECT_TRUE(seen.active);
    EXPECT_TRUE(seen.enabled);
    TForm11* welcome = form1_->WelcomeWindow();
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_TRUE(welcome->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form1_->isEnabled()) << "the welcome window still holds the main window";
    EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
}

TEST_F(MainWindowJobsTest, ARestartUpdateHasTheWindowSaveTheWorkAndThenQuit)
{
    // The installer only touches this file, so its presence proves the downloaded script ran.
    const std::string ran = sources_ / "ran";
    const File installer{"install.run", "#!/bin/sh\ntouch '" + ran + "'\n"};
    server_.Put(installer.name, installer.bytes);
    server_.Put("update2.xml",
                Description(Product(UpdateThread::ProductName, "2", "1", server_.Url(""), {installer}, true)));
    CurrentPortfolio()->SetName("Work before the update");
    const std::string saved = sources_ / "before-update.pfo";

    ModalDriver driver;
    // The driver answers Yes to the first box and then hands the save path to the file chooser.
    driver.Press(QMessageBox::Yes).ChooseFile(QString::fromStdString(saved));
    // A baseline, so exactly one quit request must come from the update.
    const int quits = QuitRequests();
    Action("CheckforUpdates1")->trigger();
    UpdateThread* job = LastUpdate();
    ASSERT_TRUE(WaitUntil([&] { return job->Finished(); }));
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_EQ(QuitRequests(), quits + 1);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(ran); }));
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    // Reading the saved file into a separate Portfolio checks that the name reached the disk, not
    // just the in-memory portfolio.
    Portfolio reread;
    reread.SetFileName(saved);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetName(true), "Work before the update");
}

TEST_F(MainWindowJobsTest, ClosingTheWindowDuringAnUpdateCheckCancelsItAndQuits)
{
    // A description sent a byte every 0.4 s would hold the check for minutes.
    server_.Put("slow.xml",
                Description(Product(UpdateThread::ProductName, "2", "1", server_.Url(""), {{"a.run", "x"}})));
    // The override is replaced after SetUp, so this check goes through the server's trickle path
    // instead of the plain description.
    Updater::SetTestOverrides(server_.Url("trickle/400/slow.xml"), SharedTestCertificates().caFile, 0);
    Action("CheckforUpdates1")->trigger();
    UpdateThread* job = LastUpdate();
    ASSERT_NE(job, nullptr);
    // Waiting for the single request and the visible update window puts the close in the middle of
    // the download.
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests().size() == 1 && job->Window() && job->Window()->isVisible(); }));
    ASSERT_FALSE(form1_->isEnabled());
    const int quits = QuitRequests();
    // The window manager's close, as the title bar's button sends it.
    QCloseEvent close;
    // sendEvent delivers the close synchronously to the window, as the window manager's close
    // would.
    QApplication::sendEvent(form1_.get(), &close);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return QuitRequests() > quits; }));
    // The trickle would hold the check for minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    // Its window went with the quit; the job ends on its own soon after.
    EXPECT_TRUE(WaitUntil([&] { return job->Finished() && !job->Window(); }, 5000));
}

TEST_F(MainWindowJobsTest, BurnWritesThePortfolioToTheDrive)
{
    const std::string image = sources_ / "disc.iso";
    ::setenv("VELMORA_BURN_DRIVES", image.c_str(), 1);
    ASSERT_EQ(RegisterDiscMasterClass(), S_OK);
    TForm3 dialog;
    // The global points at a stack dialog, so it is set back to null before the dialog goes out of
    // scope at the end.
    Form3 = &dialog;
    AddArtworks(CurrentPortfolio(), 1);
    CurrentPortfolio()->SetName("Alinta Marrow");

    // ToolButton5 starts the burn job, which reports into Form3's dialog.
    Action("ToolButton5")->trigger();
    ASSERT_NE(form1_->BurnJob(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return form1_->BurnJob()->Finished() && dialog.Button1->isEnabled(); }));
    EXPECT_EQ(dialog.Label1->text(), "Finished. Your Disk was created successfully.");
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_TRUE(form1_->isEnabled());

    const std::string out = sources_ / "out";
    // An empty string from ExtractDiscImage means the image was read and unpacked into the out
    // directory.
    ASSERT_EQ(ExtractDiscImage(image, out), "");
    EXPECT_NE(ReadFileBytes(out + "/portfolio.html").find("Alinta Marrow"), std::string::npos);
    // The window goes before the global is cleared and before the local dialog is destroyed, so
    // nothing is left holding it.
    form1_.reset();
    Form3 = nullptr;
    ::unsetenv("VELMORA_BURN_DRIVES");
}

TEST_F(MainWindowJobsTest, ShutDownJoinsTheWorkersBeforeTheSharedObjectsGoAndSavesThem)
{
    // The fixture's window is dropped because CreateForms builds the process-wide forms that
    // ShutDown is to destroy.
    form1_.reset();
    // An update check that waits on a server that does not answer.
    server_.Put("update2.xml", Description(Product(UpdateThread::ProductName, "2", "1", server_.Url(""), {{"a.run", "x"}})));
    // The stall path keeps the check waiting, so the job is still running when ShutDown comes.
    Updater::SetTestOverrides(server_.Url("stall/30/update2.xml"), SharedTestCertificates().caFile, 0);
    // COM is initialised here so that the last shut-down step has something to uninitialise.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CreateForms();
    ASSERT_NE(Form1, nullptr);
    Form1->findChild<QAction*>("CheckforUpdates1")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests().size() == 1; }));
    UpdateThread* job = Form1->UpdateJobs().back().get();
    ASSERT_FALSE(job->Finished());
    // And a later start's request that has begun but not ended.
    HANDLE request = CreateFileA(NamedPipeClient::PipeName(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(request, nullptr);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(request, "<?xml", 5, &written, nullptr));

    // Work of the run that only the shut-down saves.
    TemplateLibrary::Instance()->CopyTemplate("Kept at the end", TemplateLibrary::Instance()->GetTemplate(0));
    ASSERT_NE(EmailerFactory::Instance()->AddAccount("me@example.org", "secret"), nullptr);

    std::vector<std::string> steps;
    // Each shut-down step reports its name to the observer, so the expected list checks that both
    // kinds of worker are joined before the forms and the shared objects go, and that COM goes
    // last.
    SetShutDownObserver([&](const std::string& step) { steps.push_back(step); });
    ShutDown();
    SetShutDownObserver(nullptr);
    CloseHandle(request);
    EXPECT_EQ(steps, (std::vector<std::string>{"pipe server joined", "update jobs joined", "forms destroyed", "e-mail accounts freed",
                                               "templates freed", "options freed", "COM uninitialised"}));
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form3, nullptr);
    EXPECT_EQ(Form6, nullptr);
    EXPECT_FALSE(CoIsInitialized());

    // Both are found through instances made after ShutDown freed theirs, so the template and the
    // account outlived that shut-down.
    EXPECT_NE(TemplateLibrary::Instance()->FindTemplate("Kept at the end"), nullptr);
    EXPECT_NE(EmailerFactory::Instance()->FindAccount("me@example.org"), nullptr);
    // The lookup above created a new EmailerFactory instance, which is freed here.
    EmailerFactory::FreeInstance();
}

} // namespace
