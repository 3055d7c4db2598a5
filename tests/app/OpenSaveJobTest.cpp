// Opening and saving a portfolio large enough to take a while: the file is
// read or written on a job thread, the main window keeps drawing itself, and
// past the delay the job window shows its status with a moving busy bar,
// while nothing can change the portfolio. The outcome is the one a user had
// before: the whole new portfolio, or the reported failure with the file
// and the window as they were.
#include "app/NamedPipeClient.h"
#include "app/NamedPipeServer.h"
#include "app/PortfolioFileThread.h"
#include "app/TForm1.h"
#include "model/Options.h"
#include "model/Picture.h"
#include "model/Portfolio.h"
#include "output/TForm15.h"
#include "tests/app/JobTestSupport.h"
#include "tests/app/SingleInstanceTestSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/output/JobWindowChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/OnOneCore.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QProgressBar>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <thread>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const char* const kTitle = "Velmora Voravev 2.0";

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the user saw while a job ran, sampled by a timer of the main thread:
// it ticks only while the main thread is free.
struct Seen {
    int ticksWithWindow = 0;
    int mainWindowPaints = 0;
    bool mainWindowEnabled = false;
    bool barAlwaysBusy = true;
    bool barMoved = false;
    std::string title, status;
};

class OpenSaveJobTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        savedRegistry_ = std::getenv("VELMORA_REGISTRY_DIR") ? std::getenv("VELMORA_REGISTRY_DIR") : "";
        ::setenv("VELMORA_REGISTRY_DIR", registry_.Path().c_str(), 1);
        Options::FreeInstance();
        Options::Instance()->SetCheckForUpdates(false);
        Options::Instance()->SetShowWelcome(false);
        // The job windows of these files show at once; the files are still
        // large enough for the window to be watched a while.
        PortfolioFileThread::SetShowDelay(std::chrono::milliseconds(0));
    }

    void TearDown() override
    {
        PortfolioFileThread::SetShowDelay(std::chrono::milliseconds(-1));
        WindowTest::TearDown();
        Options::FreeInstance();
        ::setenv("VELMORA_REGISTRY_DIR", savedRegistry_.c_str(), 1);
    }

    // Artworks at the size the program keeps photos (1200 pixels), each
    // unlike the others, so that the archive has real work to do.
    void AddPhotos(Portfolio& portfolio, int count)
    {
        for (int i = 0; i < count; ++i) {
            QImage image(1200, 900, QImage::Format_RGB32);
            quint32 seed = 2463534242u + quint32(i);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    seed ^= seed << 13;
                    seed ^= seed >> 17;
                    seed ^= seed << 5;
                    line[x] = qRgb((x + i * 9) & 255, (y + (seed & 31)) & 255, (seed >> 8) & 255);
                }
            }
            const std::string source = files_ / ("photo" + std::to_string(i) + ".bmp");
            ASSERT_TRUE(image.save(QString::fromStdString(source), "BMP"));
            auto picture = std::make_unique<Picture>(&portfolio);
            ASSERT_TRUE(picture->LoadFromFile(source));
            picture->SetTitle("Photo " + std::to_string(i));
            portfolio.AddPicture(picture.release());
        }
    }

    std::string MakeLargeFile(const std::string& name, int artworks)
    {
        const std::string path = files_ / name;
        Portfolio portfolio;
        portfolio.SetName("Ada");
        AddPhotos(portfolio, artworks);
        portfolio.SetFileName(path);
        EXPECT_TRUE(portfolio.Save()) << path;
        return path;
    }

    // Runs the call (an open or a save) with the main window shown, looking
    // at the windows every 20 ms while it runs.
    Seen Watch(const std::function<void()>& call)
    {
        form1_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
        PaintCounter counter;
        form1_->installEventFilter(&counter);
        Seen seen;
        QImage firstBar;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TForm15* window = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TForm15*>(top); form && form->isVisible())
                    window = form;
            if (!window)
                return;
            if (seen.ticksWithWindow++ == 0) {
                seen.title = window->windowTitle().toStdString();
                seen.status = window->Label1->text().toStdString();
                seen.mainWindowEnabled = form1_->isEnabled();
                counter.paints = 0;
            }
            seen.mainWindowPaints = counter.paints;
            // The main window is asked to draw itself, as a window moved
            // across it asks.
            form1_->update();
            QProgressBar* bar = window->ProgressBar1;
            seen.barAlwaysBusy &= bar->minimum() == 0 && bar->maximum() == 0;
            const QImage shot = bar->grab().toImage();
            if (firstBar.isNull())
                firstBar = shot;
            else if (shot != firstBar)
                seen.barMoved = true;
        });
        timer.start(20);
        call();
        timer.stop();
        form1_->removeEventFilter(&counter);
        return seen;
    }

    static void ExpectLiveJobWindow(const Seen& seen, const std::string& title, const std::string& status)
    {
        EXPECT_GE(seen.ticksWithWindow, 3) << "no job window, or the main thread was held";
        EXPECT_EQ(seen.title, title);
        EXPECT_EQ(seen.status, status);
        EXPECT_TRUE(seen.barAlwaysBusy) << "the reader and the writer give no measure";
        EXPECT_TRUE(seen.barMoved) << "a bar that stands still while the file is read or written";
        EXPECT_GT(seen.mainWindowPaints, 0) << "the main window was not drawn while the job ran";
        EXPECT_FALSE(seen.mainWindowEnabled) << "the portfolio must not change while the job runs";
    }

    std::string Caption() const { return form1_->windowTitle().toStdString(); }

    static bool JobWindowShown()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TForm15*>(top) && top->isVisible())
                return true;
        return false;
    }

    TempDir registry_, files_;
    std::string savedRegistry_;
};

TEST_F(OpenSaveJobTest, ALongOpenShowsItsWindowWhileTheMainWindowKeepsDrawingThenTheWholePortfolio)
{
    const std::string path = MakeLargeFile("large.pfo", 40);
    MakeForms();
    CurrentPortfolio()->SetName("Earlier work");
    CurrentPortfolio()->ClearModified();
    bool opened = false;
    const Seen seen = Watch([&] { opened = form1_->OpenPortfolio(path); });
    ASSERT_TRUE(opened);
    ExpectLiveJobWindow(seen, "Open...", "Opening large.pfo...");
    // The window shows only the whole new portfolio, and is free again.
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 40);
    EXPECT_EQ(CurrentPortfolio()->GetName(true), "Ada");
    EXPECT_EQ(CurrentPortfolio()->GetPicture(39)->GetTitle(true), "Photo 39");
    EXPECT_EQ(Caption(), std::string(kTitle) + " - large.pfo");
    EXPECT_TRUE(form1_->isEnabled());
    EXPECT_FALSE(form1_->PortfolioFileBusy());
}

TEST_F(OpenSaveJobTest, ALongSaveShowsItsWindowWhileTheMainWindowKeepsDrawingAndWritesTheWholeFile)
{
    MakeForms();
    AddPhotos(*CurrentPortfolio(), 40);
    const std::string path = files_ / "saved.pfo";
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(path));
    const Seen seen = Watch([&] { form1_->findChild<QAction*>("Save1")->trigger(); });
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ExpectLiveJobWindow(seen, "Save...", "Saving saved.pfo...");
    EXPECT_EQ(Caption(), std::string(kTitle) + " - saved.pfo");
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    EXPECT_TRUE(form1_->isEnabled());

    Portfolio reread;
    reread.SetFileName(path);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetPictureCount(), 40);
}

TEST_F(OpenSaveJobTest, ALongOpenThatFailsReportsItAfterItsWindowAndLeavesTheFileAsItWas)
{
    // A whole large file damaged near its end: the reader works a while
    // before it meets the damage.
    std::string bytes = ReadFileBytes(MakeLargeFile("source.pfo", 30));
    for (size_t i = bytes.size() * 9 / 10; i < bytes.size() * 9 / 10 + 64; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    const std::string path = files_.Write("damaged.pfo", bytes);
    MakeForms();
    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    bool opened = true;
    const Seen seen = Watch([&] { opened = form1_->OpenPortfolio(path); });
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_FALSE(opened);
    EXPECT_GE(seen.ticksWithWindow, 1);
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].text,
              "Failed to open the file: damaged.pfo\n\nThe file is damaged or is not a portfolio file.");
    // The job window went before the message: nothing holds the window.
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    EXPECT_EQ(Caption(), kTitle);
    EXPECT_TRUE(form1_->isEnabled());
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(OpenSaveJobTest, ALongSaveThatFailsKeepsTheOldFileAndThePortfolioUnsaved)
{
    SmallDisk disk(40 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    // The old file fits on the disk; the portfolio grown since does not.
    const std::string target = disk / "work.pfo";
    fs::copy_file(MakeLargeFile("small.pfo", 2), target);
    const std::string old = ReadFileBytes(target);
    MakeForms();
    ASSERT_TRUE(form1_->OpenPortfolio(target));
    AddPhotos(*CurrentPortfolio(), 30);
    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    const Seen seen = Watch([&] { EXPECT_FALSE(form1_->SavePortfolio()); });
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_GE(seen.ticksWithWindow, 1);
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].text.rfind("An error occurred trying to save the portfolio:\n", 0), 0u)
        << driver.Seen()[0].text;
    EXPECT_EQ(ReadFileBytes(target), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"work.pfo"}) << "no temporary stays";
    EXPECT_TRUE(CurrentPortfolio()->IsModified());
    EXPECT_EQ(Caption(), std::string(kTitle) + " - work.pfo");
    EXPECT_TRUE(form1_->isEnabled());
}

// A later start's file that comes in the first moments of an open, before
// the job window shows and holds the main window disabled, waits for that
// open: the file the user asked for last is the one the window then shows.
TEST_F(OpenSaveJobTest, AFileHandedOverBeforeTheOpenWindowShowsWaitsForTheOpen)
{
    PortfolioFileThread::SetShowDelay(std::chrono::milliseconds(-1));
    const std::string large = MakeLargeFile("large.pfo", 40);
    const std::string later = MakeLargeFile("later.pfo", 1);
    MakeForms();
    ASSERT_TRUE(WaitUntilServing());
    NamedPipeServer* server = form1_->PipeServer();
    bool heldBeforeTheWindow = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        heldBeforeTheWindow |= form1_->PortfolioFileBusy() && server->WaitingRequests() == 1 && !JobWindowShown();
    });
    watch.start(5);
    QTimer::singleShot(0, [&later] {
        NamedPipeClient client;
        EXPECT_TRUE(client.Send(NamedPipeClient::OpenPortfolioMessage(later)));
    });
    ASSERT_TRUE(form1_->OpenPortfolio(large));
    ASSERT_TRUE(WaitUntil([server] { return server->WaitingRequests() == 0; }, 30000));
    watch.stop();
    EXPECT_TRUE(heldBeforeTheWindow);
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), later);
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 1);
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), later);
    EXPECT_EQ(Options::Instance()->GetRecentFile1(), large);
}

// A click in the first moments of a save, before its window shows, waits
// in the input queue and then meets the disabled main window: it cannot
// change the portfolio the save is reading.
TEST_F(OpenSaveJobTest, AClickBeforeTheSaveWindowShowsCannotChangeThePortfolio)
{
    PortfolioFileThread::SetShowDelay(std::chrono::milliseconds(-1));
    MakeForms();
    // Twice what the other saves write: this one must outlast the delay.
    AddPhotos(*CurrentPortfolio(), 80);
    const std::string path = files_ / "saved.pfo";
    CurrentPortfolio()->SetFileName(path);
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    // The statement page's "use a file" box, which changes the portfolio;
    // only its box and label take a click.
    auto* box = form1_->findChild<QCheckBox*>("CheckBox1");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    const QPoint at = box->mapTo(form1_.get(), QPoint(8, box->height() / 2));
    ASSERT_EQ(form1_->childAt(at), box);
    const bool checked = box->isChecked();

    bool windowShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { windowShown |= JobWindowShown(); });
    watch.start(20);
    QTimer::singleShot(0, [&] { QueueClick(form1_.get(), at); });
    {
        // The save's workers take turns on one core, so that the save
        // outlasts its window's delay however many cores the machine has.
        const OnOneCore pinned;
        ASSERT_TRUE(form1_->SavePortfolio());
    }
    watch.stop();
    ASSERT_TRUE(windowShown) << "the save ended before its window showed";
    QApplication::processEvents();
    EXPECT_EQ(box->isChecked(), checked);
    EXPECT_EQ(CurrentPortfolio()->GetUseStatementFile(), checked);
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    // The box still takes a click once the save is done.
    QueueClick(form1_.get(), at);
    EXPECT_TRUE(WaitUntil([&] { return box->isChecked() != checked; }, 30000));
}

// A session that ends while a start with a file is still reading it: the
// run ends once the reader is done, without a window or a file left.
TEST_F(OpenSaveJobTest, AnEndingSignalDuringALongOpenEndsTheRunAndLeavesTheFileAsItWas)
{
    const std::string path = MakeLargeFile("large.pfo", 40);
    const std::string bytes = ReadFileBytes(path);
    // Opened before: an open the signal stops is no failure of the file,
    // which stays among the recent files.
    Options::Instance()->SetRecentFile0(path);
    Options::FreeInstance();
    const TempDir home;
    const std::string temp = home / "tmp";
    fs::create_directories(temp);
    ChildProcess run({VELMORA_PROGRAM, "/open", path},
                     {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + (home / "config"),
                      "XDG_DATA_HOME=" + (home / "data"), "XDG_CACHE_HOME=" + (home / "cache"),
                      "VELMORA_REGISTRY_DIR=" + registry_.Path().string(), "TMPDIR=" + temp, "XDG_RUNTIME_DIR",
                      "QT_QPA_PLATFORM=offscreen", "DISPLAY", "WAYLAND_DISPLAY"});
    // The working folder is made just before the file is opened.
    const auto folders = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(temp))
            n += entry.path().filename().string().rfind("VelmoraAlbumDesignerPro-", 0) == 0;
        return n;
    };
    for (int i = 0; i < 600 && folders() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(folders(), 0) << run.ErrorOutput();
    run.Kill(SIGTERM);
    const int status = run.Wait(120000);
    ASSERT_NE(status, -1) << "still running long after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.ErrorOutput();
    EXPECT_EQ(folders(), 0);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), path);
}

} // namespace
