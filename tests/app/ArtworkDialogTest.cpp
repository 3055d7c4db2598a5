/*
 * Drives the artwork dialog (TForm2) through its add and edit paths with a ModalDriver that is
 * given one step for each modal window in the order the windows open: the file chooser, the dialog
 * itself, and any message box. Each test queues its steps, calls AddArtwork or EditArtwork, then
 * checks the returned modal result, the driver's record of the windows it saw, the picture and the
 * portfolio's modified flag. The fixture builds the main forms and a TForm2 it owns, writes a red
 * 60x40 and a green 30x50 image into a temporary folder, and on teardown requires the screen
 * bitmap count to be back at its starting value, so each path must release the bitmaps it made.
 */
#include "app/TForm2.h"
#include "output/ModalResult.h"
#include "FreeImage/FreeWinBitmap.h"
#include "model/Picture.h"
#include "model/PictureSizes.h"
#include "platform/gdiplus/ScreenBitmap.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/CameraPhotos.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QIcon>
#include <QImageWriter>
#include <QPainter>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Looks up a named descendant of type T; when none exists it records a non-fatal failure naming
// the object, and the null result is still returned.
template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The colour at the centre of the picture's current image.
QColor CentreColour(const Picture* picture)
{
    // Integer halves pick the middle pixel: for the turned 40x60 red artwork this is (20, 30).
    const QImage image = PictureImage(picture);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Fixture shared by every test here, including the parameterised LeavingAnAdd suite.
class ArtworkDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The tests reach the dialog through the global Form2, so it points at the fixture's
        // instance until TearDown clears it.
        MakeForms();
        form2_ = std::make_unique<TForm2>(form1_.get());
        Form2 = form2_.get();
        red_ = MakeImage("red.png", 60, 40, Qt::red);
        green_ = MakeImage("green.png", 30, 50, Qt::green);
        // Starts each test with an unmodified portfolio, so the checks of IsModified see only what
        // the dialog changed.
        CurrentPortfolio()->ClearModified();
        // Taken after the forms exist, so only screen bitmaps made during the test body count
        // against the check in TearDown.
        bitmapsAtStart_ = ScreenBitmapCount();
    }

    void TearDown() override
    {
        // A different count means some path of the dialog left a screen bitmap alive, or released
        // one it did not make.
        EXPECT_EQ(ScreenBitmapCount(), bitmapsAtStart_);
        // The global is cleared before the form it points at is destroyed.
        Form2 = nullptr;
        form2_.reset();
        WindowTest::TearDown();
    }

    // Writes a solid-colour image into the temporary folder; the .png extension chooses the
    // format, and the full path is returned for the driver to type into the chooser.
    QString MakeImage(const char* name, int width, int height, Qt::GlobalColor colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QString::fromStdString(files_ / name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // An artwork of the portfolio made from the red file and turned once.
    Picture* TurnedArtwork()
    {
        // Loads the red 60x40 file, then one Rotate makes it 40x60, the size the edit tests check.
        auto* picture = new Picture(CurrentPortfolio());
        EXPECT_TRUE(picture->LoadFromFile(red_.toStdString()));
        picture->SetTitle("Red");
        EXPECT_TRUE(picture->Rotate());
        CurrentPortfolio()->AddPicture(picture);
        // Adding the artwork may mark the portfolio, so the flag is cleared again before the
        // dialog runs.
        CurrentPortfolio()->ClearModified();
        return picture;
    }

    // Replaces the title by selecting all and deleting, then typing, so every change reaches Edit1
    // as key events.
    static void Title(QWidget* dialog, const QString& text)
    {
        auto* edit = Child<QLineEdit>(dialog, "Edit1");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    static void Press(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
    }

    // In the edit tests a click on Image2 is followed by a file chooser, which the driver answers
    // with its next step.
    static void ClickPreview(QWidget* dialog)
    {
        QTest::mouseClick(Child<QLabel>(dialog, "Image2"), Qt::LeftButton);
    }

    TempDir files_;
    QString red_;
    QString green_;
    std::unique_ptr<TForm2> form2_;
    // Screen bitmap count recorded at the end of SetUp.
    size_t bitmapsAtStart_ = 0;
};

// Rejecting the chooser ends the add with mrCancel before the artwork dialog ever appears.
TEST_F(ArtworkDialogTest, CancellingTheChooserEndsTheAddWithoutTheDialog)
{
    ModalDriver driver;
    driver.Reject();
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    // Exactly one modal window: the chooser, with no dialog after it.
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].className, "QFileDialog");
    EXPECT_EQ(driver.Seen()[0].title, "Please select an image file...");
    EXPECT_EQ(Form2->GetPicture(), nullptr);
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
}

// Adding opens the chooser before the artwork dialog shows: the chooser
// then belongs to the main window, which the user sees, so that it stands
// over it rather than at the screen's corner for a window not yet shown.
TEST_F(ArtworkDialogTest, TheChooserOfAnAdditionStandsOverTheMainWindow)
{
    // The main window must be shown and exposed so its frame geometry is real when the chooser is
    // centred on it.
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    ModalDriver driver;
    driver.Then([this](QWidget* chooser) {
        EXPECT_EQ(chooser->parentWidget(), form1_.get());
        const QPoint middle = chooser->frameGeometry().center();
        // A Manhattan distance under 4 pixels allows for rounding between the two frames' centres.
        EXPECT_LT((middle - form1_->frameGeometry().center()).manhattanLength(), 4)
            << "chooser at " << middle.x() << "," << middle.y();
        // Rejecting from inside the step closes the chooser as its Cancel button would, ending the
        // add.
        static_cast<QDialog*>(chooser)->reject();
    });
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
}

// So does the refusal of a chosen file that is no picture: the artwork
// dialog it would otherwise belong to is not on the screen.
TEST_F(ArtworkDialogTest, TheRefusalOfAnAdditionStandsOverTheMainWindow)
{
    // A .jpg name over text content, so the chooser accepts it and the read then refuses it.
    const std::string text = files_.Write("notes.jpg", "words, not pixels");
    // Away from the screen's left edge, where the box stood before, with
    // room for the box: a dialog is kept within the screen.
    const QRect screen = form1_->screen()->availableGeometry();
    // Puts the main window against the right edge and at the top, so a box left at the screen's
    // left edge would be far from its centre.
    form1_->move(screen.right() - form1_->frameGeometry().width(), screen.top());
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(text)).Then([this](QWidget* box) {
        EXPECT_EQ(box->parentWidget(), form1_.get());
        const QPoint offset = box->frameGeometry().center() - form1_->frameGeometry().center();
        EXPECT_LT(offset.manhattanLength(), 4) << "box at " << box->x() << "," << box->y();
        static_cast<QDialog*>(box)->reject();
    });
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    // Index 0 is the chooser, index 1 the refusal.
    EXPECT_EQ(driver.Seen().at(1).className, "QMessageBox");
}

// Steps are queued in window order: the chooser takes the red file, the dialog step runs, and the
// message box raised inside it takes the queued OK.
TEST_F(ArtworkDialogTest, AddingAsksForATitleAndGivesTheCallerTheNewArtwork)
{
    ModalDriver driver;
    driver.ChooseFile(red_);
    driver.Then([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Add Artwork");
        // The chosen file is previewed.
        const QPixmap preview = Child<QLabel>(dialog, "Image2")->pixmap();
        EXPECT_EQ(preview.size(), QSize(60, 40));
        EXPECT_EQ(preview.toImage().pixelColor(30, 20), QColor(Qt::red));
        QTest::keyClicks(Child<QLineEdit>(dialog, "Edit2"), "Oil on canvas");
        QTest::keyClicks(Child<QLineEdit>(dialog, "Edit3"), "60 x 40 cm");
        // Pressed with an empty title, Button2 raises the message box answered by the queued OK,
        // and the dialog stays open.
        Press(dialog, "Button2");
        EXPECT_TRUE(dialog->isVisible());
        // Ampersand and angle brackets test that the title comes back exactly as typed.
        Title(dialog, "Dawn & <Dusk>");
        auto* memo = Child<QPlainTextEdit>(dialog, "Memo1");
        QTest::keyClicks(memo, "first");
        // Return inserts a line break in the memo instead of accepting the dialog; the break is
        // checked as "&break;" below.
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "second");
        Press(dialog, "Button2");
    });
    driver.Press(QMessageBox::Ok);
    EXPECT_EQ(Form2->AddArtwork(), mrOk);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    // Index 2 follows the chooser at 0 and the dialog at 1.
    EXPECT_EQ(driver.Seen().at(2).text, "You must give a title to this artwork.");
    EXPECT_EQ(driver.Seen().at(2).title, "Oooops!");
    EXPECT_EQ(driver.Seen().at(2).icon, QMessageBox::Critical);

    // The new artwork is not added to the portfolio (its count stays 0), so the test takes it into
    // a unique_ptr that deletes it at the end.
    std::unique_ptr<Picture> added(Form2->GetPicture());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetOwner(), CurrentPortfolio());
    EXPECT_EQ(added->GetTitle(true), "Dawn & <Dusk>");
    EXPECT_EQ(added->GetMedia(true), "Oil on canvas");
    EXPECT_EQ(added->GetDimensions(true), "60 x 40 cm");
    EXPECT_EQ(added->GetDescription(false), "first&break;second");
    EXPECT_EQ(added->GetFileName(), red_.toStdString());
    ASSERT_NE(added->GetBitmap(), nullptr);
    EXPECT_EQ(CentreColour(added.get()), QColor(Qt::red));
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
}

// One way of leaving the dialog: label names the test instance, leave closes the dialog given to
// it.
struct LeaveCase {
    const char* label;
    std::function<void(QWidget*)> leave;
};

class LeavingAnAdd : public ArtworkDialogTest, public ::testing::WithParamInterface<LeaveCase> {};

// Every way of leaving must return mrCancel with no artwork handed back and no change to the
// portfolio.
TEST_P(LeavingAnAdd, EndsTheNewArtworkAndLeavesThePortfolioUnmodified)
{
    ModalDriver driver;
    driver.ChooseFile(red_);
    driver.Then([](QWidget* dialog) {
        Title(dialog, "Gone");
        GetParam().leave(dialog);
    });
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(Form2->GetPicture(), nullptr);
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
}

// Three instances: Cancel (Button1), the Escape key and the window's close box; the last lambda
// turns each label into the instance's name, such as .../CancelButton.
INSTANTIATE_TEST_SUITE_P(
    Table, LeavingAnAdd,
    ::testing::Values(LeaveCase{"CancelButton", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "Button1"), Qt::LeftButton); }},
                      LeaveCase{"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
                      LeaveCase{"CloseBox", [](QWidget* d) { d->close(); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Edit then cancel: the dialog previews the turned image, a new green file replaces the preview,
// and Cancel must still leave title, file and image as they were.
TEST_F(ArtworkDialogTest, EditingShowsTheCurrentImageAndCancelKeepsEverythingEvenAfterANewFile)
{
    Picture* picture = TurnedArtwork();
    ModalDriver driver;
    driver.Then([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Edit Artwork - Red");
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit1")->text(), "Red");
        // Turned, so taller than wide.
        EXPECT_EQ(Child<QLabel>(dialog, "Image2")->pixmap().size(), QSize(40, 60));
        ClickPreview(dialog);
        EXPECT_EQ(Child<QLabel>(dialog, "Image2")->pixmap().size(), QSize(30, 50));
        Title(dialog, "Other");
        Press(dialog, "Button1");
    });
    // Queued after the dialog's step because the chooser opens from inside it, at the click on the
    // preview.
    driver.ChooseFile(green_);
    EXPECT_EQ(Form2->EditArtwork(picture), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(picture->GetTitle(true), "Red");
    EXPECT_EQ(picture->GetFileName(), red_.toStdString());
    // Still the turned red width, not the green file's 30.
    EXPECT_EQ(picture->GetBitmap()->GetWidth(), 40u);
    EXPECT_EQ(CentreColour(picture), QColor(Qt::red));
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
}

// OK without a new file keeps the turned 40x60 image and stores the new media; OK after a new file
// takes the file's own size, 30x50, unturned.
TEST_F(ArtworkDialogTest, EditingOkKeepsTheTurnedImageUnlessANewFileWasChosen)
{
    Picture* picture = TurnedArtwork();
    {
        ModalDriver driver;
        driver.Then([](QWidget* dialog) {
            QTest::keyClicks(Child<QLineEdit>(dialog, "Edit2"), "Ink");
            Press(dialog, "Button2");
        });
        EXPECT_EQ(Form2->EditArtwork(picture), mrOk);
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
    }
    EXPECT_EQ(picture->GetMedia(true), "Ink");
    EXPECT_EQ(picture->GetBitmap()->GetWidth(), 40u);
    EXPECT_EQ(picture->GetBitmap()->GetHeight(), 60u);
    // Changing only the media is enough for OK to mark the portfolio.
    EXPECT_TRUE(CurrentPortfolio()->IsModified());

    ModalDriver driver;
    driver.Then([](QWidget* dialog) {
        // A click on Shape1 is likewise followed by a chooser, answered by the green file queued
        // below.
        QTest::mouseClick(Child<QWidget>(dialog, "Shape1"), Qt::LeftButton, {}, QPoint(1, 1));
        Press(dialog, "Button2");
    });
    driver.ChooseFile(green_);
    EXPECT_EQ(Form2->EditArtwork(picture), mrOk);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(picture->GetFileName(), green_.toStdString());
    EXPECT_EQ(picture->GetBitmap()->GetWidth(), 30u);
    EXPECT_EQ(picture->GetBitmap()->GetHeight(), 50u);
    EXPECT_EQ(CentreColour(picture), QColor(Qt::green));
}

// An artwork with a title but no image file: OK is refused with a message and the dialog stays
// open until Cancel.
TEST_F(ArtworkDialogTest, AnArtworkWithoutAnImageFileIsRefused)
{
    auto* picture = new Picture(CurrentPortfolio());
    picture->SetTitle("Lost");
    CurrentPortfolio()->AddPicture(picture);
    ModalDriver driver;
    driver.Then([](QWidget* dialog) {
        Press(dialog, "Button2");
        EXPECT_TRUE(dialog->isVisible());
        Press(dialog, "Button1");
    });
    // Answers the refusal raised by the first press of Button2.
    driver.Press(QMessageBox::Ok);
    EXPECT_EQ(Form2->EditArtwork(picture), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(driver.Seen().at(1).text, "You must select an image for this artwork.");
    EXPECT_EQ(driver.Seen().at(1).title, "Oooops!");
    // A null artwork gives mrCancel; the driver's steps are all used by then, so no window is
    // expected.
    EXPECT_EQ(Form2->EditArtwork(nullptr), mrCancel);
}

// The chooser as a user meets it: it lists TIFF scans, shows a one-bit
// picture in its colours, opens where the last picture was chosen, and the
// dialog previews a camera portrait upright and a transparent picture over
// white, as the artwork will look.
TEST_F(ArtworkDialogTest, TheChooserListsEveryFormatAndPreviewsPicturesAsTheyWillLook)
{
    // A folder holding the camera photos, a TIFF scan, a two-colour one-bit PNG (left half index
    // 0, right half index 1) and a fully transparent PNG.
    const std::string folder = files_ / "scans";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_TRUE(WriteCameraPhotos(folder));
    QImage scan(20, 10, QImage::Format_RGB32);
    scan.fill(Qt::green);
    ASSERT_TRUE(scan.save(QString::fromStdString(folder + "/scan.tif"), "TIFF"));
    QImage oneBit(200, 100, QImage::Format_Mono);
    oneBit.setColorTable({qRgb(220, 20, 20), qRgb(20, 20, 220)});
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            oneBit.setPixel(x, y, x < 100 ? 0 : 1);
    const QString oneBitPath = QString::fromStdString(folder + "/one-bit.png");
    ASSERT_TRUE(oneBit.save(oneBitPath, "PNG"));
    QImage clear(40, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QString clearPath = QString::fromStdString(folder + "/clear.png");
    ASSERT_TRUE(clear.save(clearPath, "PNG"));

    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* chooser = static_cast<QFileDialog*>(modal);
        // Pointed at the folder from inside the step, since on the first add the chooser opens
        // elsewhere.
        chooser->setDirectory(QString::fromStdString(folder));
        // The chooser's file list, found by its object name.
        auto* list = chooser->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        const auto listed = [list] {
            QStringList names;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            return names;
        };
        // The listing fills in after the directory is set, so the test waits up to 10 s for the
        // one-bit file to appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains("one-bit.png"); }, 10000));
        EXPECT_TRUE(listed().contains("scan.tif")) << listed().join(", ").toStdString();

        // Its thumbnail, as the list shows it once read.
        QImage icon;
        // Waits for the list's own thumbnail: the 200x100 picture fitted into 96x96 is 96x48, a
        // size a plain file icon would not have.
        const auto thumbnail = [&] {
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                const QModelIndex item = list->model()->index(row, 0, list->rootIndex());
                if (item.data().toString() == "one-bit.png")
                    icon = item.data(Qt::DecorationRole).value<QIcon>().pixmap(96, 96).toImage();
            }
            return icon.size() == QSize(96, 48);
        };
        ASSERT_TRUE(QTest::qWaitFor(thumbnail, 10000));
        // A quarter of the width (24) falls in the red left half, three quarters (72) in the blue
        // right half.
        EXPECT_EQ(icon.pixelColor(icon.width() / 4, icon.height() / 2).name(), QColor(220, 20, 20).name());
        EXPECT_EQ(icon.pixelColor(icon.width() * 3 / 4, icon.height() / 2).name(), QColor(20, 20, 220).name());

        // Chooses one of the camera photos by typing its path; UprightProblem then returns an
        // empty text when the preview is upright.
        chooser->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(folder + "/o6.jpg"));
        static_cast<QDialog*>(chooser)->accept();
    });
    driver.Then([](QWidget* dialog) {
        EXPECT_EQ(UprightProblem(Child<QLabel>(dialog, "Image2")->pixmap().toImage()), "");
        Press(dialog, "Button1");
    });
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();

    // A second add: its chooser must open in the folder of the file chosen last time.
    ModalDriver again;
    again.Then([&](QWidget* modal) {
        auto* chooser = static_cast<QFileDialog*>(modal);
        EXPECT_EQ(chooser->directory().absolutePath().toStdString(), folder);
        chooser->findChild<QLineEdit*>("fileNameEdit")->setText(clearPath);
        static_cast<QDialog*>(chooser)->accept();
    });
    again.Then([](QWidget* dialog) {
        const QImage preview = Child<QLabel>(dialog, "Image2")->pixmap().toImage();
        ASSERT_FALSE(preview.isNull());
        // A point inside the transparent picture must be white, as the artwork will look.
        EXPECT_EQ(preview.pixelColor(20, 10), QColor(Qt::white));
        Press(dialog, "Button1");
    });
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(again.AllDone()) << again.Report();
}

// An artwork from a received portfolio may name a file that is now a FIFO:
// choosing a new picture for it opens the chooser at once instead of
// waiting for a writer that never comes.
TEST_F(ArtworkDialogTest, AStoredFileThatIsNowAFifoDoesNotHoldTheChooser)
{
    // A FIFO under a picture's name: opening it for reading blocks until a writer opens it.
    const std::string fifo = files_ / "moved.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Picture* picture = TurnedArtwork();
    picture->SetFileName(fifo);
    // Setting the file name may mark the portfolio, so the edit starts unmodified.
    CurrentPortfolio()->ClearModified();

    // Should the window wait on the FIFO after all, a writer comes and goes
    // now and then, so that the test ends and reports it.
    std::atomic<bool> finished{false}, released{false};
    // After 5 s, every 100 ms it opens the FIFO's write end without blocking; on POSIX such an
    // open only succeeds while a reader holds the FIFO, so success means the window is waiting on
    // it, and closing at once ends that read.
    std::thread watchdog([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                continue;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
        }
    });
    ModalDriver driver;
    driver.Then([](QWidget* dialog) {
        ClickPreview(dialog);
        Press(dialog, "Button1");
    });
    // Answers the chooser opened by the click on the preview.
    driver.Reject();
    EXPECT_EQ(Form2->EditArtwork(picture), mrCancel);
    // Stops the watchdog only after the edit returns, and joins it before any assertion can leave
    // the test while it still uses these locals.
    finished = true;
    watchdog.join();
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(driver.Seen().at(1).className, "QFileDialog");
    // released stays false unless something held the FIFO open for reading after the first 5 s.
    EXPECT_FALSE(released) << "the window waited on the FIFO";
}

} // namespace

namespace {

// Three unreadable files, each tried by adding and by editing: text under a .jpg name, a PNG cut
// to half its bytes, and an empty file.
TEST_F(ArtworkDialogTest, AChosenFileThatIsNoPictureIsRefusedAndTheArtworkKeepsItsImage)
{
    const std::string text = files_.Write("notes.jpg", "words, not pixels");
    const std::string whole = ReadFileBytes(red_.toStdString());
    const std::string cut = files_.Write("cut.png", whole.substr(0, whole.size() / 2));
    const std::string empty = files_.Write("empty.jpg", "");
    // SCOPED_TRACE names the file in any failure of this pass.
    for (const std::string& bad : {text, cut, empty}) {
        SCOPED_TRACE(bad);
        // The expected reason is chosen by path: the cut file reads as damaged, the empty one as 0
        // bytes, and the text as a format the program does not read.
        const std::string message = "The file \"" + bad + "\" could not be read as a picture: " +
                                    (bad == cut     ? "it is damaged or cut short."
                                     : bad == empty ? "the file is empty (0 bytes)."
                                                    : "it is not a picture in a format the program reads (JPEG, "
                                                      "PNG, GIF, BMP or TIFF).");
        {
            // Adding: no artwork comes, and the dialog does not open.
            ModalDriver driver;
            driver.ChooseFile(QString::fromStdString(bad)).Press(QMessageBox::Ok);
            EXPECT_EQ(Form2->AddArtwork(), mrCancel);
            ASSERT_TRUE(driver.AllDone()) << driver.Report();
            // Only the chooser and the refusal appear; the dialog never opens.
            ASSERT_EQ(driver.Seen().size(), 2u);
            EXPECT_EQ(driver.Seen()[1].text, message);
            EXPECT_EQ(driver.Seen()[1].title, "Oooops!");
            EXPECT_EQ(Form2->GetPicture(), nullptr);
            EXPECT_FALSE(CurrentPortfolio()->IsModified());
        }
        // Editing: the preview and, after OK, the artwork keep the image
        // they had.
        Picture* picture = TurnedArtwork();
        ModalDriver driver;
        driver.Then([](QWidget* dialog) {
            const QImage before = Child<QLabel>(dialog, "Image2")->pixmap().toImage();
            ClickPreview(dialog);
            // The refused file leaves the preview pixel for pixel as it was.
            EXPECT_EQ(Child<QLabel>(dialog, "Image2")->pixmap().toImage(), before);
            Press(dialog, "Button2");
        });
        // The chooser and the refusal follow the dialog, so they are queued after its step.
        driver.ChooseFile(QString::fromStdString(bad)).Press(QMessageBox::Ok);
        EXPECT_EQ(Form2->EditArtwork(picture), mrOk);
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        // Index 0 is the dialog, 1 the chooser, 2 the refusal.
        EXPECT_EQ(driver.Seen().at(2).text, message);
        EXPECT_EQ(picture->GetFileName(), red_.toStdString());
        EXPECT_EQ(PictureImage(picture).size(), QSize(40, 60));
        // OK after a refused file changes nothing, so the portfolio stays unmodified.
        EXPECT_FALSE(CurrentPortfolio()->IsModified());
    }
}

// A file that was a picture when chosen but is text by the time OK is pressed: OK is refused, the
// dialog stays open, and Cancel leaves the artwork as it was.
TEST_F(ArtworkDialogTest, AChosenFileSpoiltBeforeOkKeepsTheDialogOpenAndTheArtworkUnchanged)
{
    const std::string later = files_ / "later.png";
    std::filesystem::copy_file(green_.toStdString(), later);
    Picture* picture = TurnedArtwork();
    ModalDriver driver;
    driver.Then([&](QWidget* dialog) {
        ClickPreview(dialog);
        // Overwrites the chosen copy of the green picture with text after the preview has read it.
        files_.Write("later.png", "no longer a picture");
        Title(dialog, "Renamed");
        Press(dialog, "Button2");
        EXPECT_TRUE(dialog->isVisible());
        Press(dialog, "Button1");
    });
    driver.ChooseFile(QString::fromStdString(later)).Press(QMessageBox::Ok);
    EXPECT_EQ(Form2->EditArtwork(picture), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    // The text content gets the format wording, not the damaged or empty one.
    EXPECT_EQ(driver.Seen().at(2).text,
              "The file \"" + later +
                  "\" could not be read as a picture: it is not a picture in a format the program reads (JPEG, PNG, "
                  "GIF, BMP or TIFF).");
    EXPECT_EQ(picture->GetTitle(true), "Red");
    EXPECT_EQ(picture->GetFileName(), red_.toStdString());
    EXPECT_EQ(PictureImage(picture).size(), QSize(40, 60));
}

// A camera picture of 12 MP, previewed from the chosen file and from the
// artwork's picture in memory: fitted into the preview, upright, with its
// transparent parts over white.
TEST_F(ArtworkDialogTest, PreviewsATwelveMegapixelPictureFittedUprightAndOverWhite)
{
    // Upright, the picture is a portrait in four coloured quarters; the
    // camera stores it on its side with an EXIF turn, as cameras do.
    const QColor quarters[] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 220, 20)};
    // An upright 3000x4000 portrait, 12 million pixels, one colour per quarter.
    QImage upright(3000, 4000, QImage::Format_RGB32);
    {
        QPainter p(&upright);
        p.fillRect(0, 0, 1500, 2000, quarters[0]);
        p.fillRect(1500, 0, 1500, 2000, quarters[1]);
        p.fillRect(0, 2000, 1500, 2000, quarters[2]);
        p.fillRect(1500, 2000, 1500, 2000, quarters[3]);
    }
    const QString camera = QString::fromStdString(files_ / "IMG_0001.JPG");
    {
        QImageWriter writer(camera, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        // Stored turned by -90 degrees, as 4000x3000, with an EXIF transformation of 90 degrees,
        // so a reader that applies it gets the upright portrait back.
        ASSERT_TRUE(writer.write(upright.transformed(QTransform().rotate(-90))));
    }
    // Left half clear, right half blue.
    QImage clear(4000, 3000, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Another 12 million pixels, 4000x3000, transparent on the left and blue on the right.
    QPainter(&clear).fillRect(2000, 0, 2000, 3000, QColor(20, 40, 200));
    const QString cutout = QString::fromStdString(files_ / "cutout.png");
    ASSERT_TRUE(clear.save(cutout, "PNG"));

    // Each channel may differ by under 40, which allows for JPEG loss and scaling.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    // What the preview shows, checked where it must be one colour.
    const auto previewProblem = [&](QWidget* dialog, const QString& file) -> std::string {
        const QLabel* image2 = Child<QLabel>(dialog, "Image2");
        const QImage shown = image2->pixmap().toImage();
        if (shown.isNull())
            return "no preview";
        const QSize box = image2->size();
        // Fitted means neither side exceeds the label and at least one side fills it: a 3000x4000
        // portrait in a 300x300 label would show at 225x300.
        if (shown.width() > box.width() || shown.height() > box.height() ||
            (shown.width() != box.width() && shown.height() != box.height()))
            return "not fitted: " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
        const int w = shown.width();
        const int h = shown.height();
        // Only the camera file is a portrait; the cutout is landscape.
        const bool portrait = file == camera;
        if (portrait != (h > w))
            return "on its side";
        // Quarter points sit in the middle of each quadrant; for the cutout the two left points
        // fall in the transparent half and must show white.
        const struct {
            int x, y;
            QColor colour;
        } spots[] = {
            {w / 4, h / 4, portrait ? quarters[0] : QColor(Qt::white)},
            {w * 3 / 4, h / 4, portrait ? quarters[1] : QColor(20, 40, 200)},
            {w / 4, h * 3 / 4, portrait ? quarters[2] : QColor(Qt::white)},
            {w * 3 / 4, h * 3 / 4, portrait ? quarters[3] : QColor(20, 40, 200)},
        };
        for (const auto& spot : spots)
            if (!near(shown.pixelColor(spot.x, spot.y), spot.colour))
                return "at " + std::to_string(spot.x) + "," + std::to_string(spot.y) + ": " +
                       shown.pixelColor(spot.x, spot.y).name().toStdString() + " for " +
                       spot.colour.name().toStdString();
        return "";
    };

    for (const QString& file : {camera, cutout}) {
        SCOPED_TRACE(file.toStdString());
        // Chosen for a new artwork. The program's loop runs while the
        // picture is read: a loaded machine may take long over 12 MP.
        ModalDriver adding(std::chrono::seconds(180));
        adding.ChooseFile(file);
        adding.Then([&](QWidget* dialog) {
            EXPECT_EQ(previewProblem(dialog, file), "");
            Press(dialog, "Button1");
        });
        EXPECT_EQ(Form2->AddArtwork(), mrCancel);
        ASSERT_TRUE(adding.AllDone()) << adding.Report();

        // An artwork of the portfolio at its full size, edited.
        const int pictureSize = Options::Instance()->GetPictureSize();
        Options::Instance()->SetPictureSize(kPictureSizeCount - 1);
        auto* picture = new Picture(CurrentPortfolio());
        ASSERT_TRUE(picture->LoadFromFile(file.toStdString()));
        Options::Instance()->SetPictureSize(pictureSize);
        ASSERT_EQ(picture->GetBitmap()->GetWidth() * picture->GetBitmap()->GetHeight(), 12'000'000);
        picture->SetTitle("Large");
        CurrentPortfolio()->AddPicture(picture);
        ModalDriver editing;
        editing.Then([&](QWidget* dialog) {
            EXPECT_EQ(previewProblem(dialog, file), "");
            Press(dialog, "Button1");
        });
        EXPECT_EQ(Form2->EditArtwork(picture), mrCancel);
        ASSERT_TRUE(editing.AllDone()) << editing.Report();
    }
}

} // namespace
