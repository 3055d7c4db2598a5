/*
 * Tests the options dialog (TForm12) against the stored settings, template export and import, the
 * account list on its E-Mail page, and the main window's Options and About actions. The fixture
 * builds a new dialog on each ShowOptions call and frees the template library and the user
 * template folder around every test, so each test starts from a library built afresh. ModalDriver
 * answers are queued before the click that opens a file chooser or message box; RunTemplateButton
 * and the tests then wait until every queued answer was used and read back what each window
 * showed. Checks of stored settings free the Options singleton first so they read what was
 * written, not what is held in memory.
 */
#include "app/TForm1.h"
#include "app/TForm12.h"
#include "app/TForm4.h"
#include "model/Options.h"
#include "output/ModalResult.h"
#include "services/Updater.h"
#include "tests/app/AccountTestSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/ModalDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QWindow>

#include <filesystem>
#include <fstream>

namespace {

// Owns the dialog under test in dialog_, so that TearDown can destroy it before the singletons it
// was shown with are freed.
class OptionsDialogTest : public AccountWindowTest {
protected:
    void SetUp() override
    {
        AccountWindowTest::SetUp();
        // Freeing the library and removing the user template folder makes the next Instance() call
        // build the library again, without templates an earlier test imported or copied.
        TemplateLibrary::FreeInstance();
        std::filesystem::remove_all(UserTemplateFolder());
    }
    void TearDown() override
    {
        // The dialog goes first, then the library and the folder, and the base fixture tears down
        // last.
        dialog_.reset();
        TemplateLibrary::FreeInstance();
        std::filesystem::remove_all(UserTemplateFolder());
        AccountWindowTest::TearDown();
    }

    TForm12* ShowOptions()
    {
        // Assigning to dialog_ destroys any dialog from an earlier call, so each call shows a new
        // dialog that reads the settings as they are now.
        dialog_ = std::make_unique<TForm12>();
        dialog_->show();
        // Lets the events queued by show() run before the caller looks at the widgets.
        QApplication::processEvents();
        return dialog_.get();
    }

    template <class T>
    T* Find(const char* name)
    {
        // A missing child records a failure that carries the object name, then the test goes on
        // with whatever findChild returned.
        T* widget = dialog_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // On the button's left end: a check box reacts only on its box and text.
    void Click(const char* name)
    {
        QAbstractButton* button = Find<QAbstractButton>(name);
        // The click lands 8 pixels in from the left, halfway down, where a check box has its box.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Presses Export or Import with the driver answering the dialogs.
    void RunTemplateButton(const char* button, ModalDriver& driver)
    {
        // Index 2 is the page holding the Export and Import buttons; it is made current so the
        // button is shown when clicked.
        Find<QTabWidget>("PageControl1")->setCurrentIndex(2);
        Click(button);
        // WaitAllDone returns only once every answer queued on the driver was used; Report tells
        // which were left.
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    }

    // Every control away from what the settings hold.
    void ChangeEverything()
    {
        auto* pages = Find<QTabWidget>("PageControl1");
        // Each page is made current before its boxes are clicked, so the boxes are shown when the
        // clicks reach them.
        pages->setCurrentIndex(0);
        Click("CheckBox1");
        Click("CheckBox2");
        pages->setCurrentIndex(1);
        Click("CheckBox4");
        Click("CheckBox5");
        // Position 7 is the last slider position, "Don't resize", and 35 is a compression value
        // none of the other checks use.
        Find<QSlider>("TrackBar1")->setValue(7);
        Find<QSlider>("TrackBar2")->setValue(35);
    }

    std::unique_ptr<TForm12> dialog_;
};

// A stored compression of 60 shows as "40%": the caption gives 100 minus the slider value, as
// SliderCaptions checks at 0, 80 and 100.
TEST_F(OptionsDialogTest, OpensOnTheGeneralPageShowingTheSettings)
{
    Options* options = Options::Instance();
    options->SetShowWelcome(false);
    options->SetIncludeDate(true);
    options->SetPictureSize(2);
    options->SetPdfCompression(60);
    ShowOptions();
    EXPECT_EQ(dialog_->windowTitle(), "Options");
    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentIndex(), 0);
    EXPECT_FALSE(Find<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckBox4")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_EQ(Find<QSlider>("TrackBar1")->value(), 2);
    EXPECT_EQ(Find<QLabel>("Label6")->text(), "Resize the image to 640 Pixels");
    EXPECT_EQ(Find<QLabel>("Label11")->text(), "Set compression to 40%");
    // No photo organiser here: its box can be neither used nor ticked.
    ASSERT_FALSE(options->IsPicasaInstalled());
    EXPECT_FALSE(Find<QCheckBox>("CheckBox3")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("CheckBox3")->isChecked());
    // The account list on the E-Mail page, in manage mode.
    EXPECT_EQ(dialog_->AccountList()->Label1->text(), "Right click on an account for more options.");
    // One entry per account plus the closing "Add a New Account..." entry.
    EXPECT_EQ(dialog_->AccountList()->ButtonGroup1->Count(), EmailerFactory::Instance()->Count() + 1);
    // The list sits on white, its caption line included.
    Find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    QApplication::processEvents();
    const QImage list = dialog_->AccountList()->grab().toImage();
    EXPECT_EQ(list.pixelColor(list.width() - 2, 2), QColor(Qt::white));
    EXPECT_EQ(list.pixelColor(list.width() - 2, list.height() - 2), QColor(Qt::white));
}

TEST_F(OptionsDialogTest, SliderCaptions)
{
    ShowOptions();
    const char* sizes[] = {
        "Resize the image to 320 Pixels",  "Resize the image to 480 Pixels",  "Resize the image to 640 Pixels",
        "Resize the image to 800 Pixels",  "Resize the image to 1024 Pixels", "Resize the image to 1200 Pixels",
        "Resize the image to 1600 Pixels", "Don't resize. Preserve the original size.",
    };
    auto* size = Find<QSlider>("TrackBar1");
    size->setFocus();
    // Home puts the slider at position 0; each Right then moves it one step, so the loop walks
    // positions 0 to 7 and checks each caption.
    QTest::keyClick(size, Qt::Key_Home);
    for (int position = 0; position < 8; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(size->value(), position);
        EXPECT_EQ(Find<QLabel>("Label6")->text(), sizes[position]);
        QTest::keyClick(size, Qt::Key_Right);
    }
    // The eighth Right press comes at the last position, and the slider stays at 7.
    EXPECT_EQ(size->value(), 7);

    struct Row {
        int position;
        const char* caption;
    } rows[] = {{0, "Set compression to 100%"}, {80, "Set compression to 20%"}, {100, "Set compression to 0%"}};
    for (const Row& row : rows) {
        Find<QSlider>("TrackBar2")->setValue(row.position);
        EXPECT_EQ(Find<QLabel>("Label11")->text(), row.caption);
    }
}

TEST_F(OptionsDialogTest, TemplatesPageHeadingsAreSpelledRight)
{
    ShowOptions();
    EXPECT_EQ(Find<QLabel>("Label5")->text(), "Export your templates:");
    EXPECT_EQ(Find<QLabel>("Label8")->text(), "Import new templates:");
}

TEST_F(OptionsDialogTest, TheUpdateCheckBoxFollowsWhetherThisBuildCanCheck)
{
    Options* options = Options::Instance();
    // Both stored values are tried, so a box that shows one fixed state fails in one round.
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        options->SetCheckForUpdates(stored);

        // No update host: unusable and unticked, as the menu entry is
        // disabled, and Apply leaves the stored choice alone.
        ASSERT_EQ(Updater::DescriptionAddress(), "");
        ShowOptions();
        EXPECT_FALSE(Find<QCheckBox>("CheckBox2")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>("CheckBox2")->isChecked());
        // Clicking the disabled box leaves it unticked, and Apply (Button2) writes the stored
        // choice unchanged.
        Click("CheckBox2");
        EXPECT_FALSE(Find<QCheckBox>("CheckBox2")->isChecked());
        Click("Button2");
        EXPECT_EQ(options->GetCheckForUpdates(), stored);

        // With one, the box shows and stores the choice.
        Updater::SetTestOverrides("https://127.0.0.1:1/update2.xml", "", 0);
        ShowOptions();
        EXPECT_TRUE(Find<QCheckBox>("CheckBox2")->isEnabled());
        EXPECT_EQ(Find<QCheckBox>("CheckBox2")->isChecked(), stored);
        Click("CheckBox2");
        Click("Button2");
        Updater::SetTestOverrides("", "", 0);
        EXPECT_EQ(options->GetCheckForUpdates(), !stored);
        // Puts the stored value back before the next round.
        options->SetCheckForUpdates(stored);
    }
}

TEST_F(OptionsDialogTest, AMailProgramSetUpWhileRunningIsListedWhenTheListIsShownAgain)
{
    // The desktop's own answer, from a private configuration: no mailto
    // handler yet, and the list made before one is set up.
    TRegistry().DeleteKey("\\Software\\Clients");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string data = std::getenv("XDG_DATA_HOME");
    std::filesystem::create_directories(data + "/applications");
    std::filesystem::remove(config + "/mimeapps.list");
    // Reads dialog_ each time it is called, so it follows the dialog that the latest ShowOptions
    // made.
    const auto captions = [this] {
        std::vector<std::string> shown;
        TButtonGroup* list = dialog_->AccountList()->ButtonGroup1;
        for (int i = 0; i < list->Count(); ++i)
            shown.push_back(list->At(i)->Caption.toStdString());
        return shown;
    };
    const auto setHandler = [&](const char* desktopFile, const char* name) {
        {
            std::ofstream entry(data + "/applications/" + desktopFile);
            entry << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true %u\n";
        }
        std::ofstream list(config + "/mimeapps.list");
        list << "[Default Applications]\nx-scheme-handler/mailto=" << desktopFile << "\n";
    };
    Add("someone@example.org");
    ASSERT_EQ(Factory()->Count(), 1);
    ShowOptions();
    EXPECT_EQ(captions(), (std::vector<std::string>{"someone@example.org", "Add a New Account..."}));
    // Destroying the dialog lets the next ShowOptions build a new list that asks the desktop
    // again.
    dialog_.reset();

    // The desktop is asked as the list shows, off the window's thread: the
    // list takes its answer when it comes.
    const auto shows = [&](const std::vector<std::string>& expected) {
        // Polls for up to 60 seconds, then returns the captions as they are either way, so a
        // mismatch shows the actual list.
        QTest::qWaitFor([&] { return captions() == expected; }, 60000);
        return captions();
    };
    setHandler("quill-mail.desktop", "Quill Mail");
    ShowOptions();
    const std::vector<std::string> quill{"someone@example.org", "Quill Mail", "Add a New Account..."};
    EXPECT_EQ(shows(quill), quill);
    dialog_.reset();

    // Another program chosen later takes its place.
    setHandler("heron.desktop", "Heron Post");
    ShowOptions();
    const std::vector<std::string> heron{"someone@example.org", "Heron Post", "Add a New Account..."};
    EXPECT_EQ(shows(heron), heron);
    // Removes the handler files so later tests find no mailto handler.
    std::filesystem::remove(config + "/mimeapps.list");
    std::filesystem::remove_all(data + "/applications");
}

TEST_F(OptionsDialogTest, ApplyWritesEverySettingAndCancelNone)
{
    ShowOptions();
    // The stored settings file, byte for byte, before anything is changed; Cancel (Button1) must
    // leave it identical.
    const std::string before = ReadFileBytes(HivePath());
    ChangeEverything();
    Click("Button1");
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(ReadFileBytes(HivePath()), before);

    ShowOptions();
    ChangeEverything();
    Click("Button2");
    EXPECT_EQ(dialog_->result(), mrOk);
    // Freeing Options makes Instance() read back the stored settings, so these checks see what
    // Apply wrote.
    Options::FreeInstance();
    Options* options = Options::Instance();
    EXPECT_FALSE(options->GetShowWelcome());
    EXPECT_TRUE(options->GetIncludeDate());
    EXPECT_FALSE(options->GetIncludeCopyright());
    EXPECT_EQ(options->GetPictureSize(), 7);
    EXPECT_EQ(options->GetPdfCompression(), 35);
}

TEST_F(OptionsDialogTest, ExportedTemplatesComeBackIntoAFreshLibrary)
{
    TemplateLibrary* library = TemplateLibrary::Instance();
    const int shipped = library->GetCount();
    // Two user templates, copies of the first two in the library, so the export has something of
    // the user's own to write.
    ASSERT_NE(library->CopyTemplate("Mine One", library->GetTemplate(0)), nullptr);
    ASSERT_NE(library->CopyTemplate("Mine Two", library->GetTemplate(1)), nullptr);
    // The XML of one copy, kept to compare with the template after its round trip through the
    // file.
    const std::string oneXml = TemplateXml(library->FindTemplate("Mine One"));
    TempDir out;
    const std::string file = out / "shared.vtp";

    ShowOptions();
    ModalDriver exported;
    // The driver answers the file chooser with the target file, then presses OK on the message
    // that follows; Seen lists the two windows in that order.
    exported.ChooseFile(QString::fromStdString(file)).Press(QMessageBox::Ok);
    RunTemplateButton("Button3", exported);
    ASSERT_EQ(exported.Seen().size(), 2u);
    EXPECT_EQ(exported.Seen()[0].title, "Export Templates");
    EXPECT_EQ(exported.Seen()[1].title, "Export Your Templates");
    EXPECT_EQ(exported.Seen()[1].text, "Successfully exported the templates.");
    EXPECT_EQ(exported.Seen()[1].icon, QMessageBox::Information);
    dialog_.reset();

    // A new user: the shipped templates only.
    TemplateLibrary::FreeInstance();
    std::filesystem::remove_all(UserTemplateFolder());
    ASSERT_EQ(TemplateLibrary::Instance()->GetCount(), shipped);

    ShowOptions();
    ModalDriver imported;
    imported.ChooseFile(QString::fromStdString(file)).Press(QMessageBox::Ok);
    RunTemplateButton("Button4", imported);
    ASSERT_EQ(imported.Seen().size(), 2u);
    EXPECT_EQ(imported.Seen()[0].title, "Import Templates");
    EXPECT_EQ(imported.Seen()[1].title, "Import New Templates");
    EXPECT_EQ(imported.Seen()[1].text, "Successfully imported the templates.");
    library = TemplateLibrary::Instance();
    ASSERT_EQ(library->GetCount(), shipped + 2);
    ASSERT_NE(library->FindTemplate("Mine One"), nullptr);
    EXPECT_FALSE(library->FindTemplate("Mine One")->IsBuiltin());
    EXPECT_EQ(TemplateXml(library->FindTemplate("Mine One")), oneXml);
    EXPECT_NE(library->FindTemplate("Mine Two"), nullptr);

    // Importing again finds every name taken: it succeeds and adds nothing.
    ModalDriver again;
    // The same file again: both names are already in the library.
    again.ChooseFile(QString::fromStdString(file)).Press(QMessageBox::Ok);
    RunTemplateButton("Button4", again);
    EXPECT_EQ(again.Seen().back().text, "Successfully imported the templates.");
    EXPECT_EQ(library->GetCount(), shipped + 2);
}

TEST_F(OptionsDialogTest, FailingExportOrImportTellsTheLibrarysReason)
{
    TempDir out;
    const std::string unwritable = out / "no such folder/out.vtp";
    const std::string garbage = out.Write("garbage.vtp", "this is not a template file");
    const std::string doctype = out.Write("doctype.vtp", "<!DOCTYPE Templates><Templates/>");
    struct Row {
        const char* button;
        std::string path, sentence, title, cause;
    } rows[] = {
        {"Button3", unwritable, "Failed to export the templates. ", "Export Your Templates", ""},
        {"Button4", garbage, "Failed to import the templates. ", "Import New Templates", "Text outside"},
        {"Button4", doctype, "Failed to import the templates. ", "Import New Templates",
         "Document type declarations are not accepted"},
    };
    ShowOptions();
    const int before = TemplateLibrary::Instance()->GetCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // Clearing the library's text makes the reason read after the button the one this row
        // produced.
        TemplateLibrary::Instance()->SetText("");
        ModalDriver driver;
        driver.ChooseFile(QString::fromStdString(row.path)).Press(QMessageBox::Ok);
        RunTemplateButton(row.button, driver);
        ASSERT_EQ(driver.Seen().size(), 2u);
        const std::string reason = TemplateLibrary::Instance()->GetText();
        EXPECT_NE(reason.find(row.path), std::string::npos) << reason;
        EXPECT_NE(reason.find(row.cause), std::string::npos) << reason;
        // The message is the row's fixed sentence followed word for word by the library's reason.
        EXPECT_EQ(driver.Seen()[1].text, row.sentence + reason);
        EXPECT_EQ(driver.Seen()[1].title, row.title);
        EXPECT_EQ(driver.Seen()[1].icon, QMessageBox::Warning);
    }
    // None of the failed imports changed the number of templates.
    EXPECT_EQ(TemplateLibrary::Instance()->GetCount(), before);
}

TEST_F(OptionsDialogTest, AccountChangesOnTheEmailPageStayAfterCancel)
{
    Add("keep@example.org");
    Add("gone@example.org");
    ShowOptions();
    Find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    frame_.reset();
    TFrame3* list = dialog_->AccountList();
    // The first entry's rectangle; its centre is where the right click is sent.
    const QRect entry = list->ButtonGroup1->ItemRect(0);
    ASSERT_EQ(list->ButtonGroup1->At(0)->Caption, "gone@example.org");
    QWidget* target = list->ButtonGroup1->viewport()->childAt(entry.center());
    ASSERT_NE(target, nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(list->ButtonGroup1->viewport(), entry.center()),
                            target->mapToGlobal(QPoint(1, 1)));
    // The context menu event is sent straight to the widget under that point, as a right click
    // there would send it.
    QApplication::sendEvent(target, &event);
    ASSERT_TRUE(list->PopupMenu1->isVisible());
    ModalDriver driver;
    // Yes answers the confirmation that the delete menu entry asks.
    driver.Press(QMessageBox::Yes);
    QAction* remove = list->PopupMenu1->findChild<QAction*>("DeleteAccount1");
    QTest::mouseClick(list->PopupMenu1, Qt::LeftButton, {}, list->PopupMenu1->actionGeometry(remove).center());
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();

    // Cancel comes after the delete: the account is already gone from storage, and after
    // FreeInstance the factory, read again, still lacks it while keeping the other account.
    Click("Button1");
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_FALSE(SectionExists("gone@example.org"));
    EmailerFactory::FreeInstance();
    EXPECT_EQ(Factory()->FindAccount("gone@example.org"), nullptr);
    EXPECT_NE(Factory()->FindAccount("keep@example.org"), nullptr);
}

// The account dialog, for an add or an edit, opens above the options
// dialog it was asked from, and outlives that dialog.
TEST_F(OptionsDialogTest, TheAccountDialogOpensAboveTheOptionsAndOutlivesThem)
{
    Add("me@example.org");
    ShowOptions();
    Find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    TFrame3* list = dialog_->AccountList();
    std::vector<bool> aboveOptions;
    ModalDriver driver;
    // Two handlers, one for each account dialog; each records whether that dialog's window has the
    // options dialog's window as transient parent and is the active modal widget, then closes it.
    for (int i = 0; i < 2; ++i)
        driver.Then([&](QWidget* modal) {
            const QWindow* opener = modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
            aboveOptions.push_back(opener && opener == dialog_->windowHandle() &&
                                   QApplication::activeModalWidget() == modal);
            static_cast<QDialog*>(modal)->reject();
        });
    for (const char* entry : {"Add a New Account...", "me@example.org"}) {
        SCOPED_TRACE(entry);
        int index = 0;
        // Walks entries by caption until At returns null past the end or the caption matches.
        while (list->ButtonGroup1->At(index) && list->ButtonGroup1->At(index)->Caption != entry)
            ++index;
        ASSERT_NE(list->ButtonGroup1->At(index), nullptr);
        QAbstractButton* button = list->ButtonGroup1->Button(index);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_EQ(aboveOptions, (std::vector<bool>{true, true}));
    // The user goes on in the options dialog.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    dialog_.reset();
    // If the global no longer points at the fixture's dialog, that dialog was destroyed with the
    // options dialog; releasing it keeps the fixture from deleting it a second time.
    if (Form17 != form17_.get()) {
        form17_.release();
        FAIL() << "the account dialog went with the options dialog";
    }
    // With no parent widget the account dialog is not owned by the options dialog.
    EXPECT_EQ(form17_->parentWidget(), nullptr);
}

TEST_F(OptionsDialogTest, MainWindowOpensTheOptionsDialogAndTheAboutBox)
{
    Options::Instance()->SetShowWelcome(false);
    auto form1 = std::make_unique<TForm1>();
    auto form4 = std::make_unique<TForm4>();
    // Setting the global first lets the About action show this form, which the second handler
    // compares with the modal it gets.
    Form4 = form4.get();
    ModalDriver driver;
    // Handlers are used in order: the first for the Options action, the second for About.
    driver.Then([](QWidget* modal) {
        EXPECT_STREQ(modal->metaObject()->className(), "TForm12");
        EXPECT_EQ(modal->windowTitle(), "Options");
        static_cast<QDialog*>(modal)->reject();
    });
    driver.Then([](QWidget* modal) {
        EXPECT_EQ(modal, Form4);
        QTest::mouseClick(modal->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    form1->findChild<QAction*>("Options1")->trigger();
    form1->findChild<QAction*>("About2")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    // The options dialog was made for that one showing.
    EXPECT_EQ(form1->findChild<TForm12*>(), nullptr);
    // The global is cleared before its form is destroyed, so it never points at a freed form.
    Form4 = nullptr;
    form4.reset();
    form1.reset();
}

// A template past its bounds: the import is refused with what the user
// must know, which template and which style, and adds nothing.
TEST_F(OptionsDialogTest, ImportPastTheTemplateBoundsNamesTheTemplateAndTheStyle)
{
    TempDir out;
    std::string selector;
    // 100000 repetitions of ":not(" plus "p" and 100000 closing brackets make a 600001-character
    // name, far past the 32 KiB (32768 characters) the message names.
    for (int i = 0; i < 100000; ++i)
        selector += ":not(";
    selector += "p" + std::string(100000, ')');
    const std::string file = out.Write(
        "deep.vtp", "<?xml version=\"1.0\"?><Templates><Template><Name>Deep</Name><Layout>Default</Layout><Styles>"
                    "<Style><Name>" + selector + "</Name><FontSize>12</FontSize></Style></Styles></Template></Templates>");
    ShowOptions();
    const int before = TemplateLibrary::Instance()->GetCount();
    ModalDriver driver;
    driver.ChooseFile(QString::fromStdString(file)).Press(QMessageBox::Ok);
    RunTemplateButton("Button4", driver);
    ASSERT_EQ(driver.Seen().size(), 2u);
    // The quoted style is cut at 60 characters, exactly twelve ":not(" repetitions, and ends with
    // "...".
    EXPECT_EQ(driver.Seen()[1].text, "Failed to import the templates. The style \":not(:not(:not(:not(:not(:not("
                                     ":not(:not(:not(:not(:not(:not(...\" of the template \"Deep\" is not accepted: "
                                     "its field Name holds more than the 32 KiB accepted.");
    EXPECT_EQ(driver.Seen()[1].icon, QMessageBox::Warning);
    EXPECT_EQ(TemplateLibrary::Instance()->GetCount(), before);
}

// A received template holding a picture the PDF cannot draw as its
// background (the program's own icon too), or a page or a drawing of its
// own, is refused at import: the user reads which template and which file.
TEST_F(OptionsDialogTest, ImportOfATemplateCarryingFilesItMayNotNamesTheTemplateAndTheFile)
{
    TempDir out;
    ShowOptions();
    const int before = TemplateLibrary::Instance()->GetCount();
    // Each refused case is written to the same file name, imported, and must leave the count
    // unchanged.
    for (const hostile::RefusedTemplateFile& row : hostile::RefusedTemplateFiles()) {
        SCOPED_TRACE(row.what);
        const std::string file =
            out.Write("received.vtp", hostile::HandWrittenTemplateFile("Received", row.background, "", row.files));
        ModalDriver driver;
        driver.ChooseFile(QString::fromStdString(file)).Press(QMessageBox::Ok);
        RunTemplateButton("Button4", driver);
        ASSERT_EQ(driver.Seen().size(), 2u);
        // The message names the template and gives the row's reason after the fixed sentence.
        EXPECT_EQ(driver.Seen()[1].text,
                  "Failed to import the templates. The template \"Received\" was not imported. " + row.why);
        EXPECT_EQ(driver.Seen()[1].icon, QMessageBox::Warning);
        EXPECT_EQ(TemplateLibrary::Instance()->GetCount(), before);
    }
}

} // namespace
