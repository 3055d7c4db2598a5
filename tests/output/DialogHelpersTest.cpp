#include "output/DialogFilter.h"
#include "output/FileDialog.h"
#include "output/ModalResult.h"
#include "output/WinColor.h"

#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(DialogFilter, StoredFiltersBecomeNameFilters)
{
    struct Case {
        const char* stored;
        QStringList expected;
    } cases[] = {
        {"Portfolio Files (*.pfo)|*.pfo", {"Portfolio Files (*.pfo)"}},
        // The description's own parentheses hold no pattern QFileDialog could use.
        {"PDF (.pdf)|*.pdf", {"PDF (.pdf) (*.pdf)"}},
        // Patterns the description names in a list of its own show once.
        {"Document Files (*.doc, *.docx, *.pdf)|*.doc;*.docx;*.pdf", {"Document Files (*.doc *.docx *.pdf)"}},
        {"Pictures (*.jpg;*.png)|*.jpg;*.png", {"Pictures (*.jpg *.png)"}},
        {"Pictures (*.jpg, *.gif)|*.jpg;*.png", {"Pictures (*.jpg, *.gif) (*.jpg *.png)"}},
        {"All Image Files|*.jpg;*.jpeg;*.png;*.gif;*.bmp|JPEG Images|*.jpg;*.jpeg|PNG Images|*.png",
         {"All Image Files (*.jpg *.jpeg *.png *.gif *.bmp)", "JPEG Images (*.jpg *.jpeg)", "PNG Images (*.png)"}},
        {"", {}},
        // A description without its pattern half is dropped rather than
        // offered as a filter that matches nothing.
        {"Text|*.txt|Dangling", {"Text (*.txt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(FilterToNameFilters(c.stored), c.expected);
    }
}

TEST(WinColor, RedIsInTheLowByte)
{
    struct Case {
        std::uint32_t win;
        QColor qt;
    } cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x00F2F2F2, QColor(0xF2, 0xF2, 0xF2)},
        {0x00AAD9FF, QColor(0xFF, 0xD9, 0xAA)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.win);
        EXPECT_EQ(ColorFromWin(c.win), c.qt);
        EXPECT_EQ(WinFromColor(c.qt), c.win);
    }
    // Alpha and colour spaces other than RGB never reach the stored value.
    EXPECT_EQ(WinFromColor(QColor(255, 0, 0, 10)), 0x000000FFu);
    EXPECT_EQ(WinFromColor(QColor::fromHsv(0, 255, 255)), 0x000000FFu);
}

TEST(ModalResult, RejectedIsCancelAndAcceptedIsOk)
{
    QDialog dialog;
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(ShowModal(dialog), mrCancel);
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_EQ(ShowModal(dialog), mrOk);
}

// With no folder to start in (no documents folder, or one since removed) a
// dialog opens in the home folder, not wherever the program was started.
TEST(FileDialog, WithoutAFolderItOpensInTheHomeFolder)
{
    TempDir elsewhere;
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere.Path().string())));
    for (const std::string& initial : {std::string(), elsewhere / "gone"}) {
        SCOPED_TRACE("InitialDir \"" + initial + "\"");
        TOpenDialog dialog;
        dialog.InitialDir = initial;
        QString directory;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            directory = static_cast<QFileDialog*>(modal)->directory().absolutePath();
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        EXPECT_EQ(directory, QDir::homePath());
    }
    QDir::setCurrent(started);
}

// A folder may hold files whose first read never returns (/proc/kmsg for
// root, a stalled network file): listing it must not read them, or the
// dialog, and the program with it, stops answering.
TEST(FileDialog, ListingAFolderReadsNoFile)
{
    if (::access("/proc/kmsg", R_OK) != 0)
        GTEST_SKIP() << "only root may read /proc/kmsg";
    TSaveDialog dialog;
    dialog.FileName = "/proc/work.pfo";
    bool listed = false;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* list = modal->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        listed = QTest::qWaitFor(
            [list] {
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(root); ++row)
                    if (list->model()->index(row, 0, root).data().toString() == "kmsg")
                        return true;
                return false;
            },
            10000);
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_TRUE(listed);
}

TEST(FileDialog, SaveDialogShowsItsSettingsAndAddsTheDefaultExtension)
{
    TempDir dir;
    TSaveDialog dialog;
    dialog.Title = "Save Portfolio";
    dialog.InitialDir = dir.Path().string();
    dialog.DefaultExt = "pfo";
    dialog.Filter = "Portfolio Files (*.pfo)|*.pfo";
    dialog.FileName = "Untitled";

    QString directory, preset;
    QStringList filters;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* file = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(file, nullptr);
        directory = file->directory().absolutePath();
        filters = file->nameFilters();
        preset = file->selectedFiles().value(0);
        // The user types a name without extension.
        file->findChild<QLineEdit*>("fileNameEdit")->setText("Spring Show");
        static_cast<QDialog*>(file)->accept();
    });
    ASSERT_TRUE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(driver.Seen().at(0).title, "Save Portfolio");
    EXPECT_EQ(directory.toStdString(), dir.Path().string());
    EXPECT_EQ(filters, QStringList{"Portfolio Files (*.pfo)"});
    EXPECT_EQ(preset.toStdString(), (dir.Path() / "Untitled.pfo").string());
    EXPECT_EQ(dialog.FileName, (dir.Path() / "Spring Show.pfo").string());
}

TEST(FileDialog, OpenDialogReturnsTheChosenFileAndCancelKeepsTheOldName)
{
    TempDir dir;
    const std::string picture = dir.Write("sky.png", "not really");
    TOpenDialog dialog;
    dialog.Title = "Select a background image...";
    dialog.Filter = "All Image Files|*.jpg;*.png|PNG Images|*.png";
    dialog.FileName = "before";

    ModalDriver driver;
    driver.Reject().ChooseFile(QString::fromStdString(picture));
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "before");
    ASSERT_TRUE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(dialog.FileName, picture);
}

// The dialog reads a typed text holding '"' as a list of quoted names:
// typed as it stands, a name with quotes in it must still open that file,
// not one named by a part of it, nor leave Open disabled.
TEST(FileDialog, ANameHoldingDoubleQuotesCanBeTypedOrPasted)
{
    TempDir dir;
    const std::string quoted = dir.Write("say \"cheese\".png", "the picture meant");
    dir.Write("cheese", "a file named by the quoted part");
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "pasted" : "typed");
        TOpenDialog dialog;
        dialog.InitialDir = dir.Path().string();
        dialog.Filter = "All Image Files|*.png;*.jpg";
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
            edit->setFocus();
            const QString name = QStringLiteral("say \"cheese\".png");
            if (paste) {
                QGuiApplication::clipboard()->setText(name);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(edit, name);
            }
            ASSERT_EQ(edit->text().toStdString(), name.toStdString());
            // The name completion's list would take the click.
            if (QCompleter* completion = edit->completer(); completion && completion->popup()->isVisible())
                QTest::keyClick(completion->popup(), Qt::Key_Escape);
            auto* buttons = modal->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            EXPECT_TRUE(open->isEnabled());
            const QPoint at = open->mapTo(modal, open->rect().center());
            ASSERT_EQ(modal->childAt(at), open);
            QTest::mouseClick(modal->windowHandle(), Qt::LeftButton, {}, at);
            if (modal->isVisible())
                static_cast<QDialog*>(modal)->reject();
        });
        ASSERT_TRUE(dialog.Execute());
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        EXPECT_EQ(dialog.FileName, quoted);
    }
}

// Types a name into the file dialog and presses its button on the window,
// as the user does.
void TypeNameAndPress(QWidget* modal, const QString& name, QDialogButtonBox::StandardButton which)
{
    auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, name);
    ASSERT_EQ(edit->text().toStdString(), name.toStdString());
    if (QCompleter* completion = edit->completer(); completion && completion->popup()->isVisible())
        QTest::keyClick(completion->popup(), Qt::Key_Escape);
    QPushButton* button = modal->findChild<QDialogButtonBox*>("buttonBox")->button(which);
    ASSERT_NE(button, nullptr);
    const QPoint at = button->mapTo(modal, button->rect().center());
    ASSERT_EQ(modal->childAt(at), button);
    QTest::mouseClick(modal->windowHandle(), Qt::LeftButton, {}, at);
}

// A saved name holding '"' is the name as typed, in the folder typed;
// never its quoted part in the dialog's folder.
TEST(FileDialog, ASaveNameHoldingDoubleQuotesIsTakenAsTyped)
{
    TempDir dir;
    const fs::path other = dir.Path() / "elsewhere";
    fs::create_directory(other);
    const fs::path here = dir.Path() / "here";
    fs::create_directory(here);
    dir.Write("here/Name.pfo", "a file named by the quoted part");
    dir.Write("here/Old \"One\".pfo", "an earlier portfolio");
    struct Row {
        const char* name;
        QString typed;
        // Answers to the replace question; none when it must not come.
        std::vector<QMessageBox::StandardButton> answers;
        std::string chosen;  // empty: the dialog was cancelled
    } rows[] = {
        {"in the dialog's folder", QStringLiteral("Ihr \"Name\" 2026"), {}, (here / "Ihr \"Name\" 2026.pfo").string()},
        {"in the folder typed", QString::fromStdString((other / "Ihr \"Name\" 2026").string()), {},
         (other / "Ihr \"Name\" 2026.pfo").string()},
        {"with an extension", QStringLiteral("\"Quoted\".pfo"), {}, (here / "\"Quoted\".pfo").string()},
        {"over an existing file, replaced", QStringLiteral("Old \"One\""), {QMessageBox::Yes},
         (here / "Old \"One\".pfo").string()},
        {"over an existing file, kept", QStringLiteral("Old \"One\""), {QMessageBox::No}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSaveDialog dialog;
        dialog.InitialDir = here.string();
        dialog.DefaultExt = "pfo";
        dialog.Filter = "Portfolio Files (*.pfo)|*.pfo";
        dialog.OverwritePrompt = true;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            TypeNameAndPress(modal, row.typed, QDialogButtonBox::Save);
            // Kept: the dialog stays for another name.
            if (modal->isVisible())
                static_cast<QDialog*>(modal)->reject();
        });
        for (const QMessageBox::StandardButton answer : row.answers)
            driver.Press(answer);
        EXPECT_EQ(dialog.Execute(), !row.chosen.empty());
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        if (!row.chosen.empty())
            EXPECT_EQ(dialog.FileName, row.chosen);
        if (!row.answers.empty())
            EXPECT_EQ(driver.Seen().at(1).text, "Old \"One\".pfo already exists.\nDo you want to replace it?");
    }
}

// An open dialog never opens a file named by a quoted part of the name.
TEST(FileDialog, AMissingNameHoldingDoubleQuotesIsNotFoundRatherThanAPartOfIt)
{
    TempDir dir;
    dir.Write("Name.pfo", "a file named by the quoted part");
    TOpenDialog dialog;
    dialog.InitialDir = dir.Path().string();
    dialog.DefaultExt = "pfo";
    dialog.Filter = "Portfolio Files (*.pfo)|*.pfo";
    dialog.FileName = "before";
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        TypeNameAndPress(modal, QStringLiteral("Ihr \"Name\" 2026.pfo"), QDialogButtonBox::Open);
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    driver.Press(QMessageBox::Ok);
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(driver.Seen().at(1).text, "Ihr \"Name\" 2026.pfo\nFile not found.\nPlease verify the correct file name was given.");
    EXPECT_EQ(dialog.FileName, "before");
}

} // namespace
