/*
 * Drives the account dialog opened by Form17->ShowAdd and ShowEdit through a ModalDriver: each
 * Then step runs inside the open dialog, and each Press answers the next message box. Results are
 * checked on the dialog's widgets, on what the driver saw, in Factory's accounts and in the stored
 * hive. The SMTP tests point the dialog at a local SmtpTestServer. They watch the progress window
 * through a main-thread QTimer, which ticks only while Test is running because TestWhileTicking
 * starts and stops it around the click.
 */
#include "app/EmailImageList.h"
#include "output/ModalResult.h"
#include "output/TForm15.h"
#include "services/ProviderPresets.h"
#include "tests/app/AccountTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/output/JobWindowChecks.h"
#include "tests/support/SmtpTestServer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>

namespace {

// The text expected in the Test Failed box when the server refuses the login.
const char kLoginFailed[] =
    "Authentication failed, please check your username, password and the secure connection type.";

class AccountDialogTest : public AccountWindowTest {
protected:
    // Runs ShowAdd (or ShowEdit of name) with the step answering the dialog.
    int RunDialog(ModalDriver& driver, const std::string& editName = "")
    {
        // The driver's queued steps and answers run while the modal dialog is open. WaitAllDone,
        // called after the dialog has returned, fails with the driver's report if any of them did
        // not run.
        const int result = editName.empty() ? Form17->ShowAdd() : Form17->ShowEdit(editName);
        EXPECT_TRUE(driver.WaitAllDone()) << driver.Report();
        return result;
    }

    // Looks the field up by object name; callers use the result without a null check, so the name
    // must exist.
    static QLineEdit* Edit(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }
    // selectAll comes first so the new text replaces whatever is there, "Default..." included.
    // Empty text becomes a Delete over the selection, because typing no keys would leave the old
    // text.
    static void Type(QWidget* dialog, const char* name, const QString& text)
    {
        QLineEdit* edit = Edit(dialog, name);
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    static void Click(QWidget* dialog, const char* name)
    {
        // Clicks through the mouse rather than calling click(), as a user would.
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(name), Qt::LeftButton);
    }
    static void OpenAdvanced(QWidget* dialog)
    {
        // Clicks only while the button reads "Advanced >>", so calling this twice does not fold
        // the section away again.
        auto* button = dialog->findChild<QPushButton*>("Button4");
        if (button->text() == "Advanced >>")
            QTest::mouseClick(button, Qt::LeftButton);
    }

    // Raw bytes of the registry hive file, compared before and after to show that nothing was
    // written.
    std::string HiveBytes() { return ReadFileBytes(HivePath()); }

    // Fills in an account on the server and presses Test; the timer ticks
    // while the test runs.
    static void TestWhileTicking(QWidget* dialog, SmtpTestServer& server, QTimer& timer)
    {
        // Edit3 to Edit5 are only reached with the advanced section open.
        OpenAdvanced(dialog);
        Type(dialog, "Edit1", "me@example.org");
        Type(dialog, "Edit2", "pw");
        Type(dialog, "Edit4", "127.0.0.1");
        Type(dialog, "Edit5", QString::number(server.Port()));
        // The timer starts just before Test and stops once Click returns, so its ticks fall within
        // the test.
        timer.start(20);
        Click(dialog, "Button3");
        timer.stop();
    }
};

bool SameImage(const QPixmap& a, const QPixmap& b)
{
    // Both images are converted to ARGB32 so that a difference in format alone is not a mismatch.
    // A null first pixmap never matches.
    return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              b.toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(AccountDialogTest, TypingAnAddressShowsItsProvidersIconAndCaption)
{
    struct Row {
        QString typed;
        std::string caption;
        int icon;
        bool canAdd;
    } rows[] = {
        {"", "Add E-Mail Account", 1, false},
        {"me.example.org", "Add E-Mail Account", 1, false},
        {"me@example", "Add E-Mail Account", 1, false},
        {"me@example.org", "Add E-Mail Account", 1, true},
        {"Me@GMail.com", "Add GMail Account", 2, true},
        {"me@yahoo.co.uk", "Add Yahoo Account", 3, true},
        {"me@aol.com", "Add AOL Account", 4, true},
        {"me@hotmail.com", "Add Live Account", 5, true},
        {"me@aim.com", "Add AIM Account", 6, true},
        {"me@mail.com", std::string("Add ") + MailCom::TypeName() + " Account", 7, true},
    };
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        // All rows run in one open dialog; Type replaces the previous address each time.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed.toStdString());
            Type(modal, "Edit1", row.typed);
            EXPECT_EQ(modal->windowTitle().toStdString(), row.caption);
            EXPECT_TRUE(SameImage(modal->findChild<QLabel*>("Image1")->pixmap(), EmailImageList().at(row.icon)));
            EXPECT_EQ(modal->findChild<QPushButton*>("Button2")->isEnabled(), row.canAdd);
        }
        Click(modal, "Button1");
    });
    EXPECT_EQ(RunDialog(driver), mrCancel);
    EXPECT_EQ(Factory()->Count(), 1);  // the mail client's only
}

TEST_F(AccountDialogTest, DefaultFieldsAreGreyItalicTextUntilTheUserTypes)
{
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        OpenAdvanced(modal);
        for (const char* name : {"Edit3", "Edit4", "Edit5"}) {
            SCOPED_TRACE(name);
            QLineEdit* edit = Edit(modal, name);
            // The text itself is "Default...", not a placeholder.
            EXPECT_EQ(edit->text(), "Default...");
            EXPECT_TRUE(edit->placeholderText().isEmpty());
            EXPECT_TRUE(edit->font().italic());
            // Defaults are drawn in grey C0C0C0.
            EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
            // One typed character switches the field to upright black text.
            Type(modal, name, "x");
            EXPECT_FALSE(edit->font().italic());
            EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
        }
        // No security option is chosen until the user picks one.
        for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"})
            EXPECT_FALSE(modal->findChild<QRadioButton*>(name)->isChecked()) << name;
        Click(modal, "Button1");
    });
    RunDialog(driver);
}

// "Default..." is the fields' text, not a placeholder: however a field
// takes the focus, what the user types next replaces it.
TEST_F(AccountDialogTest, TypingIntoADefaultFieldReplacesDefault)
{
    // Each field is entered once by a click and once by Tab.
    struct Row {
        const char* field;
        const char* how;
        QString typed;
    } const rows[] = {
        {"Edit3", "click", "ada"}, {"Edit4", "click", "127.0.0.1"}, {"Edit5", "click", "2525"},
        {"Edit3", "tab", "ada"},   {"Edit4", "tab", "127.0.0.1"},   {"Edit5", "tab", "2525"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " by " + row.how);
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            OpenAdvanced(modal);
            // Clicking at window coordinates needs the window to be exposed first.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
            QLineEdit* edit = Edit(modal, row.field);
            ASSERT_EQ(edit->text(), "Default...");
            if (std::string(row.how) == "click") {
                // Off the text's middle, where a click places the cursor.
                const QPoint at = edit->mapTo(modal, QPoint(edit->width() / 3, edit->height() / 2));
                // The point must land on the edit itself, not on some widget covering it.
                ASSERT_EQ(modal->childAt(at), edit);
                QTest::mouseClick(modal->windowHandle(), Qt::LeftButton, {}, at);
            } else {
                // Walks back to the nearest widget that takes Tab focus and is visible and
                // enabled, so that Tab from it lands on the edit.
                QWidget* before = edit->previousInFocusChain();
                while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled())
                    before = before->previousInFocusChain();
                before->setFocus();
                QTest::keyClick(before, Qt::Key_Tab);
            }
            EXPECT_TRUE(edit->hasFocus());
            // The selection may follow the focus change later, so it is polled for up to 5000 ms.
            EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->selectedText() == "Default..."; }, 5000))
                << "selected: " << edit->selectedText().toStdString();
            QTest::keyClicks(edit, row.typed);
            // The typed text must replace "Default..." entirely.
            EXPECT_EQ(edit->text().toStdString(), row.typed.toStdString());
            Click(modal, "Button1");
        });
        RunDialog(driver);
    }
}

TEST_F(AccountDialogTest, AddingWithDefaultsKeepsThePresetAndOffersTheFirstAccountAsDefault)
{
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        Type(modal, "Edit1", "Me@GMail.com");
        Type(modal, "Edit2", "pw");
        Click(modal, "Button2");
    });
    // Yes answers the question about the default account.
    driver.Press(QMessageBox::Yes);
    EXPECT_EQ(RunDialog(driver), mrOk);
    // The first entry is the dialog itself and the second the question box.
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].title, "Set as the default E-Mail account?");
    EXPECT_EQ(driver.Seen()[1].text,
              "Would you like to set the account 'me@gmail.com' as the default E-Mail account to use in future? "
              "You can always change this setting at a later stage in the Options.");
    EXPECT_EQ(driver.Seen()[1].icon, QMessageBox::Question);

    auto* account = dynamic_cast<SMTP*>(Factory()->FindAccount("me@gmail.com"));
    ASSERT_NE(account, nullptr);
    // The account's server settings must equal a fresh GMail preset's.
    GMail preset;
    EXPECT_EQ(account->GetTypeName(), "GMail");
    EXPECT_EQ(account->GetServerName(), preset.GetServerName());
    EXPECT_EQ(account->GetServerPort(), preset.GetServerPort());
    EXPECT_EQ(account->GetSecurityType(), preset.GetSecurityType());
    EXPECT_EQ(account->GetUserName(), "me@gmail.com");
    EXPECT_TRUE(account->GetIsDefault());
    // Stored reads back what was written to the hive.
    EXPECT_EQ(Stored("me@gmail.com", "IsDefault"), "1");
    EXPECT_EQ(Stored("me@gmail.com", "ServerName"), preset.GetServerName());

    // With a default in place the next account is added without the question.
    ModalDriver second;
    second.Then([&](QWidget* modal) {
        Type(modal, "Edit1", "me@example.org");
        Type(modal, "Edit2", "pw");
        Click(modal, "Button2");
    });
    // Here the driver sees only the dialog: no question was asked.
    EXPECT_EQ(RunDialog(second), mrOk);
    EXPECT_EQ(second.Seen().size(), 1u);
    EXPECT_FALSE(Factory()->FindAccount("me@example.org")->GetIsDefault());
}

TEST_F(AccountDialogTest, AnAddressThatHasAnAccountIsRefusedAndTheDialogKeepsWhatWasTyped)
{
    Add("me@example.org", "original");
    const std::string before = HiveBytes();
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        // A different case still counts as the same address.
        Type(modal, "Edit1", "ME@example.org");
        Type(modal, "Edit2", "typed");
        Click(modal, "Button2");
        // Still open, with what the user typed.
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(Edit(modal, "Edit1")->text(), "ME@example.org");
        EXPECT_EQ(Edit(modal, "Edit2")->text(), "typed");
        Click(modal, "Button1");
    });
    // OK dismisses the "already exists" box.
    driver.Press(QMessageBox::Ok);
    // The box comes while the first step waits in it, so the step ends after it.
    EXPECT_EQ(RunDialog(driver), mrCancel);
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].text, "An account with this E-Mail address already exists.");
    EXPECT_EQ(driver.Seen()[1].title, "Oooops!");
    EXPECT_EQ(driver.Seen()[1].icon, QMessageBox::Critical);
    // The existing account keeps its password, and the hive keeps its bytes.
    EXPECT_EQ(Factory()->FindAccount("me@example.org")->GetPassword(), "original");
    EXPECT_EQ(HiveBytes(), before);
}

TEST_F(AccountDialogTest, PortFieldTakesOnlyWholeNumbersFrom1To65535AndAChosenSecurityApplies)
{
    // Rows without a valid port expect this preset value. For example, "65536", "0" and "-25" are
    // refused and leave the preset, while "65535" is stored as typed.
    const int presetPort = GMail().GetServerPort();
    struct Row {
        QString port;
        const char* security;  // radio button to click, or null
        int storedPort;
        int storedSecurity;
    } rows[] = {
        {"", nullptr, presetPort, 1},   {"x", nullptr, presetPort, 1},    {"0", nullptr, presetPort, 1},
        {"25", nullptr, 25, 1},         {"65536", nullptr, presetPort, 1}, {"65535", nullptr, 65535, 1},
        {"-25", nullptr, presetPort, 1}, {"465", "RadioButton1", 465, 0},  {"Default...", "RadioButton3", presetPort, 2},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port.toStdString());
        // A new address per row, so no row is refused as a duplicate.
        const std::string address = "user" + std::to_string(++n) + "@gmail.com";
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            OpenAdvanced(modal);
            Type(modal, "Edit1", QString::fromStdString(address));
            Type(modal, "Edit2", "pw");
            if (row.port != "Default...")
                Type(modal, "Edit5", row.port);
            if (row.security)
                Click(modal, row.security);
            Click(modal, "Button2");
        });
        driver.Press(QMessageBox::No);  // the default question of the first account
        Form17->ShowAdd();
        // Unlike RunDialog, neither the dialog's result nor WaitAllDone's is checked here.
        driver.WaitAllDone();
        auto* account = dynamic_cast<SMTP*>(Factory()->FindAccount(address));
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->GetServerPort(), row.storedPort);
        EXPECT_EQ(account->GetSecurityType(), row.storedSecurity);
    }
}

TEST_F(AccountDialogTest, EditShowsTheAccountAndSavesTheChanges)
{
    auto* account = dynamic_cast<SMTP*>(Add("me@example.org", "old"));
    account->SetServerName("smtp.example.org");
    account->SetServerPort(2525);
    // Security 2 must show as RadioButton3 checked.
    account->SetSecurityType(2);
    account->Save();

    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        OpenAdvanced(modal);
        EXPECT_EQ(modal->windowTitle(), "Edit E-Mail Account - me@example.org");
        // The address cannot be changed while editing.
        EXPECT_FALSE(Edit(modal, "Edit1")->isEnabled());
        EXPECT_EQ(Edit(modal, "Edit2")->text(), "old");
        EXPECT_EQ(Edit(modal, "Edit3")->text(), "me@example.org");
        EXPECT_EQ(Edit(modal, "Edit4")->text(), "smtp.example.org");
        EXPECT_EQ(Edit(modal, "Edit5")->text(), "2525");
        EXPECT_TRUE(modal->findChild<QRadioButton*>("RadioButton3")->isChecked());
        EXPECT_EQ(modal->findChild<QPushButton*>("Button2")->text(), "&Update");
        Type(modal, "Edit2", "new");
        Type(modal, "Edit3", "login");
        Type(modal, "Edit4", "relay.example.org");
        Type(modal, "Edit5", "587");
        Click(modal, "RadioButton2");
        Click(modal, "Button2");
    });
    EXPECT_EQ(RunDialog(driver, "me@example.org"), mrOk);
    EXPECT_EQ(Stored("me@example.org", "UserName"), "login");
    EXPECT_EQ(Stored("me@example.org", "ServerName"), "relay.example.org");
    // The password is stored scrambled.
    EXPECT_EQ(Emailer::UnscramblePassword(Stored("me@example.org", "Password")), "new");
    EXPECT_EQ(account->GetServerPort(), 587);
    // RadioButton2 was chosen, and it is stored as 1.
    EXPECT_EQ(account->GetSecurityType(), 1);
}

TEST_F(AccountDialogTest, EditingAnAccountThatWentMeanwhileSaysSoAndDoesNotBringItBack)
{
    Add("me@example.org");
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        // The account is deleted while its dialog is still open.
        ASSERT_TRUE(Factory()->DeleteAccount("me@example.org"));
        Type(modal, "Edit2", "new");
        Click(modal, "Button2");
    });
    driver.Press(QMessageBox::Ok);
    EXPECT_EQ(RunDialog(driver, "me@example.org"), mrCancel);
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].text, "The account 'me@example.org' no longer exists.");
    EXPECT_EQ(driver.Seen()[1].title, "Oooops!");
    // Update does not create the section again.
    EXPECT_FALSE(SectionExists("me@example.org"));
}

// Groups the tests that talk to an SMTP test server.
class AccountDialogSmtpTest : public AccountDialogTest {};

TEST_F(AccountDialogSmtpTest, TestLogsInWithTheTypedValuesShowsThemAndLeavesTheRegistryAlone)
{
    // The server's login is the full address, as "Default..." gives it.
    SmtpTestServer server("auth", nullptr, {"--user", "me@example.org", "--password", "right pw"});
    // A second account makes sure the hive has content for the byte comparison.
    Add("other@example.org");
    const std::string before = HiveBytes();

    struct Row {
        const char* password;
        std::string title, text;
        QMessageBox::Icon icon;
    } rows[] = {
        {"right pw", "Test Success", "Success! The account details appear to be correct.", QMessageBox::Information},
        {"wrong pw", "Test Failed", kLoginFailed, QMessageBox::Critical},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.password);
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            OpenAdvanced(modal);
            Type(modal, "Edit1", "me@example.org");
            Type(modal, "Edit2", row.password);
            Type(modal, "Edit4", "127.0.0.1");
            Type(modal, "Edit5", QString::number(server.Port()));
            Click(modal, "Button3");
            // The values the test used replace the defaults.
            EXPECT_EQ(Edit(modal, "Edit3")->text(), "me@example.org");
            EXPECT_FALSE(Edit(modal, "Edit3")->font().italic());
            EXPECT_EQ(Edit(modal, "Edit4")->text(), "127.0.0.1");
            EXPECT_EQ(Edit(modal, "Edit5")->text(), QString::number(server.Port()));
            // The test's security choice, RadioButton1, is now shown as chosen.
            EXPECT_TRUE(modal->findChild<QRadioButton*>("RadioButton1")->isChecked());
            Click(modal, "Button1");
        });
        driver.Press(QMessageBox::Ok);
        EXPECT_EQ(RunDialog(driver), mrCancel);
        ASSERT_EQ(driver.Seen().size(), 2u);
        EXPECT_EQ(driver.Seen()[1].title, row.title);
        EXPECT_EQ(driver.Seen()[1].text, row.text);
        EXPECT_EQ(driver.Seen()[1].icon, row.icon);
    }
    // Testing creates no account.
    EXPECT_EQ(Factory()->FindAccount("me@example.org"), nullptr);
    EXPECT_EQ(HiveBytes(), before);
}

TEST_F(AccountDialogSmtpTest, TheProgramKeepsRunningWhileASilentServerHoldsTheTest)
{
    SmtpTestServer server("silent");
    int ticksWhileTesting = 0;
    bool dialogUsable = true;
    std::string status;
    QTimer timer;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        // A timer of the main thread: it ticks only while the main thread is free.
        QObject::connect(&timer, &QTimer::timeout, [&, modal] {
            TForm15* progress = modal->findChild<TForm15*>();
            if (!progress || !progress->isVisible())
                return;
            status = progress->Label1->text().toStdString();
            // This turns false once the progress window is the active modal widget; the test
            // expects that to happen.
            dialogUsable &= QApplication::activeModalWidget() != progress;
            // The server has held the test long enough: it goes away.
            if (++ticksWhileTesting == 10)
                server.Stop();
        });
        TestWhileTicking(modal, server, timer);
        EXPECT_TRUE(modal->isEnabled());
        Click(modal, "Button1");
    });
    driver.Press(QMessageBox::Ok);
    EXPECT_EQ(RunDialog(driver), mrCancel);
    // Ten ticks during the test mean the event loop kept running.
    EXPECT_GE(ticksWhileTesting, 10) << "the main thread was blocked during the test";
    EXPECT_FALSE(dialogUsable) << "a second test must not start meanwhile";
    EXPECT_EQ(status, "Please Wait, Testing the Connection...");
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].title, "Test Failed");
}

TEST_F(AccountDialogSmtpTest, TheTestWindowIsDrawnActiveWithAMovingBusyBarAndTakesTheInputMeanwhile)
{
    SmtpTestServer server("silent");
    int ticks = 0, testWindows = 0, textPixels = 0;
    bool enabled = true, busy = true, moved = false, onTop = true;
    QImage firstBar;
    QTimer timer;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        QObject::connect(&timer, &QTimer::timeout, [&, modal] {
            TForm15* progress = modal->findChild<TForm15*>();
            if (!progress || !progress->isVisible())
                return;
            ++ticks;
            // The highest number of progress windows open at once, which must stay 1 after the
            // second click on Test.
            testWindows = std::max(testWindows, int(modal->findChildren<TForm15*>().size()));
            enabled &= progress->isEnabled();
            onTop &= QApplication::activeModalWidget() == progress;
            textPixels = TextPixels(progress->Label1->grab().toImage());
            QProgressBar* bar = progress->ProgressBar1;
            // A range of 0 to 0 is Qt's busy bar.
            busy &= bar->minimum() == 0 && bar->maximum() == 0;
            const QImage shot = bar->grab().toImage();
            // The first grab is the reference; any later grab that differs shows movement.
            if (firstBar.isNull())
                firstBar = shot;
            else
                moved |= shot != firstBar;
            // A second Test pressed on the dialog meanwhile starts nothing.
            if (ticks == 5) {
                // The click goes through the window at Test's centre, as a real click would.
                auto* test = modal->findChild<QPushButton*>("Button3");
                QTest::mouseClick(modal->windowHandle(), Qt::LeftButton, {},
                                  test->mapTo(modal, test->rect().center()));
            }
            // Stopping the server at the fortieth tick lets the test end as failed.
            if (ticks == 40)
                server.Stop();
        });
        TestWhileTicking(modal, server, timer);
        Click(modal, "Button1");
    });
    driver.Press(QMessageBox::Ok);
    EXPECT_EQ(RunDialog(driver), mrCancel);
    EXPECT_GE(ticks, 40);
    EXPECT_TRUE(enabled) << "the Test window is drawn disabled";
    EXPECT_GT(textPixels, 0) << "its status is not drawn as active text";
    EXPECT_TRUE(busy);
    EXPECT_TRUE(moved) << "the bar stands still while the test waits";
    EXPECT_TRUE(onTop) << "the dialog takes input while the test runs";
    EXPECT_EQ(testWindows, 1);
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].title, "Test Failed");
}

TEST_F(AccountDialogSmtpTest, CancelEndsATestThatWaitsOnASilentServerAtOnce)
{
    SmtpTestServer server("silent");
    std::chrono::steady_clock::time_point clicked;
    std::chrono::steady_clock::duration took{};
    bool cancelShown = false;
    QTimer timer;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&, modal] {
            TForm15* progress = modal->findChild<TForm15*>();
            // It waits five ticks for the window to settle, and clicks only once: a set clicked
            // time skips every later tick.
            if (!progress || !progress->isVisible() || clicked.time_since_epoch().count() || ++ticks < 5)
                return;
            // Cancel must be visible and enabled when it is clicked.
            cancelShown = progress->Button2->isVisible() && progress->Button2->isEnabled();
            QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {},
                              progress->Button2->mapTo(progress, progress->Button2->rect().center()));
            clicked = std::chrono::steady_clock::now();
        });
        TestWhileTicking(modal, server, timer);
        // The time from the click until Test returned.
        took = std::chrono::steady_clock::now() - clicked;
        // The progress window is gone once Test returns.
        EXPECT_EQ(modal->findChild<TForm15*>(), nullptr);
        Click(modal, "Button1");
    });
    EXPECT_EQ(RunDialog(driver), mrCancel);
    EXPECT_TRUE(cancelShown);
    // Without the click, the measured time would mean nothing.
    ASSERT_TRUE(clicked.time_since_epoch().count());
    // The server would hold the test for its whole time-out (15 s); a few
    // seconds leave room for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(5));
    // The user cancelled: no box says the test failed.
    EXPECT_EQ(driver.Seen().size(), 1u);
}

TEST_F(AccountDialogTest, TestRefusesAnInvalidAddressOrAnEmptyPasswordBeforeConnecting)
{
    struct Row {
        QString address, password;
        std::string text;
    } rows[] = {
        {"me.example.org", "pw", "Your E-Mail address is not valid."},
        {"me@example.org", "", "Your password has not been set."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            Type(modal, "Edit1", row.address);
            Type(modal, "Edit2", row.password);
            Click(modal, "Button3");
            // Nothing was tried, so the defaults stay.
            EXPECT_EQ(Edit(modal, "Edit4")->text(), "Default...");
            Click(modal, "Button1");
        });
        driver.Press(QMessageBox::Ok);
        RunDialog(driver);
        ASSERT_EQ(driver.Seen().size(), 2u);
        // The box comes from checks made before any connection, so no server is needed.
        EXPECT_EQ(driver.Seen()[1].title, "Test Failed");
        EXPECT_EQ(driver.Seen()[1].text, row.text);
        EXPECT_EQ(driver.Seen()[1].icon, QMessageBox::Critical);
    }
}

} // namespace
