// Ends of a run that the user does not choose from the program: a session
// end (the session manager asks to save, then signals), `kill`, a hang-up,
// a kill that leaves no chance to clean up, and a lock folder someone
// tampered with.
#include "app/WinMain.h"
#include "output/PortfolioGenerator.h"
#include "platform/ipc/Ipc.h"
#include "tests/app/QuietStart.h"
#include "tests/app/SingleInstanceTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Uses PrivateSettingsWindowTest unchanged and groups the cases that call SaveAtSessionEnd.
class SessionEndTest : public PrivateSettingsWindowTest {};

TEST_F(SessionEndTest, TheSessionManagersRequestOffersToSaveAModifiedPortfolio)
{
    // How the driver answers: not at all, No, Yes and then a file, or Yes and then cancelling the
    // file dialog.
    enum class Answer { NotAsked, No, YesSaved, YesCancelled };
    struct Case {
        const char* what;
        bool interaction;
        bool modified;
        Answer answer;
        // The value SaveAtSessionEnd must return in this case.
        bool result;
    };
    const Case cases[] = {
        {"no interaction allowed", false, true, Answer::NotAsked, true},
        {"nothing to save", true, false, Answer::NotAsked, true},
        {"not wanted", true, true, Answer::No, true},
        {"saved", true, true, Answer::YesSaved, true},
        // The user wanted it saved and it was not: the logout is cancelled.
        {"save cancelled", true, true, Answer::YesCancelled, false},
    };
    TempDir files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New forms for each case, so the saved or modified state of one case does not carry into
        // the next.
        MakeForms();
        if (c.modified)
            Form1->GetPortfolio()->SetName("Work of the session");
        else
            ASSERT_FALSE(Form1->IsPortfolioModified());
        const std::string target = files / "session.pfo";
        // Removed so the check for the file below reflects only this case.
        fs::remove(target);

        ModalDriver driver;
        // Answers are queued in the order the dialogs come: the question first, then the file
        // dialog if Yes was given.
        if (c.answer != Answer::NotAsked)
            driver.Press(c.answer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        if (c.answer == Answer::YesSaved)
            driver.ChooseFile(QString::fromStdString(target));
        if (c.answer == Answer::YesCancelled)
            driver.Reject();

        EXPECT_EQ(SaveAtSessionEnd(c.interaction), c.result);
        // Every queued answer was used, which shows the save dialog really was reached in the Yes
        // cases.
        EXPECT_TRUE(driver.AllDone()) << driver.Report();
        if (c.answer == Answer::NotAsked)
            EXPECT_TRUE(driver.Seen().empty()) << driver.Report();
        else
            EXPECT_EQ(driver.Seen()[0].text, "Do you want to save the current portfolio?");
        // Only the case that saved leaves a file.
        EXPECT_EQ(fs::exists(target), c.answer == Answer::YesSaved);
        // Only a completed save clears the modified state. "Not wanted", for example, leaves the
        // portfolio modified.
        EXPECT_EQ(Form1->IsPortfolioModified(), c.modified && c.answer != Answer::YesSaved);
    }
}

// The program run in a child process over a private home, as a user's
// session runs it.
class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders the environment below points at must exist before any run.
        for (const char* folder : {"config", "data", "cache", "registry", "tmp"})
            fs::create_directories(home_ / folder);
        // Sets up the quiet start in the private registry folder before a child reads it.
        ChooseQuietStart(home_ / "registry");
    }

    // Offscreen, or on the X server of the display given.
    std::vector<std::string> Environment(const std::string& display = {}) const
    {
        // HOME, the XDG folders, the registry and TMPDIR all point into the private home. A
        // display, when given, switches the platform plugin from offscreen to xcb.
        return {"HOME=" + home_.Path().string(),
                "XDG_CONFIG_HOME=" + (home_ / "config"),
                "XDG_DATA_HOME=" + (home_ / "data"),
                "XDG_CACHE_HOME=" + (home_ / "cache"),
                "VELMORA_REGISTRY_DIR=" + (home_ / "registry"),
                "TMPDIR=" + (home_ / "tmp"),
                "XDG_RUNTIME_DIR",
                display.empty() ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM=xcb",
                display.empty() ? "DISPLAY" : "DISPLAY=" + display,
                "WAYLAND_DISPLAY"};
    }

    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& step) const
    {
        // The session helper is started with the step's words as its arguments.
        std::vector<std::string> args{SESSION_HELPER};
        args.insert(args.end(), step.begin(), step.end());
        return std::make_unique<ChildProcess>(args, Environment());
    }

    // The user's own templates, as a new run finds them.
    std::vector<std::string> TemplatesOfANewRun() const
    {
        // Runs the helper's list step and reads one name per line until "end".
        auto run = Start({"list"});
        std::vector<std::string> names;
        std::string line;
        while (run->ReadLine(&line) && line != "end")
            names.push_back(line);
        // The loop also stops when reading fails. In that case the line is not "end", and this
        // check fails with the helper's error output.
        EXPECT_EQ(line, "end") << run->ErrorOutput();
        const int status = run->Wait();
        // Exit code 0 means the listing run ended normally.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run->ErrorOutput();
        return names;
    }

    // The working folders runs have left in the private temp folder.
    std::vector<std::string> WorkingFolders() const
    {
        std::vector<std::string> names;
        // Qt keeps a runtime folder of its own there when none is set.
        for (const auto& entry : fs::directory_iterator(home_ / "tmp"))
            if (entry.path().filename().string().rfind("VelmoraAlbumDesignerPro-", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Whether the instance lock of the private home is free now.
    bool LockIsFree() const
    {
        // The lock is looked up under the private cache. XDG_CACHE_HOME is switched for the call
        // and then restored.
        const std::string saved = std::getenv("XDG_CACHE_HOME");
        ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        // Creates the named mutex and asks to own it. If a run already holds it, GetLastError
        // reports something other than success.
        HANDLE lock = CreateMutexA(nullptr, true, PortfolioGenerator::ApplicationKey);
        const bool free = lock && GetLastError() == ERROR_SUCCESS;
        // Closing releases the mutex, so the check does not itself keep the lock taken.
        if (lock)
            CloseHandle(lock);
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
        return free;
    }

    TempDir home_;
};

TEST_F(ProgramRunTest, TermAndHangUpEndTheRunThroughItsShutDownKeepingTheSessionsTemplates)
{
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // The template's name carries the signal's abbreviation, for example "Made before TERM",
        // so each pass looks for its own template.
        const std::string name = std::string("Made before ") + sigabbrev_np(signal);
        auto run = Start({"make", name});
        std::string line;
        ASSERT_TRUE(run->ReadLine(&line)) << run->ErrorOutput();
        // The helper's "ready" line is awaited before the lock and the working folder are checked.
        ASSERT_EQ(line, "ready");
        EXPECT_FALSE(LockIsFree());
        EXPECT_EQ(WorkingFolders().size(), 1u);

        run->Kill(signal);
        const int status = run->Wait();
        // Exit code 0 after the signal shows that the run ended through its shut-down rather than
        // being killed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run->ErrorOutput();
        EXPECT_TRUE(LockIsFree());
        const std::vector<std::string> names = TemplatesOfANewRun();
        // A new run still lists the template made before the signal.
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << testing::PrintToString(names);
    }
    // After both passes and their listing runs, no working folder remains.
    EXPECT_TRUE(WorkingFolders().empty()) << testing::PrintToString(WorkingFolders());
}

TEST_F(ProgramRunTest, TheWorkingFolderOfAKilledRunGoesAtTheNextStart)
{
    auto run = Start({"make", "Never kept"});
    std::string line;
    ASSERT_TRUE(run->ReadLine(&line)) << run->ErrorOutput();
    ASSERT_EQ(line, "ready");
    const std::vector<std::string> left = WorkingFolders();
    ASSERT_EQ(left.size(), 1u);
    // A nested folder inside the working folder, so the next start has to remove a tree that is
    // not empty.
    fs::create_directories(home_.Path() / "tmp" / left[0] / "0000ABCD" / "Images");
    run->Kill(SIGKILL);
    run->Wait();
    // SIGKILL allows no clean-up, so the same folder is still there.
    EXPECT_EQ(WorkingFolders(), left);

    // The new run's start removes the folder. The names it lists are not needed.
    TemplatesOfANewRun();
    EXPECT_TRUE(WorkingFolders().empty()) << testing::PrintToString(WorkingFolders());
}

TEST_F(ProgramRunTest, ALockFolderOthersMayEnterStopsTheStartWithAMessage)
{
    const std::string saved = std::getenv("XDG_CACHE_HOME");
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    // GetIpcFolder is called while the environment points at the private cache, so it names this
    // home's folder.
    const std::string ipc = GetIpcFolder();
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    fs::create_directories(ipc);
    ::chmod(ipc.c_str(), 0777);

    auto run = Start({"list"});
    const int status = run->Wait();
    // The run stops with exit code 1 and a message on its error output instead of starting.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(run->ErrorOutput().find("the folder \"" + ipc + "\" must be a folder of yours that nobody else may open"),
              std::string::npos)
        << run->ErrorOutput();
    // The run leaves the folder's permissions as they were.
    EXPECT_EQ(fs::status(ipc).permissions() & fs::perms::all, fs::perms::all) << "left for the user to mend";
}

// Ends of the run asked for while the program is busy: a box of the start
// shows, an export draws its pages, a save writes the file.
class BusyRunTest : public ProgramRunTest {
protected:
    // Photos of a camera's size, each unlike the others.
    std::string MakePhotos(int count) const
    {
        const fs::path folder = home_.Path() / "photos";
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            // 4000 x 3000 pixels, or 12 million pixels per photo.
            QImage image(4000, 3000, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                // The index i enters every channel, so no two photos have the same pixels.
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qRgb((x * 7 + i * 31) & 255, (y * 5 + x / 3) & 255, ((x ^ y) + i) & 255);
            }
            char name[32];
            // Names run photo00.jpg, photo01.jpg and so on; the two digits keep them in order by
            // name.
            std::snprintf(name, sizeof name, "photo%02d.jpg", i);
            // Saved as JPEG at quality 90.
            EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "JPG", 90));
        }
        return folder.string();
    }

    static std::vector<std::string> Entries(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(BusyRunTest, AnEndingSignalWhileAStartUpBoxShowsEndsTheRun)
{
    const std::string damaged = home_ / "damaged.pfo";
    std::ofstream(damaged) << "not a portfolio at all";
    // On an X server, where the box can be seen to show.
    XvfbServer xvfb;
    // An empty display name means Xvfb did not start; its error output is shown.
    ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start: " << xvfb.ErrorOutput();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        ChildProcess run({VELMORA_PROGRAM, "/open", damaged}, Environment(xvfb.Display()));
        // Waits up to 120000 ms for a window titled "Error" that belongs to the child.
        const bool shown = xvfb.WaitForWindow(run.Pid(), "Error", 120000);
        if (!shown) {
            // The child is killed before the assert below ends the test, so it does not keep
            // running.
            run.Kill(SIGKILL);
            run.Wait();
        }
        ASSERT_TRUE(shown) << "no box about the file: " << run.ErrorOutput();
        ASSERT_EQ(WorkingFolders().size(), 1u);
        run.Kill(signal);
        // Wait gives up after 10000 ms and then returns -1.
        const int status = run.Wait(10000);
        ASSERT_NE(status, -1) << "still running 10 s after the signal";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.ErrorOutput();
        EXPECT_TRUE(LockIsFree());
        EXPECT_TRUE(WorkingFolders().empty());
    }
}

TEST_F(BusyRunTest, TermDuringALongExportEndsTheRunInSecondsWithoutPartialOutput)
{
    std::string out;
    // Registers the PDF module in the private registry folder, so the child's export can find it.
    ASSERT_EQ(RunCommand("VELMORA_REGISTRY_DIR='" + (home_ / "registry") + "' '" + REGSVR_TOOL + "' /s '" +
                             QUORVEX_PDF_MODULE + "' 2>&1",
                         &out),
              0)
        << out;
    // Kept at their own size, these take some 40 s to export here: far
    // longer than the limit.
    const std::string photos = MakePhotos(16);
    const fs::path exports = home_.Path() / "exports";
    fs::create_directories(exports);
    // A file of the user's that must survive the cancelled export.
    std::ofstream(exports / "notes.txt") << "the user's own";

    auto run = Start({"export", photos, (exports / "portfolio.pdf").string()});
    std::string line;
    // Allows up to 120000 ms for the "exporting" line, since the photos are large.
    ASSERT_TRUE(run->ReadLine(&line, 120000)) << run->ErrorOutput();
    ASSERT_EQ(line, "exporting");
    const auto signalled = std::chrono::steady_clock::now();
    run->Kill(SIGTERM);
    const int status = run->Wait(60000);
    // Measured from the signal to the child's exit.
    const auto took = std::chrono::steady_clock::now() - signalled;
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run->ErrorOutput();
    // A liveness bound with a wide margin: the rest of the export takes far longer.
    EXPECT_LT(took, std::chrono::seconds(10));
    // Only the user's file is left: no partial portfolio.pdf and no temporary file beside it.
    EXPECT_EQ(Entries(exports), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(WorkingFolders().empty()) << testing::PrintToString(WorkingFolders());
}

TEST_F(BusyRunTest, CtrlCDuringASaveEndsTheRunOnceTheSaveIsWholeLeavingNoTemporary)
{
    const std::string photos = MakePhotos(6);
    const fs::path folder = home_.Path() / "portfolios";
    fs::create_directories(folder);
    const fs::path target = folder / "work.pfo";

    auto run = Start({"save", photos, target.string()});
    std::string line;
    ASSERT_TRUE(run->ReadLine(&line, 120000)) << run->ErrorOutput();
    ASSERT_EQ(line, "saving");
    // SIGINT is what Ctrl+C sends.
    run->Kill(SIGINT);
    const int status = run->Wait(60000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run->ErrorOutput();
    // Only the finished work.pfo is in the folder, with no temporary file beside it.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"work.pfo"});
    EXPECT_TRUE(WorkingFolders().empty()) << testing::PrintToString(WorkingFolders());
}

} // namespace
