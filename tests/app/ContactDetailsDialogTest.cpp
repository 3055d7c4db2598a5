/*
 * GUI tests of the contact details dialog, opened from the main window's tool button, and of the
 * picture chooser's thumbnails and preview. Each fixture test starts and ends with no saved
 * defaults file and freshly made forms. ContactInfo queues a ModalDriver handler for the dialog,
 * plus any for the windows it opens, then triggers the action. It records every modal the driver
 * saw in `seen_`, so the dialog is at index 0 and message boxes or choosers follow it. Child,
 * SetName and Press drive widgets by object name through real mouse and key events.
 */
#include "app/TForm5.h"
#include "app/TOpenPictureDialog.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Copies GetSize() bytes starting at Memory() into a string so stream contents compare directly
// with EXPECT_EQ; an empty stream gives "".
std::string Bytes(TMemoryStream* stream)
{
    return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

template <class T>
T* Child(QWidget* parent, const char* name)
{
    // findChild searches the whole subtree by object name; when nothing matches, a non-fatal
    // failure naming the object is recorded and nullptr is returned.
    T* widget = parent->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void SetName(QWidget* dialog, const QString& name)
{
    // Clearing by select-all plus Delete and then typing sends real key events to the edit; with
    // an empty `name` only the deletion happens, leaving the field empty.
    auto* edit = Child<QLineEdit>(dialog, "Edit1");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
}

void Press(QWidget* dialog, const char* button)
{
    QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

class ContactDetailsDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Removing the defaults file first makes HasSavedDetails start false, so tests that count
        // on no saved defaults see their own writes only.
        std::filesystem::remove(Portfolio::DetailsFilePath());
        MakeForms();
    }

    void TearDown() override
    {
        // Removed again so later tests do not construct portfolios from this test's defaults.
        std::filesystem::remove(Portfolio::DetailsFilePath());
        WindowTest::TearDown();
    }

    // Opens the dialog from the main window's tool button; `step` handles it
    // and must close it; `more` answers what it opens meanwhile.
    void ContactInfo(ModalDriver::Step step, const std::function<void(ModalDriver&)>& more = {})
    {
        // The first queued handler receives the contact dialog itself; handlers added by `more`
        // answer the windows it opens later, in queue order.
        ModalDriver driver;
        driver.Then(std::move(step));
        if (more)
            more(driver);
        auto* button = form1_->findChild<QAction*>("ToolButton6");
        ASSERT_NE(button, nullptr);
        // Triggering the action runs the dialog modally, so control returns only after a handler
        // has closed it; AllDone then confirms every queued handler ran.
        button->trigger();
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        // Kept after the driver is gone so assertions can inspect the titles, texts and icons of
        // the boxes shown meanwhile.
        seen_ = driver.Seen();
    }

    std::string SavedDetails() { return ReadFileBytes(Portfolio::DetailsFilePath()); }

    // Temporary folder holding the pictures and CV files that tests attach or pick.
    TempDir files_;
    std::vector<SeenModal> seen_;
};

TEST_F(ContactDetailsDialogTest, ShowsThePlainTextsAndWritesNothingUntilOk)
{
    Portfolio* portfolio = CurrentPortfolio();
    portfolio->SetName("Ada & <Co>");
    portfolio->SetAddress("1 Lane\r\nTown & Shire\r\n<North>");
    portfolio->SetEmail("ada@example.org");
    // Clearing the flag here means any later IsModified() result comes from the dialog alone.
    portfolio->ClearModified();

    ContactInfo([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Your Contact Info");
        EXPECT_EQ(Child<QLineEdit>(dialog, "Edit1")->text(), "Ada & <Co>");
        // The portfolio stores CRLF line breaks, while the memo shows them as single newlines.
        EXPECT_EQ(Child<QPlainTextEdit>(dialog, "Memo1")->toPlainText(), "1 Lane\nTown & Shire\n<North>");
        EXPECT_EQ(Child<QToolButton>(dialog, "ToolButton1")->text(), "Click to attach a file...");
        EXPECT_FALSE(Child<QToolButton>(dialog, "ToolButton1")->isEnabled());
        // Button2 closes the dialog without applying, so the typed phone number never reaches the
        // portfolio.
        QTest::keyClicks(Child<QLineEdit>(dialog, "Edit2"), "555 0100");
        Press(dialog, "Button2");
    });
    EXPECT_FALSE(portfolio->IsModified());
    EXPECT_EQ(portfolio->GetPhone(true), "");

    // OK without a change keeps the document unmodified, line breaks included.
    ContactInfo([](QWidget* dialog) { Press(dialog, "Button1"); });
    EXPECT_FALSE(portfolio->IsModified());
    // OK with an unchanged memo keeps the stored CRLF text, rather than writing back the memo's LF
    // form.
    EXPECT_EQ(portfolio->GetAddress(true), "1 Lane\r\nTown & Shire\r\n<North>");

    ContactInfo([](QWidget* dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "Edit2"), "555 0100");
        Press(dialog, "Button1");
    });
    EXPECT_TRUE(portfolio->IsModified());
    EXPECT_EQ(portfolio->GetPhone(true), "555 0100");
}

TEST_F(ContactDetailsDialogTest, AnEmptyNameIsRefusedAndNothingApplied)
{
    CurrentPortfolio()->SetName("Ada");
    CurrentPortfolio()->ClearModified();
    ContactInfo(
        [](QWidget* dialog) {
            SetName(dialog, "");
            QTest::keyClicks(Child<QLineEdit>(dialog, "Edit3"), "x@example.org");
            // With an empty name, Button1 raises a critical box, which the second handler answers
            // with Ok, and leaves the dialog open; Button2 then closes it.
            Press(dialog, "Button1");
            EXPECT_TRUE(dialog->isVisible());
            Press(dialog, "Button2");
        },
        [](ModalDriver& driver) { driver.Press(QMessageBox::Ok); });
    // Index 0 is the contact dialog and index 1 the refusal box.
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].text, "Please enter your name.");
    EXPECT_EQ(seen_[1].title, "Oooops!");
    EXPECT_EQ(seen_[1].icon, QMessageBox::Critical);
    EXPECT_EQ(CurrentPortfolio()->GetName(true), "Ada");
    // The e-mail typed before the refused OK is discarded together with everything else.
    EXPECT_EQ(CurrentPortfolio()->GetEmail(true), "");
    EXPECT_FALSE(CurrentPortfolio()->IsModified());
    EXPECT_FALSE(Portfolio::HasSavedDetails());
}

TEST_F(ContactDetailsDialogTest, TheFirstRealNameBecomesTheDefaultsAndOnlySaveAsDefaultRewritesThem)
{
    // Each call opens the dialog, replaces the name and presses OK.
    const auto okWithName = [this](const QString& name) {
        ContactInfo([name](QWidget* dialog) {
            SetName(dialog, name);
            Press(dialog, "Button1");
        });
    };
    // OK with "Jane Doe" writes no defaults, but OK with "jane doe", which differs only in letter
    // case, does.
    okWithName("Jane Doe");
    EXPECT_FALSE(Portfolio::HasSavedDetails());

    okWithName("jane doe");
    ASSERT_TRUE(Portfolio::HasSavedDetails());
    const std::string first = SavedDetails();
    EXPECT_NE(first.find("jane doe"), std::string::npos);

    okWithName("Someone Else");
    // Once defaults exist, a plain OK changes only the portfolio and leaves the file byte-for-byte
    // unchanged.
    EXPECT_EQ(SavedDetails(), first);
    EXPECT_EQ(CurrentPortfolio()->GetName(true), "Someone Else");

    // Save as Default applies and stores, and the dialog stays open.
    ContactInfo([](QWidget* dialog) {
        SetName(dialog, "Third Name");
        // Button3 is Save as Default: it applies the name and writes the defaults file without
        // closing the dialog.
        Press(dialog, "Button3");
        EXPECT_TRUE(dialog->isVisible());
        Press(dialog, "Button2");
    });
    EXPECT_NE(SavedDetails().find("Third Name"), std::string::npos);
    EXPECT_EQ(CurrentPortfolio()->GetName(true), "Third Name");
    Portfolio fresh;
    // A newly constructed Portfolio takes its name from the saved defaults.
    EXPECT_EQ(fresh.GetName(true), "Third Name");
}

TEST_F(ContactDetailsDialogTest, SaveAsDefaultThatCannotWriteSaysSoAndKeepsTheDialogOpen)
{
    // A folder where the details file belongs: nothing can be renamed over it.
    std::filesystem::create_directories(Portfolio::DetailsFilePath());
    ContactInfo(
        [](QWidget* dialog) {
            SetName(dialog, "Ada Lovelace");
            Press(dialog, "Button3");
            EXPECT_TRUE(dialog->isVisible());
            Press(dialog, "Button2");
        },
        [](ModalDriver& driver) { driver.Press(QMessageBox::Ok); });
    // The blocking folder is removed before the checks, so HasSavedDetails reports on the path as
    // the failed save left it.
    std::filesystem::remove_all(Portfolio::DetailsFilePath());
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].title, "Oooops!");
    EXPECT_EQ(seen_[1].icon, QMessageBox::Critical);
    // rfind with position 0 returns 0 only when the text begins with the given prefix.
    EXPECT_EQ(seen_[1].text.rfind("Your details could not be saved as the default details:\n", 0), 0u) << seen_[1].text;
    // The reason names the file that could not be written.
    EXPECT_NE(seen_[1].text.find(Portfolio::DetailsFilePath()), std::string::npos) << seen_[1].text;
    EXPECT_FALSE(Portfolio::HasSavedDetails());
}

TEST_F(ContactDetailsDialogTest, UntickingTheCvKeepsItsFileAndClearsOnlyTheFlag)
{
    Portfolio* portfolio = CurrentPortfolio();
    const std::string cv = files_.Write("cv.doc", "my cv");
    // Attaching the CV and setting the flag make the dialog open with the CV tick set and its
    // button enabled.
    ASSERT_TRUE(portfolio->AttachCVFile(cv));
    portfolio->SetUseCVFile(true);
    portfolio->SetName("Ada");
    ContactInfo([](QWidget* dialog) {
        auto* box = Child<QCheckBox>(dialog, "CheckBox1");
        auto* button = Child<QToolButton>(dialog, "ToolButton1");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), "cv.doc");
        // The click lands 6 px from the left edge at mid-height, on the box's indicator, as a user
        // would press it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(button->isEnabled());
        // Unticking disables the button but keeps its caption, the attached file's name.
        EXPECT_EQ(button->text(), "cv.doc");
        Press(dialog, "Button1");
    });
    EXPECT_FALSE(portfolio->GetUseCVFile());
    EXPECT_EQ(portfolio->GetCVFile(), cv);
    // The attached bytes survive; only the use flag was cleared on OK.
    EXPECT_EQ(Bytes(portfolio->GetCVData()), "my cv");
}

TEST_F(ContactDetailsDialogTest, PickedFilesAreReadOnOkOnlyAndAnUnreadableOneKeepsTheDialogOpen)
{
    Portfolio* portfolio = CurrentPortfolio();
    portfolio->SetName("Ada");
    QImage face(40, 30, QImage::Format_RGB32);
    face.fill(Qt::red);
    const std::string picture = files_ / "face.bmp";
    // A 40 x 30 red bitmap gives the picture chooser a real, decodable file to pick.
    ASSERT_TRUE(face.save(QString::fromStdString(picture)));
    const std::string cv = files_.Write("vita.doc", "curriculum");

    // Picked, then cancelled: nothing reaches the portfolio.
    ContactInfo(
        [](QWidget* dialog) {
            // CheckBox3 enables the picture button, and ToolButton2 opens the chooser that
            // ChooseFile answers with the bitmap's path.
            QTest::mouseClick(Child<QCheckBox>(dialog, "CheckBox3"), Qt::LeftButton, {}, QPoint(6, 10));
            QTest::mouseClick(Child<QToolButton>(dialog, "ToolButton2"), Qt::LeftButton);
            EXPECT_EQ(Child<QToolButton>(dialog, "ToolButton2")->text(), "face.bmp");
            Press(dialog, "Button2");
        },
        [&](ModalDriver& driver) { driver.ChooseFile(QString::fromStdString(picture)); });
    // at(1) is the picture chooser, named by its title.
    EXPECT_EQ(seen_.at(1).title, "Please select a picture...");
    EXPECT_EQ(portfolio->GetPictureFile(), "");
    // Cancel leaves both the picture path and the picture data empty.
    EXPECT_EQ(portfolio->GetPictureData()->GetSize(), 0);

    // A picked file gone before OK: an error, the dialog stays, nothing applied.
    ContactInfo(
        [&](QWidget* dialog) {
            QTest::mouseClick(Child<QCheckBox>(dialog, "CheckBox1"), Qt::LeftButton, {}, QPoint(6, 10));
            QTest::mouseClick(Child<QToolButton>(dialog, "ToolButton1"), Qt::LeftButton);
            // The picked CV is moved away after picking but before OK, so it is OK, not the pick,
            // that fails to read it.
            std::filesystem::rename(cv, cv + ".away");
            QTest::keyClicks(Child<QLineEdit>(dialog, "Edit2"), "555");
            Press(dialog, "Button1");
            // The failed read raises an error box and leaves the dialog open; moving the file back
            // lets the second OK succeed.
            EXPECT_TRUE(dialog->isVisible());
            std::filesystem::rename(cv + ".away", cv);
            Press(dialog, "Button1");
        },
        [&](ModalDriver& driver) {
            driver.ChooseFile(QString::fromStdString(cv));
            // This handler runs while the error box is up, so the phone check shows the typed
            // number was not applied before the failed read.
            driver.Then([portfolio](QWidget* box) {
                EXPECT_EQ(portfolio->GetPhone(true), "");
                static_cast<QMessageBox*>(box)->accept();
            });
        });
    // Three modals in order: the dialog, the CV chooser and the error box.
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[1].title, "Please select a CV file...");
    EXPECT_EQ(seen_[2].title, "Oooops!");
    EXPECT_EQ(portfolio->GetPhone(true), "555");
    EXPECT_TRUE(portfolio->GetUseCVFile());
    EXPECT_EQ(portfolio->GetCVFile(), cv);
    EXPECT_EQ(Bytes(portfolio->GetCVData()), "curriculum");
}

// A CV in PDF is listed beside word-processor documents, and is picked from
// the list as a user picks it; the filter names its patterns once.
TEST_F(ContactDetailsDialogTest, TheCvChooserListsPdfDocuments)
{
    CurrentPortfolio()->SetName("Ada");
    const std::string cv = files_.Write("vita.pdf", "%PDF-1.4 curriculum");
    files_.Write("letter.doc", "a letter");
    // Three files, of which only the .doc and the .pdf match the chooser's filter.
    files_.Write("notes.txt", "not a document the chooser offers");
    ContactInfo(
        [](QWidget* dialog) {
            QTest::mouseClick(Child<QCheckBox>(dialog, "CheckBox1"), Qt::LeftButton, {}, QPoint(6, 10));
            QTest::mouseClick(Child<QToolButton>(dialog, "ToolButton1"), Qt::LeftButton);
            EXPECT_EQ(Child<QToolButton>(dialog, "ToolButton1")->text(), "vita.pdf");
            Press(dialog, "Button1");
        },
        [&](ModalDriver& driver) {
            driver.Then([&](QWidget* modal) {
                auto* chooser = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(chooser, nullptr);
                // Joining on '|' shows a single filter entry listing all four patterns.
                EXPECT_EQ(chooser->nameFilters().join(u'|').toStdString(), "Document Files (*.doc *.docx *.pdf *.wps)");
                chooser->setDirectory(QString::fromStdString(files_.Path().string()));
                auto* list = Child<QListView>(chooser, "listView");
                const auto shown = [list] {
                    QStringList names;
                    const QModelIndex root = list->rootIndex();
                    for (int row = 0; row < list->model()->rowCount(root); ++row)
                        names << list->model()->index(row, 0, root).data().toString();
                    names.sort();
                    return names;
                };
                // The file system model fills the list asynchronously, so this waits up to 10 s
                // for exactly the two matching files.
                EXPECT_TRUE(QTest::qWaitFor([&] { return shown().size() == 2; }, 10000));
                EXPECT_EQ(shown().join(u'|').toStdString(), "letter.doc|vita.pdf");
                const QModelIndex root = list->rootIndex();
                // Clicking the vita.pdf row in the viewport selects it the way a user does, rather
                // than setting the selection directly.
                for (int row = 0; row < list->model()->rowCount(root); ++row) {
                    const QModelIndex item = list->model()->index(row, 0, root);
                    if (item.data().toString() == "vita.pdf")
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
                }
                // Return in the file-name field accepts the selected file.
                QTest::keyClick(Child<QLineEdit>(chooser, "fileNameEdit"), Qt::Key_Return);
                // If the chooser did not accept, rejecting it lets the handler finish; the CV
                // checks below then fail instead of the test hanging.
                if (chooser->isVisible())
                    chooser->reject();
            });
        });
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].title, "Please select a CV file...");
    Portfolio* portfolio = CurrentPortfolio();
    EXPECT_TRUE(portfolio->GetUseCVFile());
    EXPECT_EQ(portfolio->GetCVFile(), cv);
    EXPECT_EQ(Bytes(portfolio->GetCVData()), "%PDF-1.4 curriculum");
}

TEST_F(ContactDetailsDialogTest, AStoredPathOfAReceivedPortfolioNeverPullsInTheLocalFile)
{
    // The sender's CV path names a file that exists here with other bytes.
    const std::string cv = files_.Write("cv.doc", "sent bytes");
    const std::string pfo = files_ / "received.pfo";
    {
        // The scope ends the sender's Portfolio before the local cv.doc is overwritten, so only
        // the saved .pfo carries the original bytes.
        Portfolio sent;
        sent.SetName("Sender");
        ASSERT_TRUE(sent.AttachCVFile(cv));
        sent.SetUseCVFile(true);
        sent.SetFileName(pfo);
        ASSERT_TRUE(sent.Save());
    }
    // The same path now holds different local bytes; Load must keep the embedded copy, and so must
    // the OK below.
    files_.Write("cv.doc", "a private key of this machine");

    Portfolio* portfolio = CurrentPortfolio();
    portfolio->SetFileName(pfo);
    ASSERT_TRUE(portfolio->Load());
    ASSERT_EQ(Bytes(portfolio->GetCVData()), "sent bytes");
    ContactInfo([](QWidget* dialog) { Press(dialog, "Button1"); });
    EXPECT_EQ(Bytes(portfolio->GetCVData()), "sent bytes");
}

// Runs the event loop until the condition holds or 20 s have passed.
template <class Condition>
bool WaitFor(Condition condition)
{
    // The loop polls, processing events in slices of up to 50 ms, until 20000 ms have elapsed;
    // returning a final evaluation lets a success that lands on the deadline still count.
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

QColor CentreOf(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    // A null image gives an invalid QColor, which never equals a real colour, so the waits keep
    // polling until a picture has been decoded.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(OpenPictureDialog, PreviewsTheSelectedPictureAndShowsThumbnails)
{
    TempDir folder;
    // Each picture is 300 x 150, a 2:1 ratio that the preview size check below relies on.
    const auto make = [&](const char* name, Qt::GlobalColor colour) {
        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QString::fromStdString(folder / name);
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QString blue = make("blue.bmp", Qt::blue);
    const QString yellow = make("yellow.bmp", Qt::yellow);

    TOpenPictureDialog dialog;
    dialog.ThumbnailView = true;
    // The filter uses the "description|patterns" form, and FileName preselects the blue picture so
    // its preview can appear before any click.
    dialog.Filter = "Picture Files (*.jpg, *.jpeg, *.bmp)|*.jpg;*.jpeg;*.bmp";
    dialog.FileName = blue.toStdString();
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* files = static_cast<QFileDialog*>(modal);
        auto* list = files->findChild<QListView*>("listView");
        auto* preview = files->findChild<QLabel*>("PicturePreview");
        // With no name given, findChild returns the first QFileSystemModel found below the dialog.
        auto* model = files->findChild<QFileSystemModel*>();
        if (list && preview && model) {
            EXPECT_EQ(list->viewMode(), QListView::IconMode);
            // The list shows the files through the thumbnails' model.
            const auto shown = [&] { return files->proxyModel()->mapFromSource(model->index(yellow)); };
            QPixmap icon;
            EXPECT_TRUE(WaitFor([&] {
                // The decoration is rendered at kThumbnailSize, so the centre pixel is yellow only
                // once the real thumbnail has replaced a generic icon.
                icon = shown().data(Qt::DecorationRole).value<QIcon>().pixmap(TOpenPictureDialog::kThumbnailSize);
                return CentreOf(icon) == QColor(Qt::yellow);
            }));
            EXPECT_EQ(icon.width(), TOpenPictureDialog::kThumbnailSize.width());

            // The preset file is previewed as soon as a decoder has read
            // it, scaled into the pane.
            EXPECT_TRUE(WaitFor([&] { return CentreOf(preview->pixmap()) == QColor(Qt::blue); }));
            // 300 x 150 scaled into the pane keeping its 2:1 ratio gives 180 x 90.
            EXPECT_EQ(preview->pixmap().size(), QSize(180, 90));

            // A click on another file previews that one.
            EXPECT_TRUE(WaitFor([&] { return shown().isValid() && list->visualRect(shown()).isValid(); }));
            const QModelIndex item = shown();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
            EXPECT_TRUE(WaitFor([&] { return CentreOf(preview->pixmap()) == QColor(Qt::yellow); }));
        } else {
            ADD_FAILURE() << "list, preview or model missing";
        }
        // Accepting in every case closes the modal, so Execute returns even after ADD_FAILURE.
        static_cast<QDialog*>(files)->accept();
    });
    ASSERT_TRUE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    // The clicked file, not the preset one, is what the dialog returns.
    EXPECT_EQ(dialog.FileName, yellow.toStdString());
}

} // namespace
