// New, Open, Save and Save As of the main window, its recent files and its
// save question, driven as a user meets them: menus, the real message boxes
// and file dialogs answered by a driver, files on disk.
#include "app/TForm1.h"
#include "app/WinMain.h"
#include "model/Options.h"
#include "model/Picture.h"
#include "output/Form1.h"
#include "output/PortfolioArchive.h"
#include "tests/app/JobTestSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/BmpFile.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/FifoWatchdog.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include "services/ProductAddresses.h"
#include "services/Updater.h"

#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The main window's caption when no file is named; once a portfolio has a file, the tests expect "
// - " and the file's name, without its folder, after it, as in "Velmora Voravev 2.0 - own.pfo".
const char* const kTitle = "Velmora Voravev 2.0";
// The text of the box that comes first when a command would drop a portfolio with unsaved changes;
// the tests answer it through a ModalDriver and compare its text, title and icon.
const char* const kQuestion = "Do you want to save the current portfolio?";

// Each test gets its own registry folder and a folder of files. SetUp makes no main window, so
// tests write their portfolio files and set recent files before calling MakeForms, or build a
// TForm1 themselves.
class MainWindowFilesTest : public WindowTest {
protected:
    // Order matters: the registry variable is pointed at this test's folder before FreeInstance
    // drops any Options object, so the Instance() calls below make a new one after the switch.
    void SetUp() override
    {
        WindowTest::SetUp();
        // An unset variable is saved as an empty string.
        savedRegistry_ = std::getenv("VELMORA_REGISTRY_DIR") ? std::getenv("VELMORA_REGISTRY_DIR") : "";
        ::setenv("VELMORA_REGISTRY_DIR", registry_.Path().c_str(), 1);
        // Drops an Options object another test may have left behind, so the settings below are the
        // only ones this test starts with.
        Options::FreeInstance();
        // No update check goes out from these windows, no welcome shows.
        Options::Instance()->SetCheckForUpdates(false);
        Options::Instance()->SetShowWelcome(false);
    }

    // Runs the base teardown, then frees Options so the next test builds its own, and only then
    // points the registry variable back at its saved value.
    void TearDown() override
    {
        WindowTest::TearDown();
        Options::FreeInstance();
        ::setenv("VELMORA_REGISTRY_DIR", savedRegistry_.c_str(), 1);
    }

    // A portfolio file holding the artist's name and one artwork per title.
    std::string MakeFile(const std::string& name, const std::string& artist,
                         const std::vector<std::string>& titles = {})
    {
        // A path in this test's files folder; the file is written by Save below.
        const std::string path = files_ / name;
        // A portfolio of its own, apart from the window's, so a file can be made before any window
        // exists.
        Portfolio portfolio;
        portfolio.SetName(artist);
        // With no titles the loop does nothing and the file holds only the name.
        for (size_t i = 0; i < titles.size(); ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            // Hue steps of 70 (0, 70, 140, ...) give each artwork its own colour.
            image.fill(QColor::fromHsv(static_cast<int>(i) * 70, 220, 200));
            const std::string source = files_ / ("source" + std::to_string(i) + ".png");
            EXPECT_TRUE(image.save(QString::fromStdString(source)));
            // The picture is held by a unique_ptr until AddPicture, then released to the
            // portfolio.
            auto picture = std::make_unique<Picture>(&portfolio);
            EXPECT_TRUE(picture->LoadFromFile(source));
            picture->SetTitle(titles[i]);
            portfolio.AddPicture(picture.release());
        }
        // Save writes to the file name set here; the caller gets the path back even when saving
        // failed, with the failure marked by EXPECT_TRUE.
        portfolio.SetFileName(path);
        EXPECT_TRUE(portfolio.Save()) << path;
        return path;
    }

    // Finds a menu or toolbar action of the main window by its object name; a name that is not
    // found fails the test and gives nullptr.
    QAction* Action(const char* name)
    {
        QAction* action = form1_->findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // A path whose folder nobody may write into (root writes anywhere but /proc).
    std::string UnwritablePath(const std::string& name)
    {
        // For root, a name directly under /proc, where no new file can be made.
        if (::geteuid() == 0)
            return "/proc/" + name;
        // For other users, a folder with mode 0555: it can be listed and entered but not written,
        // so saving a file into it fails. The mode is set on every call.
        const fs::path locked = files_.Path() / "locked";
        fs::create_directories(locked);
        ::chmod(locked.c_str(), 0555);
        return (locked / name).string();
    }

    // The main window's title bar text, compared against kTitle.
    std::string Caption() const { return form1_->windowTitle().toStdString(); }

    // Fresh folders for each test: one for the program's registry, one for the portfolio and
    // picture files.
    TempDir registry_, files_;
    std::string savedRegistry_;
};

// Opening replaces the window's portfolio with the file's name and artworks, leaves it unmodified,
// names the window and puts the file first among the recent files.
TEST_F(MainWindowFilesTest, OpenReplacesThePortfolioAndNamesTheFile)
{
    // The "&" in the name matters: Qt reads a single "&" in action text as a shortcut marker, so
    // the menu must show it doubled.
    const std::string path = MakeFile("Harbour & Sea.pfo", "Ada Lovelace", {"Red Field", "Dusk"});
    MakeForms();
    ASSERT_TRUE(form1_->OpenPortfolio(path));
    Portfolio* opened = CurrentPortfolio();
    EXPECT_EQ(opened->GetName(true), "Ada Lovelace");
    ASSERT_EQ(opened->GetPictureCount(), 2);
    EXPECT_EQ(opened->GetPicture(0)->GetTitle(true), "Red Field");
    EXPECT_EQ(opened->GetPicture(1)->GetTitle(true), "Dusk");
    EXPECT_FALSE(opened->IsModified());
    // Only the file name shows in the caption, the "&" kept single.
    EXPECT_EQ(Caption(), std::string(kTitle) + " - Harbour & Sea.pfo");
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), path);
    // The first recent-file entry shows "&&" so that Qt draws one "&".
    EXPECT_EQ(Action("MRUFile01")->text(), "Harbour && Sea.pfo");
}

TEST_F(MainWindowFilesTest, AFailedOpenIsReportedAndLeavesTheFileAsItWas)
{
    // A whole file with its last artwork damaged: the reader gets part of the
    // way and leaves what it read behind. The others show that they are no
    // portfolio before anything is read: the open portfolio stays, unasked.
    const std::string whole = ReadFileBytes(MakeFile("whole.pfo", "Ada", {"Red Field", "Dusk", "Noon"}));
    // Flips 64 bytes with 0x5A starting at three fifths of the file; for a 10000-byte file these
    // are bytes 6000 to 6063.
    std::string damaged = whole;
    for (size_t i = whole.size() * 3 / 5; i < whole.size() * 3 / 5 + 64; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    // An archive of another program, without a portfolio's comment.
    Shell("/usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('" + (files_ / "foreign.zip") +
          "', 'w').writestr('notes.txt', 'a')\"");
    // Read into memory so the loop can write it again under a .pfo name.
    const std::string foreign = ReadFileBytes(files_ / "foreign.zip");
    // Each row is a file's name, its bytes and whether the reader starts on it; only a row with
    // read set brings the save question before the error.
    const struct {
        const char* name;
        std::string bytes;
        bool read;
    } files[] = {{"damaged.pfo", damaged, true},
                 {"half.pfo", whole.substr(0, whole.size() / 2), false},
                 {"noise.pfo", "not a portfolio", false},
                 {"foreign.pfo", foreign, false}};

    // One window serves all four files, so each row starts from what the row before left.
    MakeForms();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = files_.Write(file.name, file.bytes);
        // Listed among the recent files, as after an earlier open.
        Options::Instance()->SetRecentFile2(path);
        // Naming the portfolio marks it modified, as the else branch below expects, so an open
        // that replaces it must first ask about saving.
        CurrentPortfolio()->SetName("Unsaved work");
        // Kept to show that a refused file leaves the very same portfolio object in place.
        const Portfolio* before = CurrentPortfolio();

        // Answers are queued in the order the boxes come: No to the save question, then Ok to the
        // error.
        ModalDriver driver;
        if (file.read)
            driver.Press(QMessageBox::No);
        driver.Press(QMessageBox::Ok);
        EXPECT_FALSE(form1_->OpenPortfolio(path));
        // Waits until every queued answer has been used.
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        // Exactly one more box than the save question: after a failed read the window does not ask
        // about saving what the reader left.
        ASSERT_EQ(driver.Seen().size(), file.read ? 2u : 1u) << "no save question over what the reader left";
        if (file.read)
            EXPECT_EQ(driver.Seen()[0].text, kQuestion);
        const SeenModal& failure = driver.Seen().back();
        // The file is there: it is not reported as gone.
        EXPECT_EQ(failure.text, std::string("Failed to open the file: ") + file.name +
                                    "\n\nThe file is damaged or is not a portfolio file.");
        EXPECT_EQ(failure.title, "Error");
        EXPECT_EQ(failure.icon, QMessageBox::Warning);

        // The portfolio the reader left behind is empty, unnamed and unmodified; a refused file
        // leaves the unsaved work untouched.
        if (file.read) {
            EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
            EXPECT_EQ(CurrentPortfolio()->GetName(true), "");
            EXPECT_FALSE(CurrentPortfolio()->IsModified());
        } else {
            EXPECT_EQ(CurrentPortfolio(), before);
            EXPECT_EQ(CurrentPortfolio()->GetName(true), "Unsaved work");
            EXPECT_TRUE(CurrentPortfolio()->IsModified());
        }
        // Either way the window has no file, so the caption is the bare title.
        EXPECT_EQ(CurrentPortfolio()->GetFileName(false), "");
        EXPECT_EQ(Caption(), kTitle);
        // The failed file is taken off the recent list: entry 2 is emptied and its menu entry
        // hidden.
        EXPECT_EQ(Options::Instance()->GetRecentFile2(), "");
        EXPECT_FALSE(Action("MRUFile21")->isVisible());
        // A failed open leaves the bytes on disk as they were.
        EXPECT_EQ(ReadFileBytes(path), file.bytes);
    }
}

// Two users open the shipped sample, or one portfolio on a shared drive, at
// the same moment: a reader holding the file must not make the other's open
// fail, let alone be reported as damage.
TEST_F(MainWindowFilesTest, APortfolioAnotherReaderHoldsOpensAsWell)
{
    const std::string path = MakeFile("shared.pfo", "Ada", {"Red Field", "Dusk"});
    MakeForms();
    // O_CLOEXEC keeps this descriptor out of any process started while the test runs.
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // Closes the descriptor however the test ends, early ASSERT returns included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{other};
    // What a second reader of the file holds while it reads.
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);

    // Nothing is queued: any box would stay unanswered, so AllDone and an empty Seen() show that
    // none came.
    ModalDriver driver;  // no box may come
    EXPECT_TRUE(form1_->OpenPortfolio(path));
    EXPECT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_TRUE(driver.Seen().empty());
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 2);
}

// A file the system refuses to read is reported with the system's reason, not as damage.
TEST_F(MainWindowFilesTest, AFileTheSystemWillNotLetUsReadIsNotCalledDamaged)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file; run as a normal user to see the refusal";
    const std::string path = MakeFile("private.pfo", "Ada", {"Red Field"});
    // Mode 0 takes every permission away, so opening it as a normal user fails with "Permission
    // denied".
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    MakeForms();
    Options::Instance()->SetRecentFile2(path);

    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    EXPECT_FALSE(form1_->OpenPortfolio(path));
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ASSERT_EQ(driver.Seen().size(), 1u);
    // The reason after the blank line is the system's error text.
    EXPECT_EQ(driver.Seen()[0].text, "Failed to open the file: private.pfo\n\nIt cannot be read: Permission denied.");
    // The fresh window's portfolio stays, without artworks.
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
}

// A sound file larger than this computer may open is not called damaged:
// the box says how much it needs, and it stays among the recent files.
TEST_F(MainWindowFilesTest, AFileLargerThanThisComputerMayOpenSaysHowMuchItNeeds)
{
    // Sets the limit back to 0 however the test ends; the last open succeeding after
    // SetMaxLoadSize(0) shows 0 lifts the limit.
    struct Restore {
        ~Restore() { PortfolioArchive::SetMaxLoadSize(0); }
    } restore;
    const std::string path = MakeFile("large.pfo", "Ada", {"Red Field", "Dusk"});
    MakeForms();
    Options::Instance()->SetRecentFile2(path);
    // Two artworks of 40 x 30 need a few kilobytes; this computer, as the
    // test sets it, may use less.
    PortfolioArchive::SetMaxLoadSize(4096);

    // Only Ok is queued: the new window holds nothing unsaved, so no save question comes first.
    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    EXPECT_FALSE(form1_->OpenPortfolio(path));
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ASSERT_EQ(driver.Seen().size(), 1u);
    // The limit of 4096 bytes shows as "0 MiB", since the box gives sizes in whole MiB.
    EXPECT_EQ(driver.Seen()[0].text, "Failed to open the file: large.pfo\n\nOpening this portfolio needs 1 MiB of "
                                     "memory for its artworks, more than the program may use on this computer (0 "
                                     "MiB). It opens on a computer with more memory.");
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
    // Unlike a damaged file, this one stays in the recent list, since it can open elsewhere.
    EXPECT_EQ(Options::Instance()->GetRecentFile2(), path);

    // Lifted here as well, before the second open, not only by Restore at the end.
    PortfolioArchive::SetMaxLoadSize(0);
    EXPECT_TRUE(form1_->OpenPortfolio(path));
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 2);
}

// Opening a FIFO for reading waits until a writer comes, so an open that did not check the kind of
// file first would hang on it.
TEST_F(MainWindowFilesTest, AFifoOrFolderGivenAsAPortfolioIsRefusedAtOnce)
{
    const std::string fifo = files_ / "shared.pfo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = files_ / "folder.pfo";
    fs::create_directories(folder);
    MakeForms();
    for (const auto& [path, reason] : {std::pair<std::string, std::string>{fifo, "Not a regular file."},
                                       {folder, "Is a directory."}}) {
        SCOPED_TRACE(path);
        Options::Instance()->SetRecentFile1(path);
        // The watchdog watches the FIFO for both rows; Released() reports that an open got stuck
        // on the FIFO and had to be freed.
        FifoWatchdog watchdog(fifo, 5);
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        EXPECT_FALSE(form1_->OpenPortfolio(path));
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        // Stopped before Released() is read, so it cannot act after the check.
        watchdog.Stop();
        EXPECT_FALSE(watchdog.Released()) << "the open waited on the FIFO";
        ASSERT_EQ(driver.Seen().size(), 1u);
        // The reason follows the file name after a blank line; "Is a directory." is the system's
        // own text for a folder.
        EXPECT_EQ(driver.Seen()[0].text,
                  "Failed to open the file: " + fs::path(path).filename().string() + "\n\n" + reason);
        // Both refusals take the path off the recent list.
        EXPECT_EQ(Options::Instance()->GetRecentFile1(), "");
        EXPECT_EQ(Caption(), kTitle);
    }
}

// What each recent-file menu entry shows, hidden entries as "-".
std::vector<std::string> MenuEntries(TForm1& form)
{
    // Entries top to bottom; a hidden entry is recorded as "-" so the vectors below keep four
    // places.
    std::vector<std::string> shown;
    for (const char* name : {"MRUFile01", "MRUFile11", "MRUFile21", "MRUFile31"}) {
        QAction* item = form.findChild<QAction*>(name);
        shown.push_back(item->isVisible() ? item->text().toStdString() : "-");
    }
    return shown;
}

// The recent list holds four files. A file already among the first three keeps its place; a new
// file, or the fourth, goes to the top and pushes the others down, the last one dropping off.
TEST_F(MainWindowFilesTest, RecentFilesKeepFourAndMoveOnlyTheFourthToTheTop)
{
    const std::string a = MakeFile("a.pfo", "A"), b = MakeFile("b.pfo", "B"), c = MakeFile("c.pfo", "C"),
                      d = MakeFile("d.pfo", "D"), amp = MakeFile("Sea & Sky.pfo", "E");
    MakeForms();
    // A new window lists a sample file first, read back here so the expected lists can name it.
    const std::string sample = Options::Instance()->GetRecentFile0();
    ASSERT_NE(sample, "");
    const std::string sampleName = fs::path(sample).filename().string();
    EXPECT_EQ(MenuEntries(*form1_), (std::vector<std::string>{sampleName, "-", "-", "-"}));
    EXPECT_TRUE(Action("N5")->isVisible());

    // Trace: after c the list is c, b, a, sample; opening b changes nothing; d goes on top and the
    // sample drops off; a, then fourth, moves to the top: a, d, c, b.
    const struct {
        std::string open;
        std::vector<std::string> entries;
    } steps[] = {
        {a, {"a.pfo", sampleName, "-", "-"}},
        {b, {"b.pfo", "a.pfo", sampleName, "-"}},
        {c, {"c.pfo", "b.pfo", "a.pfo", sampleName}},
        {b, {"c.pfo", "b.pfo", "a.pfo", sampleName}},  // among the first three: no change
        {d, {"d.pfo", "c.pfo", "b.pfo", "a.pfo"}},
        {a, {"a.pfo", "d.pfo", "c.pfo", "b.pfo"}},     // the fourth comes to the top
        {amp, {"Sea && Sky.pfo", "a.pfo", "d.pfo", "c.pfo"}},
    };
    // Each open must work before the menu is compared, or the rows after it would compare against
    // a wrong list.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.open);
        ASSERT_TRUE(form1_->OpenPortfolio(step.open));
        EXPECT_EQ(MenuEntries(*form1_), step.entries);
    }
    // After the last step the list is "Sea & Sky.pfo", a, d, c, so c sits in entry 3.
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), amp);
    EXPECT_EQ(Options::Instance()->GetRecentFile3(), c);

    // A file that went away leaves the list when it fails to open.
    fs::remove(c);
    // Triggering the fourth entry opens c, which is gone: its box says the file may not exist, and
    // entry 3 is emptied and hidden.
    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    Action("MRUFile31")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_EQ(driver.Seen().at(0).text, "Failed to open the file: c.pfo\n\nPlease check if this file still exists.");
    EXPECT_EQ(MenuEntries(*form1_), (std::vector<std::string>{"Sea && Sky.pfo", "a.pfo", "d.pfo", "-"}));
    EXPECT_EQ(Options::Instance()->GetRecentFile3(), "");
    EXPECT_TRUE(Action("N5")->isVisible());

    // The entries open what they name.
    Action("MRUFile21")->trigger();
    // The third entry names d.pfo, so it opens the portfolio named "D".
    EXPECT_EQ(CurrentPortfolio()->GetName(true), "D");
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), d);
}

// Entries that go as missing make room at the bottom, so the sample that
// stands in for an empty list never shows beside itself; a list an earlier
// version stored with a file twice shows it once.
TEST_F(MainWindowFilesTest, EachFileShowsOnceInTheRecentFiles)
{
    // Missing files leave the list and the rest close up, with the sample never shown twice; a
    // stored list holding the sample three times shows it once.
    const std::string a = MakeFile("a.pfo", "A"), b = MakeFile("b.pfo", "B");
    MakeForms();
    const std::string sample = Options::Instance()->GetRecentFile0();
    const std::string sampleName = fs::path(sample).filename().string();
    // b then a gives a, b, sample.
    ASSERT_TRUE(form1_->OpenPortfolio(b));
    ASSERT_TRUE(form1_->OpenPortfolio(a));
    ASSERT_EQ(MenuEntries(*form1_), (std::vector<std::string>{"a.pfo", "b.pfo", sampleName, "-"}));

    // Trace: removing b and triggering its entry gives a, sample; removing a and triggering the
    // first entry leaves only the sample, not the sample beside itself.
    const struct {
        std::string gone;
        const char* entry;
        std::vector<std::string> entries;
    } steps[] = {
        {b, "MRUFile11", {"a.pfo", sampleName, "-", "-"}},
        {a, "MRUFile01", {sampleName, "-", "-", "-"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.gone);
        fs::remove(step.gone);
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        Action(step.entry)->trigger();
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        EXPECT_EQ(MenuEntries(*form1_), step.entries);
    }

    // Entry 0 still holds the sample; entries 1 and 3 repeat it, as a list stored with duplicates
    // would.
    const std::string c = MakeFile("c.pfo", "C");
    Options::Instance()->SetRecentFile1(sample);
    Options::Instance()->SetRecentFile2(c);
    Options::Instance()->SetRecentFile3(sample);
    // A new window reads the stored list: the repeats are hidden while c keeps its third place.
    MakeForms();
    EXPECT_EQ(MenuEntries(*form1_), (std::vector<std::string>{sampleName, "-", "c.pfo", "-"}));
    // The entries still open what they name.
    Action("MRUFile21")->trigger();
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), c);
}

// How the save question is answered: No; Yes with a writable file chosen; Yes with the file dialog
// cancelled; Yes with a file in a folder that cannot be written, its error box then answered Ok.
enum class Answer { No, YesSaved, YesCancelled, YesFailed };
// Four ways to leave the current portfolio: the New and Open calls, the Exit menu action and
// closing the window.
enum class Command { New, Open, Exit, Close };

// All sixteen pairs of command and answer: the command goes on only after No or a save that
// worked.
TEST_F(MainWindowFilesTest, TheSaveQuestionGoesOnOnlyWhenTheWorkIsSafe)
{
    const std::string other = MakeFile("other.pfo", "Other Artist");
    // Indexed by the enum values, so their order must match the order of each enum's members.
    const char* const answers[] = {"No", "Yes, saved", "Yes, cancelled", "Yes, failed"};
    const char* const commands[] = {"New", "Open", "Exit", "Close"};
    for (Command command : {Command::New, Command::Open, Command::Exit, Command::Close}) {
        for (Answer answer : {Answer::No, Answer::YesSaved, Answer::YesCancelled, Answer::YesFailed}) {
            SCOPED_TRACE(std::string(commands[static_cast<int>(command)]) + " / " + answers[static_cast<int>(answer)]);
            // A new window for each pair, so no pair sees what the one before left.
            MakeForms();
            CurrentPortfolio()->SetName("Unsaved work");
            // Removed beforehand so that exists() below tells only whether this pair saved it.
            const std::string target = answer == Answer::YesFailed ? UnwritablePath("work.pfo") : files_ / "work.pfo";
            fs::remove(target);

            ModalDriver driver;
            // The box answers are queued before the command runs; for No no file dialog comes.
            driver.Press(answer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
            if (answer == Answer::YesCancelled)
                driver.Reject();
            else if (answer != Answer::No)
                driver.ChooseFile(QString::fromStdString(target));
            if (answer == Answer::YesFailed)
                driver.Press(QMessageBox::Ok);

            // Read before the command, so the checks below count only the quit requests this
            // command made.
            const int quits = QuitRequests();
            bool closed = false;
            switch (command) {
            case Command::New: form1_->NewPortfolio(); break;
            case Command::Open: form1_->OpenPortfolio(other); break;
            case Command::Exit: Action("Exit1")->trigger(); break;
            case Command::Close: closed = form1_->close(); break;
            }
            ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
            EXPECT_EQ(driver.Seen()[0].text, kQuestion);
            EXPECT_EQ(driver.Seen()[0].title, "Save Portfolio");
            EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Question);
            if (answer == Answer::YesFailed) {
                EXPECT_EQ(driver.Seen().back().title, "Oooops!");
                EXPECT_EQ(driver.Seen().back().icon, QMessageBox::Critical);
            }

            // A cancelled or failed save stops the command; No and a working save let it go on.
            const bool goesOn = answer == Answer::No || answer == Answer::YesSaved;
            // Loaded into a separate portfolio to check the file holds the unsaved work.
            if (answer == Answer::YesSaved) {
                Portfolio saved;
                saved.SetFileName(target);
                ASSERT_TRUE(saved.Load());
                EXPECT_EQ(saved.GetName(true), "Unsaved work");
            } else {
                EXPECT_FALSE(fs::exists(target));
            }
            switch (command) {
            case Command::New:
                // (A new portfolio may take the old one's address: the name tells them apart.)
                EXPECT_EQ(CurrentPortfolio()->GetName(true), goesOn ? "" : "Unsaved work");
                break;
            case Command::Open:
                EXPECT_EQ(CurrentPortfolio()->GetName(true), goesOn ? "Other Artist" : "Unsaved work");
                break;
            case Command::Exit:
                // Exit and Close go on by dropping the portfolio and making exactly one quit
                // request.
                EXPECT_EQ(CurrentPortfolio() == nullptr, goesOn);
                EXPECT_EQ(QuitRequests(), quits + (goesOn ? 1 : 0));
                break;
            case Command::Close:
                EXPECT_EQ(closed, goesOn);
                EXPECT_EQ(CurrentPortfolio() == nullptr, goesOn);
                EXPECT_EQ(QuitRequests(), quits + (goesOn ? 1 : 0));
                break;
            }
            // A command that stopped leaves the work still marked unsaved.
            if (!goesOn) {
                EXPECT_TRUE(CurrentPortfolio()->IsModified());
            }
        }
    }
}

// Save As writes the copy and lists it first among the recent files, but the window keeps its own
// file, its caption and its unsaved state.
TEST_F(MainWindowFilesTest, SaveAsWritesACopyAndTheWindowStaysWithItsOwnFile)
{
    const std::string own = MakeFile("own.pfo", "First");
    const std::string ownBytes = ReadFileBytes(own);
    MakeForms();
    ASSERT_TRUE(form1_->OpenPortfolio(own));
    CurrentPortfolio()->SetName("Second");

    const std::string copy = files_ / "copy.pfo";
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(copy));
    Action("SaveAs1")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    Portfolio written;
    written.SetFileName(copy);
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.GetName(true), "Second");
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), copy);
    EXPECT_EQ(Caption(), std::string(kTitle) + " - own.pfo");
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), own);
    EXPECT_TRUE(CurrentPortfolio()->IsModified()) << "own.pfo still holds the older work";
    // The window's own file is untouched by Save As.
    EXPECT_EQ(ReadFileBytes(own), ownBytes);

    // Save goes to the window's own file without asking.
    Action("Save1")->trigger();
    // Save writes to own.pfo, so the work is no longer modified.
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    Portfolio saved;
    saved.SetFileName(own);
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetName(true), "Second");
}

// Saving a portfolio larger than the limit asks first: No writes nothing, Yes writes it.
TEST_F(MainWindowFilesTest, SaveOfMoreThanThisComputerCanOpenAsksFirst)
{
    struct Restore {
        ~Restore() { PortfolioArchive::SetMaxLoadSize(0); }
    } restore;
    const std::string own = MakeFile("own.pfo", "First", {"Red Field", "Dusk"});
    const std::string ownBytes = ReadFileBytes(own);
    MakeForms();
    ASSERT_TRUE(form1_->OpenPortfolio(own));
    CurrentPortfolio()->SetName("Second");
    // Two artworks of 40 x 30 need a few kilobytes; this computer, as the
    // test sets it, can open less.
    PortfolioArchive::SetMaxLoadSize(4096);

    ModalDriver driver;
    // One answer per Save: the first Save's warning gets No, the second's Yes.
    driver.Press(QMessageBox::No).Press(QMessageBox::Yes);
    Action("Save1")->trigger();
    // Checked without waiting: the warning was answered and the Save finished before trigger()
    // returned.
    EXPECT_EQ(ReadFileBytes(own), ownBytes) << "the user said no";
    EXPECT_TRUE(CurrentPortfolio()->IsModified());
    Action("Save1")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ASSERT_EQ(driver.Seen().size(), 2u);
    for (const SeenModal& seen : driver.Seen()) {
        EXPECT_EQ(seen.title, "Warning");
        EXPECT_NE(seen.text.find("The artworks of this portfolio take 1 MiB of memory, more than this computer can "
                                 "open (0 MiB): the saved file would not open here again."),
                  std::string::npos)
            << seen.text;
    }
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    // Lifted before loading, or the check would meet the same limit the warning spoke of.
    PortfolioArchive::SetMaxLoadSize(0);
    Portfolio saved;
    saved.SetFileName(own);
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetName(true), "Second");
}

TEST_F(MainWindowFilesTest, SaveOntoAFullDiskSaysSo)
{
    // A file system of 16 << 10 = 16384 bytes.
    SmallDisk disk(16 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string source = MakeFile("source.pfo", "Ada", {"Red Field", "Dusk"});
    MakeForms();
    ASSERT_TRUE(form1_->OpenPortfolio(source));
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until a write or flush fails, which leaves the disk full; the
        // scope closes the file before the save.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    const std::string target = disk / "full.pfo";
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(target)).Press(QMessageBox::Ok);
    Action("SaveAs1")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    // The first seen modal is the file dialog, the second the error.
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].text, "An error occurred trying to save the portfolio:\nThe disk is full: the folder "
                                     "\"" + disk.Path() + "\" has no room left for \"full.pfo\".");
    // A failed save leaves no partial file behind.
    EXPECT_FALSE(fs::exists(target));
}

// Save As of a portfolio without a file writes the copy but does not give the window that file;
// the next save asks again and names the window.
TEST_F(MainWindowFilesTest, SaveAsOfAnUnnamedPortfolioLeavesItUnnamed)
{
    MakeForms();
    CurrentPortfolio()->SetName("Fresh");
    const std::string copy = files_ / "copy.pfo", later = files_ / "later.pfo";
    ModalDriver driver;
    // Both choices queued up front: Save As takes the first, the toolbar save the second.
    driver.ChooseFile(QString::fromStdString(copy)).ChooseFile(QString::fromStdString(later));
    Action("SaveAs1")->trigger();
    // Checked before waiting: the second choice stays unused until the next trigger.
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(Caption(), kTitle);
    // The next Save asks for a name again.
    Action("ToolButton1")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_TRUE(fs::exists(later));
    EXPECT_EQ(Caption(), std::string(kTitle) + " - later.pfo");
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), later);
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), later);
    EXPECT_EQ(Options::Instance()->GetRecentFile1(), copy);
}

// A failed save changes no caption, file name, modified state or recent list; a later save that
// works names the window, and a named window keeps its file when a later save to it fails.
TEST_F(MainWindowFilesTest, AFailedSaveKeepsTheCaptionAndTheFileOfTheLastSaveThatWorked)
{
    MakeForms();
    CurrentPortfolio()->SetName("Work");
    const std::string sample = Options::Instance()->GetRecentFile0();
    const std::string failing = UnwritablePath("work.pfo");
    {
        ModalDriver driver;
        driver.ChooseFile(QString::fromStdString(failing)).Press(QMessageBox::Ok);
        Action("Save1")->trigger();
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        ASSERT_EQ(driver.Seen().size(), 2u);
        EXPECT_EQ(driver.Seen()[1].title, "Oooops!");
        // rfind at position 0 checks only the start of the text; the reason after it comes from
        // the system.
        EXPECT_EQ(driver.Seen()[1].text.rfind("An error occurred trying to save the portfolio:\n", 0), 0u);
    }
    EXPECT_EQ(Caption(), kTitle);
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), "");
    EXPECT_TRUE(CurrentPortfolio()->IsModified());
    EXPECT_EQ(Options::Instance()->GetRecentFile0(), sample);

    // The next Save asks for a name again, and one that works names the window.
    const std::string good = files_ / "good.pfo";
    {
        ModalDriver driver;
        driver.ChooseFile(QString::fromStdString(good));
        Action("ToolButton1")->trigger();
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    }
    EXPECT_TRUE(fs::exists(good));
    EXPECT_EQ(Caption(), std::string(kTitle) + " - good.pfo");

    // A saved portfolio whose file can no longer be written keeps it.
    const fs::path moved = files_ / "moved";
    fs::create_directories(moved);
    const std::string inMoved = (moved / "kept.pfo").string();
    {
        ModalDriver driver;
        driver.ChooseFile(QString::fromStdString(inMoved));
        Action("SaveAs1")->trigger();
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    }
    // Save As does not name the window, so the file is opened to make it the window's own.
    ASSERT_TRUE(form1_->OpenPortfolio(inMoved));
    // With its folder removed, the next save to kept.pfo fails.
    fs::remove_all(moved);
    CurrentPortfolio()->SetName("Later work");
    {
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        Action("Save1")->trigger();
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    }
    EXPECT_EQ(Caption(), std::string(kTitle) + " - kept.pfo");
    EXPECT_EQ(CurrentPortfolio()->GetFileName(false), inMoved);
}

// The update entry is enabled only when an update address exists; SetCheckForUpdatesEnabled(true)
// cannot enable it without one.
TEST_F(MainWindowFilesTest, CheckForUpdatesIsOfferedOnlyWithAnUpdateServer)
{
    // This build names no update host; a test address stands in for one.
    ASSERT_EQ(std::string(ProductAddresses::UpdateHost), "");
    MakeForms();
    EXPECT_FALSE(Action("CheckforUpdates1")->isEnabled());
    // The end of an update job enables the entry again, but not here.
    form1_->SetCheckForUpdatesEnabled(true);
    EXPECT_FALSE(Action("CheckforUpdates1")->isEnabled());
    // The window is rebuilt after the override, since the entry's state here is settled when the
    // window is made.
    form1_.reset();

    // A loopback address on port 1.
    Updater::SetTestOverrides("https://127.0.0.1:1/update2.xml", "", 0);
    MakeForms();
    EXPECT_TRUE(Action("CheckforUpdates1")->isEnabled());
    form1_->SetCheckForUpdatesEnabled(false);
    EXPECT_FALSE(Action("CheckforUpdates1")->isEnabled());
    form1_->SetCheckForUpdatesEnabled(true);
    EXPECT_TRUE(Action("CheckforUpdates1")->isEnabled());
    // Cleared so later tests see no update address.
    Updater::SetTestOverrides("", "", 0);
}

// Arguments are read as pictures to add, except that "/open", in exactly that case, opens the
// portfolio after it or the open dialog; files that are no picture are named in one box.
TEST_F(MainWindowFilesTest, TheCommandLineDecidesWhatTheWindowStartsWith)
{
    const std::string file = MakeFile("given.pfo", "Given Artist", {"Only"});
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string picture = files_ / "red.png";
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    const std::string notPicture = files_.Write("notes.txt", "no picture here");
    // A JPEG cut in half decodes with a grey lower half; a bitmap with a
    // later info header is a whole picture.
    const QByteArray jpeg = PhotoLikeJpeg(QSize(200, 150), false);
    // The first half of the JPEG's bytes.
    const std::string cutJpeg = files_.Write("cut.jpg", jpeg.left(jpeg.size() / 2).toStdString());
    const std::string laterBmp =
        files_.Write("alpha.bmp", LaterBmp(124, 32, 3, "", std::string(3 * 2 * 4, char(0x80)), false));

    const std::string kNotAPicture = "it is not a picture in a format the program reads (JPEG, PNG, GIF, BMP or TIFF)";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool cancelDialog;
        std::string caption;
        std::string artist;
        int artworks;  // each titled "New Artwork" unless opened, each with its image
        std::string message;  // about the files that are no picture
    } rows[] = {
        {"none", {}, false, kTitle, "", 0, ""},
        {"two files", {picture, notPicture}, false, kTitle, "", 1,
         "The file \"" + notPicture + "\" could not be read as a picture: " + kNotAPicture + "."},
        {"a cut JPEG among whole pictures", {picture, cutJpeg, laterBmp}, false, kTitle, "", 2,
         "The file \"" + cutJpeg + "\" could not be read as a picture: it is damaged or cut short."},
        {"open a file", {"/open", file}, false, std::string(kTitle) + " - given.pfo", "Given Artist", 1, ""},
        {"open, dialog cancelled", {"/open"}, true, kTitle, "", 0, ""},
        {"the switch is case-sensitive", {"/OPEN", file}, false, kTitle, "", 0,
         "These files could not be read as pictures:\n/OPEN: it does not exist\n" + file + ": " + kNotAPicture},
    };
    // Answers are queued before the window is built, since its boxes come during construction.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModalDriver driver;
        if (row.cancelDialog)
            driver.Reject();
        if (!row.message.empty())
            driver.Press(QMessageBox::Ok);
        form1_ = std::make_unique<TForm1>(row.arguments);
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        if (!row.message.empty()) {
            EXPECT_EQ(driver.Seen().back().text, row.message);
        }
        // Artworks are still being added after construction; counting before that would see too
        // few. WaitUntil gives up after 120 seconds.
        ASSERT_TRUE(WaitUntil([this] { return !form1_->AddingArtworks(); }));
        ASSERT_NE(CurrentPortfolio(), nullptr);
        EXPECT_EQ(Caption(), row.caption);
        EXPECT_EQ(CurrentPortfolio()->GetName(true), row.artist);
        ASSERT_EQ(CurrentPortfolio()->GetPictureCount(), row.artworks);
        for (int i = 0; i < row.artworks; ++i) {
            Picture* artwork = CurrentPortfolio()->GetPicture(i);
            EXPECT_NE(artwork->GetBitmap(), nullptr) << i;
            // Reached only when artworks > 0, and each such row has arguments, so arguments[0]
            // exists.
            if (row.arguments[0] != "/open") {
                EXPECT_EQ(artwork->GetTitle(true), "New Artwork");
            }
        }
        // Destroyed so the next row's window is the only one.
        form1_.reset();
    }
}

// While DisableForm1By holds the window, close is refused at once, without even the save question;
// once released, close asks and goes on.
TEST_F(MainWindowFilesTest, CloseIsRefusedWhileAProgressWindowHoldsTheWindow)
{
    MakeForms();
    form1_->show();
    CurrentPortfolio()->SetName("Unsaved work");
    const int holder = 0;
    // The address of holder identifies the holder; EnableForm1By must be given the same address to
    // release it.
    DisableForm1By(&holder);
    {
        ModalDriver driver;  // no window may come
        EXPECT_FALSE(form1_->close());
        EXPECT_TRUE(driver.AllDone()) << driver.Report();
        EXPECT_NE(CurrentPortfolio(), nullptr);
    }
    EnableForm1By(&holder);
    ModalDriver driver;
    driver.Press(QMessageBox::No);
    EXPECT_TRUE(form1_->close());
    // close() ran the box and returned before this check, so no wait is needed.
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(CurrentPortfolio(), nullptr);
}

// A script named xdg-open placed first on PATH writes each address it gets to the file named by
// HOOK_OUT; only entries with an address are enabled, and a disabled QAction does nothing on
// trigger().
TEST_F(MainWindowFilesTest, HelpPagesAreOfferedOnlyWhereTheBuildNamesThem)
{
    // A stand-in for the desktop's web-page opener records what it is given.
    TempDir hook;
    // printf appends one line per call, so the file's contents can be compared with the joined
    // addresses.
    const std::string script = hook.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOOK_OUT\"\n");
    ::chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (hook.Path().string() + ":" + oldPath).c_str(), 1);
    ::setenv("HOOK_OUT", (hook / "opened").c_str(), 1);
    MakeForms();
    const struct {
        const char* action;
        std::string address;
    } pages[] = {{"Tutorial1", ProductAddresses::TutorialPage},
                 {"VisitWebsite1", ProductAddresses::WebSite},
                 {"Sendfeedback1", ProductAddresses::FeedbackPage}};
    std::string expected;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.action);
        EXPECT_EQ(Action(page.action)->isEnabled(), !page.address.empty());
        Action(page.action)->trigger();
        if (!page.address.empty())
            expected += page.address + "\n";
    }
    // The opener runs detached: wait for what it wrote.
    for (int i = 0; i < 500 && ReadFileBytes(hook / "opened").size() < expected.size(); ++i)
        QTest::qWait(20);
    // Exactly the non-empty addresses, in menu order, each once.
    EXPECT_EQ(ReadFileBytes(hook / "opened"), expected);
    ::setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
