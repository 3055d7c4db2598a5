// The preview and export jobs as the main window starts them: real worker
// threads, the real generators and PDF component on a small portfolio, the
// progress window, the preview window and the message boxes as a user
// meets them.
#include "app/ExportThread.h"
#include "app/PreviewThread.h"
#include "output/Form1.h"
#include "output/PDFGenerator.h"
#include "output/TForm10.h"
#include "platform/rtl/Exception.h"
#include "model/TemplateLibrary.h"
#include "tests/app/JobTestSupport.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/KilledSave.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/WindowStacking.h"

#include <QAction>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <fstream>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Extends JobTest with the helpers these tests share: answering the single box of an export,
// firing a main-window action by its object name, closing preview windows from a timer while
// noting what they showed, and logging the statuses the job window paints.
class PreviewExportJobsTest : public JobTest {
protected:
    // Exports to target on a job of its own; the user closes the one
    // message box it shows, whose text is returned.
    std::string ExportAnsweringOneBox(const std::string& target, std::unique_ptr<ExportThread>& job)
    {
        // The main window is shown so that the box's stacking and focus are measured against real,
        // visible windows.
        form1_->show();
        ModalDriver driver;
        // Starts as a one-entry placeholder. If the box never shows, the check for an empty list
        // below fails instead of passing by default.
        std::vector<std::string> coveredBy{"not seen"};
        bool active = false;
        // Runs while the box is up. It notes which windows lie over the box and whether the box is
        // the active window before clicking Ok, because after the click the box is gone.
        driver.Then([&](QWidget* box) {
            coveredBy = WindowsCovering(box);
            active = QApplication::activeWindow() == box;
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        // The caller's pointer owns the job, so the test can still look at the job's progress
        // window after this helper returns.
        job = std::make_unique<ExportThread>(CurrentPortfolio(), target, false);
        // Blocks until the job's thread has ended. The driver answers the box while the thread is
        // still running.
        job->WaitFor();
        EXPECT_TRUE(driver.WaitAllDone()) << driver.Report();
        // Over the progress window, which stays on top: the user sees why.
        EXPECT_EQ(coveredBy, std::vector<std::string>{});
        EXPECT_TRUE(active);
        // With no box seen, Seen()[0] below would index an empty vector. An empty text is returned
        // instead, and WaitAllDone has already reported the failure.
        if (driver.Seen().empty())
            return {};
        EXPECT_EQ(driver.Seen()[0].title, "Oooops!");
        EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Critical);
        return driver.Seen()[0].text;
    }

    // Finds a main-window action by its object name and triggers it as a menu or toolbar click
    // would. The name is added to the failure message so a missing action is easy to spot.
    void Trigger(const char* action)
    {
        auto* item = form1_->findChild<QAction*>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }

    // The preview window is modal inside a call the job hands to the main
    // thread, so it is watched from a timer: once its page has loaded, its
    // folder is noted and the user closes it.
    void ClosePreviewsWhenLoaded()
    {
        // Each tick scans the top-level windows. A preview window takes at least two ticks: the
        // first connects to its loadFinished, and a later one, after a successful load, notes it
        // and closes it.
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<TForm10*>(widget);
                if (!form || !form->isVisible())
                    continue;
                // watched_ ensures each window's loadFinished is connected only once, however many
                // ticks see it.
                if (!watched_.count(form)) {
                    watched_.insert(form);
                    // Only a load reported as successful marks the window for closing. The
                    // connection's context is the form, so it goes when the form does.
                    QObject::connect(form->WebBrowser1, &QWebEngineView::loadFinished, form,
                                     [this, form](bool ok) { if (ok) loaded_.insert(form); });
                } else if (loaded_.count(form)) {
                    // Removed from loaded_ so the window is noted only once, even if the timer
                    // fires again before it has closed.
                    loaded_.erase(form);
                    // The local path of the loaded page is kept. The tests check that it existed
                    // while shown and is gone once the job has ended.
                    folders_.push_back(form->WebBrowser1->url().toLocalFile().toStdString());
                    // Notes whether the progress window of the newest job was still visible while
                    // the preview was up. LastJob may be null, which counts as not shown.
                    progressShown_.push_back(LastJob() && LastJob()->ProgressForm()->isVisible());
                    foldersExisted_.push_back(fs::exists(folders_.back()));
                    // accept() ends the modal preview. Control then returns to the call the job
                    // handed to the main thread.
                    form->accept();
                }
            }
        });
        // Scans every 50 ms until the fixture is destroyed, so it keeps working across several
        // triggers in one test.
        closer_.start(50);
    }

    // What the job window showed each time its status changed: the status
    // and the bar below it.
    struct Shown {
        std::string status;
        // True when the bar's range is 0 to 0, which QProgressBar draws as a busy indicator
        // instead of a fill.
        bool busy;
        int position, maximum;
    };
    // Records the label's text each time the label is painted or hidden, together with the bar's
    // state at that moment.
    class StatusLog : public QObject {
    public:
        // The filter sits on Label1 alone, so only that label's own paint and hide events are
        // seen.
        explicit StatusLog(JobWindow* window) : window_(window) { window->Label1->installEventFilter(this); }
        std::vector<Shown> shown;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // What was painted, and what the window held as it went away:
            // on a loaded machine a last status may be hidden before its
            // paint comes.
            const std::string status = window_->Label1->text().toStdString();
            const bool seen = event->type() == QEvent::Paint || event->type() == QEvent::Hide;
            // Consecutive events with the same text are folded into one entry. For example, three
            // paints of "Exporting Portfolio..." followed by a hide with that text give a single
            // entry, holding the bar as it was at the first paint.
            if (seen && (shown.empty() || shown.back().status != status)) {
                const QProgressBar* bar = window_->ProgressBar1;
                shown.push_back({status, bar->minimum() == 0 && bar->maximum() == 0, bar->value(), bar->maximum()});
            }
            // The event is passed on unfiltered, so the label still paints normally.
            return QObject::eventFilter(watched, event);
        }

    private:
        JobWindow* window_;
    };

    // Returns the first entry with that status, or null. The pointer points into the vector and is
    // only valid while the vector does not grow.
    static const Shown* Find(const std::vector<Shown>& shown, const std::string& status)
    {
        for (const Shown& s : shown)
            if (s.status == status)
                return &s;
        return nullptr;
    }

    // Drives ClosePreviewsWhenLoaded. It lives with the fixture so that the scans continue while a
    // test waits on a job.
    QTimer closer_;
    std::vector<std::string> folders_;
    // Kept index for index with folders_: one entry for each preview that was closed.
    std::vector<bool> progressShown_, foldersExisted_;
    // Windows already connected to, and windows whose page has loaded and that are waiting to be
    // closed.
    std::set<TForm10*> watched_, loaded_;
};

// For each action that starts a preview or an export, an empty portfolio must lead to an
// information box and no job. SCOPED_TRACE labels any failure with the action's name.
TEST_F(PreviewExportJobsTest, WithoutArtworksNothingStarts)
{
    const struct {
        const char* action;
        const char* text;
    } cases[] = {
        {"ToolButton4", "You must add in some artworks before you can preview your portfolio."},
        {"ToolButton10", "You must add in some artworks before you can export your portfolio."},
        {"ExportasPDF1", "You must add in some artworks before you can export your portfolio."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        Trigger(c.action);
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        EXPECT_EQ(driver.Seen()[0].title, "Oooops!");
        EXPECT_EQ(driver.Seen()[0].text, c.text);
        EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Information);
    }
    // Checked after all three actions: none of them created a job.
    EXPECT_TRUE(form1_->Jobs().empty());
}

TEST_F(PreviewExportJobsTest, ExportReplacesTheChosenFileWithTheWholePortfolio)
{
    // Two artworks, so the exported text must hold two titles.
    AddArtworks(CurrentPortfolio(), 2);
    const std::string target = sources_ / "old.pdf";
    std::ofstream(target) << "an older export";
    form1_->show();

    ModalDriver driver;
    // Answers are queued in the order the dialogs come: the file dialog gets the target, then the
    // question about overwriting the existing file gets Yes.
    driver.ChooseFile(QString::fromStdString(target)).Press(QMessageBox::Yes);
    Trigger("ExportasPDF1");
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ASSERT_EQ(form1_->Jobs().size(), 1u);
    ProgressThread* job = LastJob();
    EXPECT_EQ(job->Title(), "Export...");
    // Waits for the job to reach a state the user can close. Only then is the final status read.
    ASSERT_TRUE(WaitClosable(job));

    EXPECT_EQ(StatusOf(job), "Finished. Your portfolio was exported successfully.");
    EXPECT_TRUE(job->ProgressForm()->isVisible()) << "the user reads the outcome";
    // The main window stays disabled while the outcome is shown. Clicking the window's button
    // re-enables it, which is awaited below.
    EXPECT_FALSE(form1_->isEnabled());
    QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));

    // pdfinfo printing a page count shows the target is now a readable PDF, not the older text.
    const std::string info = Shell("pdfinfo '" + target + "'");
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    const std::string text = Shell("pdftotext -enc UTF-8 '" + target + "' -");
    // Every artwork title must appear in the text extracted from the PDF. The full text is printed
    // on failure.
    for (const char* title : kArtworkTitles)
        EXPECT_NE(text.find(title), std::string::npos) << title << "\n" << text;
    EXPECT_EQ(OutputFolders(), 0) << "the generator's folder goes with the job";
    // Only the export itself is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(sources_.Path()), fs::directory_iterator()), 3);
}

TEST_F(PreviewExportJobsTest, ExportShowsABusyBarWhileItWritesAndCopiesThePdfAndAFullOneWhenDone)
{
    // Three artworks, so the page phase has a definite, positive maximum for the bar.
    AddArtworks(CurrentPortfolio(), 3);
    const std::string target = sources_ / "out.pdf";
    form1_->show();
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(target));
    Trigger("ExportasPDF1");
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ProgressThread* job = LastJob();
    ASSERT_NE(job, nullptr);
    // The log is attached after the job has started. The statuses checked below come after the
    // pages, so they are still logged.
    StatusLog log(job->ProgressForm());
    ASSERT_TRUE(WaitClosable(job));

    // Past the pages the amount is unknown: the bar moves as busy instead
    // of standing full while the document is written and copied.
    const Shown* copying = Find(log.shown, "Exporting Portfolio...");
    ASSERT_NE(copying, nullptr);
    // During the copying status, the bar's range is 0 to 0.
    EXPECT_TRUE(copying->busy);
    const Shown* done = Find(log.shown, "Finished. Your portfolio was exported successfully.");
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->busy);
    EXPECT_GT(done->maximum, 0);
    // A full bar: the position equals a maximum greater than zero.
    EXPECT_EQ(done->position, done->maximum);
    // Checks the window's current busy state as well, not only the state logged at a paint.
    EXPECT_FALSE(job->ProgressForm()->BarBusy());
    QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
}

// Places the leftovers of a killed save beside the target, next to files whose names look
// temporary but belong to the user. The export must remove only the former.
TEST_F(PreviewExportJobsTest, ExportRemovesWhatAKilledExportLeftAndNoFileOfTheUser)
{
    AddArtworks(CurrentPortfolio(), 1);
    const std::string target = sources_ / "portfolio.pdf";
    std::ofstream(target) << "an older export";
    // Names close to those of temporaries. Each must keep its contents after the export.
    const char* const users[] = {".save-backup", ".save-thesis", ".za2024", ".portfolio.pdf.swp"};
    for (const char* name : users)
        sources_.Write(name, "the user's own");
    // Returns the names it created, so each one can be checked as gone afterwards.
    const std::set<std::string> killed = LeaveKilledSave(target);
    form1_->show();

    // The job is built directly, without the main window's dialogs, and is owned by this scope.
    ExportThread job(CurrentPortfolio(), target, false);
    ASSERT_TRUE(WaitClosable(&job));
    EXPECT_EQ(StatusOf(&job), "Finished. Your portfolio was exported successfully.");
    QTest::mouseClick(job.ProgressForm()->Button1, Qt::LeftButton);

    // rfind at position 0 tests whether the file starts with "%PDF", so the older text was
    // replaced.
    EXPECT_EQ(ReadFileBytes(target).rfind("%PDF", 0), 0u);
    for (const char* name : users)
        EXPECT_EQ(ReadFileBytes(sources_ / name), "the user's own") << name;
    for (const std::string& name : killed)
        EXPECT_FALSE(fs::exists(sources_ / name)) << name;
}

// A template written by hand may hold a picture the picture intake
// refuses, or one a browser shows but the PDF cannot draw: the export
// finishes without it, and the user is told which picture of which
// template was left out and why, over the progress window.
TEST_F(PreviewExportJobsTest, ExportNamesTheTemplatePictureItLeftOut)
{
    // The first kind is refused by the picture intake because of its claimed size. The rest come
    // from UndrawableBackgrounds. Each kind carries a file name, bytes and the refusal text
    // expected in the box.
    std::vector<hostile::BackgroundBomb> kinds = {
        {"JPEG claiming 65000 x 1600 pixels", "wide.jpg", hostile::WideClaimJpeg(),
         "its picture of 65000 x 1600 pixels is larger than the 100 million pixels a picture may have"}};
    for (hostile::BackgroundBomb& kind : hostile::UndrawableBackgrounds())
        kinds.push_back(std::move(kind));
    AddArtworks(CurrentPortfolio(), 1);
    form1_->show();
    for (const hostile::BackgroundBomb& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // If setting up the template failed fatally, this stops the test before exporting.
        ASSERT_NO_FATAL_FAILURE(UseHandWrittenTemplateWithARefusedPicture(kind.fileName, kind.bytes));
        // One target per kind, named after the picture, so the files of different passes never
        // meet.
        const std::string target = sources_ / (std::string(kind.fileName) + ".pdf");
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        ExportThread job(CurrentPortfolio(), target, false);
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        ASSERT_TRUE(WaitClosable(&job));
        ASSERT_EQ(driver.Seen().size(), 1u);
        EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Warning);
        // The whole text is compared: the picture's file name, the template "By Hand", and the
        // refusal followed by a full stop.
        EXPECT_EQ(driver.Seen()[0].text, "Your portfolio was exported, but not all of it:\n\nThe picture \"" +
                                             std::string(kind.fileName) + "\" of the template \"By Hand\" was left out: " +
                                             kind.refusal + ".");
        // The final status differs from a full success, so the user can tell that parts were left
        // out.
        EXPECT_EQ(StatusOf(&job), "Finished. Your portfolio was exported, with parts left out.");
        QTest::mouseClick(job.ProgressForm()->Button1, Qt::LeftButton);
        // Exactly two pages. The newline anchors mean that a line such as "Pages: 20" would not
        // match.
        EXPECT_TRUE(std::regex_search(Shell("pdfinfo '" + target + "'"), std::regex(R"(\nPages:\s+2\n)")));
        Shell("qpdf --check '" + target + "'");
        // Removes the template so the next kind starts from the library as it was before.
        ForgetHandWrittenTemplate();
    }
}

TEST_F(PreviewExportJobsTest, ExportThatCannotWriteTellsThePathAndKeepsTheOldFile)
{
    AddArtworks(CurrentPortfolio(), 1);
    // A folder nobody may write into; root writes anywhere but in /proc.
    std::string target;
    if (::geteuid() == 0) {
        // A file under /proc that a failed write leaves as it was.
        target = "/proc/version";
    } else {
        // A file is created inside before the folder is locked, so the test can check that the
        // file is kept unchanged.
        const fs::path locked = sources_.Path() / "locked";
        fs::create_directory(locked);
        target = (locked / "old.pdf").string();
        std::ofstream(target) << "an older export";
        ::chmod(locked.c_str(), 0555);
    }
    // Read before the export so the bytes can be compared once the export has failed.
    const std::string before = ReadFileBytes(target);
    std::unique_ptr<ExportThread> job;
    const std::string text = ExportAnsweringOneBox(target, job);
    // The cause is the one the system gave, not a guess.
    const std::string told =
        "The portfolio was not exported. The file \"" + target + "\" could not be written: ";
    // Only this prefix is fixed. The cause the system gives follows it.
    EXPECT_EQ(text.substr(0, told.size()), told);
    // find equals rfind only when the path occurs exactly once in the text.
    EXPECT_EQ(text.find(target), text.rfind(target)) << "the path once: " << text;
    // On this failure the progress window is already closed and the main window enabled, without
    // any click.
    EXPECT_FALSE(job->ProgressForm()->isVisible());
    EXPECT_TRUE(form1_->isEnabled());
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_EQ(OutputFolders(), 0);
    // Write permission is restored so the folder can be listed and later removed. A single entry
    // means only old.pdf is left.
    if (::geteuid() != 0) {
        ::chmod(fs::path(target).parent_path().c_str(), 0755);
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator()), 1);
    }
}

TEST_F(PreviewExportJobsTest, ExportOntoAFullDiskSaysSoAndLeavesNothingBehind)
{
    // 64 << 10 is 65536 bytes, a file system small enough to fill with a few blocks.
    SmallDisk disk(64 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    AddArtworks(CurrentPortfolio(), 1);
    const std::string target = disk / "export.pdf";
    std::ofstream(target) << "an older export";
    {
        // Whatever room is left goes to a filler.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until a write or a flush fails. The flush makes a full disk show
        // at once rather than stay hidden in the buffer.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    std::unique_ptr<ExportThread> job;
    // The message names the folder and the file name separately, then tells the user how to go on.
    EXPECT_EQ(ExportAnsweringOneBox(target, job),
              "The portfolio was not exported. The disk is full: the folder \"" + disk.Path() +
                  "\" has no room left for \"export.pdf\".\n\nChoose another folder, or make room on the disk, then "
                  "export again.");
    EXPECT_EQ(ReadFileBytes(target), "an older export");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Path()))
        left.insert(entry.path().filename().string());
    // Only the older export and the filler are left: the failed export left no temporary file.
    EXPECT_EQ(left, (std::set<std::string>{"export.pdf", "filler"}));
}

TEST_F(PreviewExportJobsTest, ExportWithoutThePdfComponentNamesTheCause)
{
    AddArtworks(CurrentPortfolio(), 1);
    // As a program started directly, without the run command's registration.
    std::string out;
    // Unregisters the PDF module with the registration tool, without prompts. The tool's output is
    // captured and shown if the call fails.
    ASSERT_EQ(RunCommand(std::string(REGSVR_TOOL) + " /u /s '" + QUORVEX_PDF_MODULE + "' 2>&1", &out), 0) << out;
    form1_->show();
    const std::string target = sources_ / "portfolio.pdf";
    ExportThread job(CurrentPortfolio(), target, false);
    ASSERT_TRUE(WaitClosable(&job));
    EXPECT_EQ(StatusOf(&job),
              "Error: The PDF document component is not registered.");
    // The bar never moved, because the job stopped before any page.
    EXPECT_EQ(job.ProgressForm()->ProgressBar1->value(), 0);
    // No file was created at the target.
    EXPECT_FALSE(fs::exists(target));
    QTest::mouseClick(job.ProgressForm()->Button1, Qt::LeftButton);
    EXPECT_TRUE(form1_->isEnabled());
}

TEST_F(PreviewExportJobsTest, PreviewsShowThePagesAndRemoveThemWhenClosed)
{
    AddArtworks(CurrentPortfolio(), 2);
    form1_->show();
    // Started before the first trigger, because the preview window only shows once a job runs.
    ClosePreviewsWhenLoaded();
    // Two previews in a row: each its own job, window and folder.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Trigger("ToolButton4");
        // Each trigger adds one job to the main window's list. The list is not cleared between
        // previews.
        ASSERT_EQ(form1_->Jobs().size(), static_cast<size_t>(i + 1));
        ProgressThread* job = LastJob();
        EXPECT_EQ(job->Title(), "Preview...");
        // The closer timer runs on the main thread, so the job's end is polled before WaitFor
        // joins its thread.
        ASSERT_TRUE(WaitUntil([&] { return job->Finished(); }));
        job->WaitFor();
        ASSERT_EQ(folders_.size(), static_cast<size_t>(i + 1));
        EXPECT_TRUE(foldersExisted_.back());
        EXPECT_FALSE(progressShown_.back()) << "the progress window makes way for the preview";
        // The page existed while it was shown and is gone once the job has ended.
        EXPECT_FALSE(fs::exists(folders_.back()));
        EXPECT_TRUE(form1_->isEnabled());
    }
    // The two previews used different paths and different progress windows.
    EXPECT_NE(folders_[0], folders_[1]);
    EXPECT_NE(form1_->Jobs()[0]->ProgressForm(), form1_->Jobs()[1]->ProgressForm());
    EXPECT_EQ(OutputFolders(), 0);
}

TEST_F(PreviewExportJobsTest, ThePreviewWindowMovesAsBusyWhileTheWebEngineLoads)
{
    AddArtworks(CurrentPortfolio(), 2);
    form1_->show();
    ClosePreviewsWhenLoaded();
    Trigger("ToolButton4");
    ProgressThread* job = LastJob();
    ASSERT_NE(job, nullptr);
    StatusLog log(job->ProgressForm());
    // Polled so that the closer timer can still close the preview while the test waits.
    ASSERT_TRUE(WaitUntil([&] { return job->Finished(); }));
    job->WaitFor();
    ASSERT_EQ(folders_.size(), 1u);
    // The pages are written; the engine's libraries load on the job's
    // thread while the window says so with a busy bar.
    ASSERT_FALSE(log.shown.empty());
    // The last status logged before the preview took over is "Starting the preview...", shown with
    // a busy bar.
    EXPECT_EQ(log.shown.back().status, "Starting the preview...");
    EXPECT_TRUE(log.shown.back().busy);
}

TEST_F(PreviewExportJobsTest, AnArtworkWithoutAPictureIsNamedInTheErrorWithCloseEnabled)
{
    // An older portfolio file can hold an artwork without a picture.
    Portfolio portfolio;
    AddArtworks(&portfolio, 2);
    // A picture with a title but no image, added after two complete artworks, so the error names
    // artwork 3.
    auto* empty = new Picture(&portfolio);
    empty->SetTitle("Lost Study");
    portfolio.AddPicture(empty);
    const std::string expected = "Error: Artwork 3 (\"Lost Study\") has no picture. Give it one or remove it, then try again.";
    const std::string target = sources_ / "never.pdf";

    // Each case builds its own job on the same portfolio. The factory runs inside the loop, so
    // each job is made and destroyed within one pass.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ProgressThread>()> make;
    };
    const Case cases[] = {
        {"HTML preview", [&] { return std::make_unique<PreviewThread>(&portfolio, PortfolioGenerator::kHtml, false); }},
        {"PDF preview", [&] { return std::make_unique<PreviewThread>(&portfolio, PortfolioGenerator::kPdf, false); }},
        {"export", [&] { return std::make_unique<ExportThread>(&portfolio, target, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ProgressThread> job = c.make();
        ASSERT_TRUE(WaitClosable(job.get()));
        EXPECT_EQ(StatusOf(job.get()), expected);
        // The window stays up for the user to read the error, and the click below closes it.
        EXPECT_TRUE(job->ProgressForm()->isVisible());
        QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
        EXPECT_FALSE(job->ProgressForm()->isVisible());
    }
    // None of the three jobs wrote the export target.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(PreviewExportJobsTest, UnknownGeneratorKindIsRefused)
{
    try {
        // A kind value that is not one of the generator kinds makes the constructor throw before
        // any folder is made.
        PreviewThread job(CurrentPortfolio(), 3, false);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid Generator Type");
    }
    // The refused job left no output folder.
    EXPECT_EQ(OutputFolders(), 0);
}

TEST_F(PreviewExportJobsTest, PdfPreviewHandsThePdfToTheViewer)
{
    AddArtworks(CurrentPortfolio(), 1);
    // The viewer records what it was given and what pdfinfo makes of it.
    const std::string log = sources_ / "viewer.log";
    // The script writes its first argument, then pdfinfo's output, to the log. The test then sees
    // both the path the viewer got and whether that path is a PDF.
    const std::string viewer = sources_.Write("viewer.sh", "#!/bin/sh\necho \"$1\" > '" + log +
                                                               "'\npdfinfo \"$1\" >> '" + log + "' 2>&1\n");
    ::chmod(viewer.c_str(), 0755);
    // The viewer command is shared, so the old one is kept and restored after the job's scope.
    const std::string oldViewer = PDFGenerator::GetViewerCommand();
    PDFGenerator::SetViewerCommand(viewer);
    {
        PreviewThread job(CurrentPortfolio(), PortfolioGenerator::kPdf, false);
        ASSERT_TRUE(WaitUntil([&] { return job.Finished(); }));
        job.WaitFor();
        const std::string seen = ReadFileBytes(log);
        // Only the file name is checked, because the folder belongs to the job.
        EXPECT_EQ(fs::path(seen.substr(0, seen.find('\n'))).filename(), "portfolio.pdf") << seen;
        EXPECT_NE(seen.find("Pages:"), std::string::npos) << seen;
        // While the job exists, its generator and its one output folder remain.
        ASSERT_NE(job.Generator(), nullptr) << "the PDF stays until the job goes";
        EXPECT_EQ(OutputFolders(), 1);
    }
    PDFGenerator::SetViewerCommand(oldViewer);
    // Leaving the scope destroyed the job, and its output folder went with it.
    EXPECT_EQ(OutputFolders(), 0);
}

TEST_F(PreviewExportJobsTest, ClosingTheMainWindowEndsAJobWaitingOnIt)
{
    AddArtworks(CurrentPortfolio(), 1);
    form1_->show();
    const std::string target = sources_ / "export.pdf";
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(target));
    // This action starts an export, and the driver answers its file dialog with the target.
    Trigger("ToolButton10");
    ASSERT_EQ(form1_->Jobs().size(), 1u);
    ProgressThread* job = LastJob();
    // Waits until the job shows its window, so the job is running when the main window is
    // destroyed.
    ASSERT_TRUE(WaitUntil([&] { return job->ProgressForm()->isVisible(); }));
    // The job now hands its statuses to the main thread, which is busy
    // destroying the window: asked to stop, it ends without a box and
    // without writing the file.
    form6_.reset();
    // The other form is destroyed and its global pointer cleared before the main window is reset.
    Form6 = nullptr;
    form1_.reset();
    // The queued file choice must have been used, and no box may still be waiting for the driver.
    EXPECT_TRUE(driver.WaitAllDone()) << driver.Report();
    // The target was never written, and no output folder is left.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(OutputFolders(), 0);
}

} // namespace
