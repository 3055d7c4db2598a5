// The burn job and its dialog as the user meets them: real burns onto image
// files read back with xorriso, the real recorder scan, and the fake disc
// master for the failures a drive can give.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/TemplateLibrary.h"
#include "output/Form1.h"
#include "platform/com/ComRuntime.h"
#include "platform/imapi/DiscMaster.h"
#include "services/BurnThread.h"
#include "services/TForm3.h"
#include "tests/output/GeneratorTestSupport.h"
#include "tests/services/FakeDiscMaster.h"
#include "tests/platform/imapi/DiscImage.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowStacking.h"

namespace fs = std::filesystem;

namespace {

// Every text the status line was painted with, in order.
using Statuses = std::vector<std::string>;

// Records the label's text on each paint event and skips a repeat of the last entry, so the list
// holds the statuses that reached the screen rather than every setText. With a null list, no
// filter is installed.
class StatusWatcher : public QObject {
public:
    StatusWatcher(QLabel* label, Statuses* seen) : label_(label), seen_(seen)
    {
        if (seen_)
            label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const std::string text = label_->text().toStdString();
            if (seen_->empty() || seen_->back() != text)
                seen_->push_back(text);
        }
        // Returning false lets the label go on painting normally.
        return false;
    }

private:
    QLabel* label_;
    Statuses* seen_;
};

// What the driver saw of the box it answered.
struct BoxSeen {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Shown windows that would cover the box, and whether it has the focus.
    std::vector<std::string> coveredBy;
    bool active = false;
    // The dialog at that moment.
    std::string status;
    bool dialogVisible = false;
    bool closeEnabled = true;
    int barMaximum = -1;
};

class BurnThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mainWindow.resize(400, 300);
        mainWindow.show();
        RegisterForm1(&mainWindow);
        // The disc master class must register with S_OK before a job or the scan below creates a
        // disc master.
        ASSERT_EQ(RegisterDiscMasterClass(), S_OK);
        TemplateLibrary* library = TemplateLibrary::Instance();
        // The library is a single shared instance, so only the first test that finds it empty
        // loads it.
        if (library->GetCount() == 0)
            library->Load();
        ASSERT_GT(library->GetCount(), 0);
    }
    void TearDown() override
    {
        // Drives a test added are removed, so the next test starts with none.
        RemovePseudoDrives();
        RegisterForm1(nullptr);
    }

    // A portfolio with an artist and one artwork.
    std::unique_ptr<Portfolio> MakePortfolio()
    {
        auto portfolio = std::make_unique<Portfolio>();
        portfolio->SetName("Alinta Marrow");
        const std::string image = sources / "Red Field.png";
        QImage pixels(64, 48, QImage::Format_RGB32);
        pixels.fill(QColor(200, 30, 30));
        EXPECT_TRUE(pixels.save(QString::fromStdString(image), "PNG"));
        auto picture = std::make_unique<Picture>(portfolio.get());
        EXPECT_TRUE(picture->LoadFromFile(image));
        picture->SetTitle("Red Field");
        // release ends the unique_ptr's hold, so the picture is not deleted here after being
        // handed to AddPicture.
        portfolio->AddPicture(picture.release());
        return portfolio;
    }

    // Runs a job to its end; its one box, when one is expected, is answered
    // with OK.
    BoxSeen Run(Portfolio* portfolio, Statuses* statuses = nullptr, bool expectBox = true)
    {
        BoxSeen seen;
        ModalDriver driver;
        // Everything is read while the box is still open, so the status, visibility, Close button
        // and bar describe the dialog behind the box, not the state after the job ends.
        if (expectBox)
            driver.Then([&](QWidget* modal) {
                const SeenModal described = ModalDriver::Describe(modal);
                seen.title = described.title;
                seen.text = described.text;
                seen.icon = described.icon;
                seen.coveredBy = WindowsCovering(modal);
                seen.active = QApplication::activeWindow() == modal;
                seen.status = dialog.Label1->text().toStdString();
                seen.dialogVisible = dialog.isVisible();
                seen.closeEnabled = dialog.Button1->isEnabled();
                seen.barMaximum = dialog.BarMaximum();
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(described.buttons, std::vector<std::string>{"OK"});
                box->button(QMessageBox::Ok)->click();
            });
        StatusWatcher watcher(dialog.Label1, statuses);
        // Only when statuses are wanted is the dialog shown and exposed before the job starts.
        if (statuses) {
            // The status line paints at once only in a window already on the
            // screen; the offscreen one gets there through the event loop,
            // which the job's first statuses do not wait for.
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        }
        BurnThread job(&dialog, portfolio, true);
        job.Start();
        job.WaitFor();
        // A null FatalException means no exception escaped the job.
        EXPECT_EQ(job.FatalException(), nullptr) << "the job handles every failure itself";
        EXPECT_TRUE(driver.AllDone()) << driver.Report();
        return seen;
    }

    // Lists the folders left in the working area. The error_code overload is used, so a failure to
    // read the area gives a short or empty list instead of a throw.
    std::vector<std::string> GeneratorFolders() const
    {
        std::vector<std::string> left;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(temp.Working(), ec))
            if (entry.is_directory())
                left.push_back(entry.path().filename().string());
        return left;
    }

    TempRoot temp;
    TempDir sources;
    QWidget mainWindow;
    TForm3 dialog;
};

TEST_F(BurnThreadTest, BurnsThePortfolioOntoADisc)
{
    const std::string image = sources / "disc.iso";
    AddPseudoDrive(image);
    auto portfolio = MakePortfolio();
    Statuses statuses;
    // A successful burn is expected to raise no box.
    Run(portfolio.get(), &statuses, false);
    // The dialog shows its own caption, three dots, until the job's first
    // status, four.
    EXPECT_EQ(statuses, (Statuses{"Please Wait...", "Please Wait....", "Generating Portfolio...",
                                "Burning Portfolio...", "Finished. Your Disk was created successfully."}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_GT(dialog.BarMaximum(), 0);
    // The bar's position ends equal to its maximum, and the widget's own value agrees.
    EXPECT_EQ(dialog.BarPosition(), dialog.BarMaximum()) << "the bar ends at total of total";
    EXPECT_EQ(dialog.ProgressBar1->value(), dialog.ProgressBar1->maximum());
    EXPECT_TRUE(dialog.Button1->isEnabled());
    // The dialog disables the main window while it is shown, and this lasts after the burn until
    // Close is clicked.
    EXPECT_FALSE(mainWindow.isEnabled()) << "until the user closes the dialog";
    EXPECT_EQ(GeneratorFolders(), std::vector<std::string>{}) << "the generator's folder is gone";

    const std::string out = sources / "out";
    ASSERT_EQ(ExtractDiscImage(image, out), "");
    // The extracted disc holds the index page and the first data page, and the index names the
    // portfolio's artist.
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "portfolio.html"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "Data" / "000.html"));
    EXPECT_NE(ReadFileBytes(out + "/portfolio.html").find("Alinta Marrow"), std::string::npos);

    // Clicking Close hides the dialog and enables the main window again.
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

// A template written by hand may hold a picture the picture intake
// refuses, or carry a page or a drawing of its own, which a recipient
// browsing the disc would open from it: the disc is made without them, and
// the user is told which files were left out and why.
TEST_F(BurnThreadTest, ADiscWithoutATemplatePictureNamesIt)
{
    const std::string notCarried = "was left out: a template carries only pictures in a format the program reads "
                                   "(JPEG, PNG, GIF, BMP or TIFF), style sheets and the disc's autorun files.";
    // Each row gives a hand-written template file, the sentences the warning box must contain, and
    // the files that must be absent from the disc's Data folder.
    const struct {
        std::string file;
        std::vector<std::string> named, gone;
    } rows[] = {
        {hostile::TemplateFileWithBackground("By Hand", "scans.jpg", hostile::EmptyScansJpeg(64, 48, 3000)),
         {"The picture \"scans.jpg\" of the template \"By Hand\" was left out: it is a progressive JPEG of more "
          "than 100 scans"},
         {"scans.jpg"}},
        {hostile::HandWrittenTemplateFile("By Hand", "", "",
                                          {{"page.html", "<script>location='file:///etc/passwd'</script>"},
                                           {"drawing.svg", hostile::UndrawableBackgrounds()[0].bytes}}),
         {"The file \"page.html\" of the template \"By Hand\" " + notCarried + "\n"
          "The file \"drawing.svg\" of the template \"By Hand\" " + notCarried},
         {"page.html", "drawing.svg"}},
    };
    TemplateLibrary* library = TemplateLibrary::Instance();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gone.front());
        // A blank disc for each.
        const std::string image = sources / (row.gone.front() + ".iso");
        // Each row burns onto its own blank image, with no drive left from the row before.
        RemovePseudoDrives();
        AddPseudoDrive(image);
        ASSERT_TRUE(library->LoadFile(sources.Write("hand.vtp", row.file), false));
        Template* byHand = library->FindTemplate("By Hand");
        ASSERT_NE(byHand, nullptr);
        auto portfolio = MakePortfolio();
        portfolio->SetTemplate(byHand);
        const BoxSeen seen = Run(portfolio.get());
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        for (const std::string& named : row.named)
            EXPECT_NE(seen.text.find(named), std::string::npos) << seen.text;
        // The job still finishes and burns; its status says parts were left out, and Close is
        // enabled.
        EXPECT_EQ(seen.status, "Finished. Your Disk was created, with parts left out.");
        EXPECT_TRUE(seen.closeEnabled);
        const std::string out = sources / ("out-" + row.gone.front());
        ASSERT_EQ(ExtractDiscImage(image, out), "");
        EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "portfolio.html"));
        for (const std::string& gone : row.gone)
            EXPECT_FALSE(fs::exists(fs::path(out) / "Data" / gone)) << gone;
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        // The template is removed so the next row loads By Hand again from its own file.
        library->RemoveTemplate(byHand);
    }
}

TEST_F(BurnThreadTest, AMachineWithoutBurnersIsToldSo)
{
    unsetenv("VELMORA_BURN_DRIVES");
    {
        // Only where the real scan finds no CD writer.
        CComPtr<IDiscMaster> master;
        // Asks the real disc master for a first recorder. A recorder that is found is released and
        // the test is skipped, because the expected box only comes on a machine with none.
        CoInitialize(nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_MSDiscMasterObj, nullptr, CLSCTX_ALL, IID_IDiscMaster,
                      reinterpret_cast<void**>(&master)),
            S_OK);
        master->Open();
        CComPtr<IEnumDiscRecorders> list;
        master->EnumDiscRecorders(&list);
        IDiscRecorder* found[1] = {};
        ULONG fetched = 0;
        list->Next(1, found, &fetched);
        if (fetched)
            found[0]->Release();
        master->Close();
        master.Reset();
        CoUninitialize();
        if (fetched)
            GTEST_SKIP() << "this machine has a CD writer";
    }
    auto portfolio = MakePortfolio();
    Statuses statuses;
    const BoxSeen box = Run(portfolio.get(), &statuses);
    EXPECT_EQ(box.title, "Oooops!");
    EXPECT_EQ(box.text, "No CD burners are present.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // No shown window may cover the box, and the box must have the focus.
    EXPECT_EQ(box.coveredBy, std::vector<std::string>{}) << "the user must see the box, not a stuck dialog";
    EXPECT_TRUE(box.active);
    // The window says what failed as well, not only that something did.
    EXPECT_EQ(box.status, "Error: No CD burners are present.");
    EXPECT_TRUE(box.dialogVisible);
    // Only three statuses paint: the caption, its four-dot form, then the error; no generating or
    // burning step comes in between.
    EXPECT_EQ(statuses, (Statuses{"Please Wait...", "Please Wait....", "Error: No CD burners are present."}));
    // After the box is answered, the job hides its dialog and the main window is enabled again.
    EXPECT_FALSE(dialog.isVisible()) << "the job hides its dialog after the box";
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(BurnThreadTest, ReportsWhatTheDriveSaysAndCleansUp)
{
    struct Case {
        const char* name;
        void (*script)(FakeScript&);
        const char* text;
        bool dialogShown;
    };
    // Each case scripts the fake: a recorder with no disc in it, a disc master that cannot be
    // created, or a recording that reports a full disc. dialogShown says whether the dialog was on
    // screen while the box was up.
    const Case cases[] = {
        {"empty drive", [](FakeScript& s) { s.recorders = {{S_OK, 0, 0, ""}}; },
            "No disk in the drive. Please insert a blank CD.", true},
        {"disc master missing", [](FakeScript& s) { s.create = REGDB_E_CLASSNOTREG; },
            "The disc writer could not be started. An unknown IMAPI error (0x80040154) occurred.", false},
        {"full disc", [](FakeScript& s) {
             s.recorders.resize(1);
             s.record = IMAPI_E_DISCFULL;
         },
            "Writing the disc failed. The disc cannot hold any more data.", true},
    };
    auto portfolio = MakePortfolio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fake, scripted before the job runs.
        FakeDiscMasterClass fake;
        c.script(Fake());
        const BoxSeen box = Run(portfolio.get());
        EXPECT_EQ(box.title, "Oooops!");
        EXPECT_EQ(box.text, c.text);
        // When the disc master cannot be created, the dialog was never shown, and the box text
        // quotes the HRESULT of REGDB_E_CLASSNOTREG in hex.
        EXPECT_EQ(box.dialogVisible, c.dialogShown) << "a burner that cannot be made leaves the dialog alone";
        EXPECT_EQ(box.coveredBy, std::vector<std::string>{}) << "the user must see the box, not a stuck dialog";
        EXPECT_TRUE(box.active);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(mainWindow.isEnabled());
        EXPECT_EQ(GeneratorFolders(), std::vector<std::string>{});
        // No object handed out by the fake may still be alive once the job ends.
        EXPECT_EQ(Fake().liveObjects, 0);
    }
}

// Without a template, generation fails before any recording: the fake records nothing, no
// generator folder is left, and the status repeats the box's text.
TEST_F(BurnThreadTest, APortfolioThatCannotBeGeneratedIsReported)
{
    FakeDiscMasterClass fake;
    Fake().recorders.resize(1);
    auto portfolio = MakePortfolio();
    portfolio->SetTemplate(nullptr);
    const BoxSeen box = Run(portfolio.get());
    EXPECT_EQ(box.text, "The portfolio has no template: choose one, then try again.");
    EXPECT_EQ(box.status, "Error: The portfolio has no template: choose one, then try again.");
    EXPECT_TRUE(Fake().records.empty()) << "nothing recorded";
    EXPECT_EQ(GeneratorFolders(), std::vector<std::string>{});
}

TEST_F(BurnThreadTest, ASecondBurnStartsWithAnEmptyBarAndCloseDisabled)
{
    FakeDiscMasterClass fake;
    Fake().recorders.resize(1);
    // Progress of 5 of 10, then 10 of 10, leaves the bar at 10 after the first run.
    Fake().progress = {{5, 10}, {10, 10}};
    auto portfolio = MakePortfolio();
    Run(portfolio.get(), nullptr, false);
    ASSERT_TRUE(dialog.Button1->isEnabled());
    ASSERT_EQ(dialog.BarPosition(), 10);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);

    Fake().recorders = {{S_OK, 0, 0, ""}}; // the next disc is missing
    // The second job's box must find the bar's maximum back at 0 and Close disabled, so nothing of
    // the first burn carries over.
    const BoxSeen second = Run(portfolio.get());
    EXPECT_EQ(second.text, "No disk in the drive. Please insert a blank CD.");
    EXPECT_EQ(second.barMaximum, 0);
    EXPECT_FALSE(second.closeEnabled);
    EXPECT_EQ(dialog.ProgressBar1->value(), 0);
}

// Neither the window manager's close nor Escape hides the dialog, whether Close is enabled or not;
// only the button does. The dialog has no close-button hint and stays on top.
TEST_F(BurnThreadTest, DialogIgnoresEscapeAndTheWindowManagersClose)
{
    dialog.show();
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Burning...");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    for (bool closeEnabled : {false, true}) {
        dialog.Button1->setEnabled(closeEnabled);
        dialog.close();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "Close enabled: " << closeEnabled;
    }
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

} // namespace
