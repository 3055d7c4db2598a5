// The e-mail job and the e-mail wizard as the user meets them: the E-Mail
// button, the wizard's pages, the real SMTP test server and the recording
// mail client hook, the real PDF component.
#include "app/EmailThread.h"
#include "app/TButtonGroup.h"
#include "model/TemplateLibrary.h"
#include "app/TForm12.h"
#include "app/TForm16.h"
#include "app/TForm17.h"
#include "app/TFrame3.h"
#include "app/TFrame4.h"
#include "app/TButtonGroup.h"
#include "output/TForm15.h"
#include "services/Emailer.h"
#include "services/EmailerFactory.h"
#include "platform/registry/Registry.h"
#include "services/Smtp.h"
#include "tests/app/JobTestSupport.h"
#include "tests/output/JobWindowChecks.h"
#include "tests/support/DesktopMailProgram.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/WindowStacking.h"

#include "app/WinMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class EmailWizardTest : public JobTest {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        NameDesktopMailProgram();
        EmailerFactory::FreeInstance();
        form16_ = std::make_unique<TForm16>();
        Form16 = form16_.get();
        AddArtworks(CurrentPortfolio(), 1);
        form1_->show();
    }
    void TearDown() override
    {
        if (!oldPath_.empty())
            ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("HOOK_OUT");
        form6_.reset();
        Form6 = nullptr;
        form1_.reset();
        form16_.reset();
        Form16 = nullptr;
        // A test's own account dialog goes with its body.
        Form17 = nullptr;
        EmailerFactory::FreeInstance();
        JobTest::TearDown();
    }

    QPushButton* Button(const char* name) { return form16_->findChild<QPushButton*>(name); }
    TFrame4* Message() { return form16_->MessageFrame(); }
    bool OnAccountPage() { return form16_->AccountFrame()->isVisible() && !Message()->isVisible(); }
    bool OnMessagePage() { return Message()->isVisible() && !form16_->AccountFrame()->isVisible(); }

    // An SMTP account for the test server, made the default.
    Emailer* SmtpAccount(const SmtpTestServer& server, const std::string& password)
    {
        EmailerFactory* accounts = EmailerFactory::Instance();
        Emailer* found = accounts->FindAccount("me@example.org");
        auto* account = static_cast<SMTP*>(found ? found : accounts->AddAccount("me@example.org", password));
        EXPECT_NE(account, nullptr);
        account->SetPassword(password);
        account->SetServerName("127.0.0.1");
        account->SetServerPort(server.Port());
        account->SetSecurityType(0);
        account->SetUserName(server.User());
        EmailerFactory::Instance()->SetDefault(account, true);
        return account;
    }

    // Clicks E-Mail and waits until the job has run its course.
    EmailThread* ClickEmail()
    {
        form1_->findChild<QAction*>("ToolButton9")->trigger();
        auto* job = dynamic_cast<EmailThread*>(LastJob());
        EXPECT_NE(job, nullptr);
        if (job) {
            EXPECT_TRUE(WaitUntil([job] { return job->Finished(); }));
        }
        QApplication::processEvents();
        return job;
    }

    // Presses an entry of the account page where it shows in the wizard.
    void ClickAccountEntry(const std::string& caption)
    {
        TFrame3* accounts = form16_->AccountFrame();
        int index = -1;
        for (int i = 0; accounts->ButtonGroup1->At(i); ++i)
            if (accounts->ButtonGroup1->At(i)->Caption.toStdString() == caption)
                index = i;
        ASSERT_GE(index, 0) << caption;
        QWidget* entry = accounts->ButtonGroup1->Button(index);
        const QPoint at = entry->mapTo(form16_.get(), entry->rect().center());
        QWidget* under = form16_->childAt(at);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(form16_.get(), at));
    }

    void Compose(const QString& to, const QString& subject, const QString& body)
    {
        Message()->Edit2->setText("");
        QTest::keyClicks(Message()->Edit2, to);
        Message()->Edit3->setText("");
        QTest::keyClicks(Message()->Edit3, subject);
        Message()->Memo1->setPlainText(body);
    }

    // Makes the desktop's mail program a hook of xdg-email that runs this
    // shell script; PATH is restored at the end of the test.
    void UseMailProgram(const std::string& script)
    {
        const std::string hook = hookDir_.Write("xdg-email-hook.sh", "#!/bin/sh\n" + script);
        ::chmod(hook.c_str(), 0755);
        oldPath_ = std::getenv("PATH");
        ::setenv("PATH", (hookDir_.Path().string() + ":" + oldPath_).c_str(), 1);
    }

    std::unique_ptr<TForm16> form16_;
    TempDir hookDir_;
    std::string oldPath_;
};

TEST_F(EmailWizardTest, WithoutArtworksNothingStarts)
{
    ModalDriver driver;
    // The artwork made the portfolio modified: New asks first.
    driver.Press(QMessageBox::No).Press(QMessageBox::Ok);
    form1_->NewPortfolio();
    form1_->findChild<QAction*>("ToolButton9")->trigger();
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_EQ(driver.Seen()[1].text, "You must add in some artworks before you can e-mail your portfolio.");
    EXPECT_EQ(driver.Seen()[1].title, "Oooops!");
    EXPECT_TRUE(form1_->Jobs().empty());
}

TEST_F(EmailWizardTest, TheDefaultAccountDecidesWhereTheJobGoes)
{
    // The mail client account hands its message to this hook of xdg-email.
    UseMailProgram("printf '%s' \"$1\" > \"$HOOK_OUT\"\n");
    ::setenv("HOOK_OUT", (hookDir_ / "uri").c_str(), 1);

    SmtpTestServer server("auth");
    const struct {
        const char* name;
        int defaultAccount;  // -1: none, 0: the mail client, 1: SMTP
    } rows[] = {{"no default", -1}, {"SMTP default", 1}, {"mail client default", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EmailerFactory::FreeInstance();
        EmailerFactory* accounts = EmailerFactory::Instance();
        Emailer* smtp = SmtpAccount(server, server.Password());
        accounts->SetDefault(smtp, false);
        if (row.defaultAccount == 0)
            accounts->SetDefault(accounts->GetAccount(0), true);
        if (row.defaultAccount == 1)
            accounts->SetDefault(smtp, true);
        form16_->hide();

        EmailThread* job = ClickEmail();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->Title(), "E-Mail...");
        switch (row.defaultAccount) {
        case -1:
            EXPECT_TRUE(form16_->isVisible());
            EXPECT_TRUE(OnAccountPage());
            EXPECT_FALSE(Button("Button2")->isVisible());
            EXPECT_EQ(form16_->AccountFrame()->Label1->text(), "Please select an e-mail account to use...");
            EXPECT_EQ(form16_->Job(), job);
            EXPECT_EQ(job->GetAccount(), nullptr);
            break;
        case 1:
            EXPECT_TRUE(form16_->isVisible());
            EXPECT_TRUE(OnMessagePage());
            EXPECT_TRUE(Button("Button2")->isVisible());
            EXPECT_EQ(Button("Button1")->text(), "&Cancel");
            EXPECT_EQ(Message()->Edit1->text(), "me@example.org");
            EXPECT_FALSE(Message()->Edit1->isEnabled());
            EXPECT_EQ(Message()->Edit3->text(), "My Portfolio");
            EXPECT_EQ(job->GetAccount(), smtp);
            break;
        case 0: {
            EXPECT_FALSE(form16_->isVisible());
            EXPECT_EQ(StatusOf(job), "The message was handed to your mail program.");
            const std::string uri = ReadFileBytes(hookDir_ / "uri");
            EXPECT_NE(uri.find("portfolio.pdf"), std::string::npos) << uri;
            // The mail program has a copy of its own; the job's PDF is gone.
            EXPECT_EQ(OutputFolders(), 0);
            break;
        }
        }
        QTest::mouseClick(Button("Button1"), Qt::LeftButton);
        job->HideProgressForm();
    }
    EXPECT_EQ(server.Messages().size(), 0u) << "nothing is sent before Send";
}

// However often the account page comes back, and from whichever page, its
// buttons span the whole list.
TEST_F(EmailWizardTest, TheAccountButtonsSpanTheListEachTimeThePageShows)
{
    EmailerFactory::Instance()->AddAccount("ann@example.org", "secret");
    for (const bool viaMessagePage : {false, false, true, false}) {
        EmailThread* job = ClickEmail();
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(OnAccountPage());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form16_.get()));
        TButtonGroup* group = form16_->AccountFrame()->ButtonGroup1;
        ASSERT_EQ(group->Count(), 3);
        for (int i = 0; i < group->Count(); ++i)
            EXPECT_EQ(group->ItemRect(i).width(), group->viewport()->width()) << group->At(i)->Caption.toStdString();
        if (viaMessagePage) {
            QAbstractButton* ann = group->Button(0);
            QTest::mouseClick(ann, Qt::LeftButton, {}, ann->rect().center());
            ASSERT_TRUE(OnMessagePage());
        }
        QTest::mouseClick(Button("Button1"), Qt::LeftButton);
        job->HideProgressForm();
    }
}

TEST_F(EmailWizardTest, SendDeliversTheTypedMessageWithThePdf)
{
    SmtpTestServer server("auth");
    SmtpAccount(server, server.Password());
    EmailThread* job = ClickEmail();
    ASSERT_TRUE(OnMessagePage());

    Compose("gallery@example.com", "Works 2024", "Dear curator,\nplease find my portfolio attached.");
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    EXPECT_EQ(StatusOf(job), "Success. Your E-Mail has been sent.");
    EXPECT_TRUE(job->ProgressForm()->Button1->isEnabled());
    EXPECT_EQ(Button("Button1")->text(), "&Finish");

    const auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    TempDir out;
    const QJsonObject mail = ParseMail(messages[0].raw, out / "attachment.pdf");
    EXPECT_EQ(mail["to"].toArray(), QJsonArray({"gallery@example.com"}));
    EXPECT_EQ(mail["subject"].toString(), "Works 2024");
    EXPECT_TRUE(mail["body"].toString().contains("please find my portfolio attached.")) << mail["body"].toString().toStdString();
    EXPECT_EQ(mail["filename"].toString(), "portfolio.pdf");
    const std::string info = Shell("pdfinfo '" + (out / "attachment.pdf") + "'");
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;

    // Once sent, nothing of the send stays in the working folder, also
    // after a second send from the same wizard.
    EXPECT_EQ(OutputFolders(), 0);
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    EXPECT_EQ(server.WaitForMessages(2).size(), 2u);
    EXPECT_EQ(OutputFolders(), 0);

    QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    EXPECT_FALSE(form16_->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
}

// A template written by hand may hold a picture the picture intake
// refuses, or one the PDF cannot draw: the mail goes with a PDF without it,
// and the user is told which picture was left out and why.
TEST_F(EmailWizardTest, AMailWithoutATemplatePictureNamesIt)
{
    const hostile::BackgroundBomb drawing = hostile::UndrawableBackgrounds()[0];
    const struct {
        std::string file, bytes, named;
    } rows[] = {
        {"wide.jpg", hostile::WideClaimJpeg(),
         "The picture \"wide.jpg\" of the template \"By Hand\" was left out: its picture of 65000 x 1600 pixels"},
        {drawing.fileName, drawing.bytes,
         "The picture \"" + std::string(drawing.fileName) + "\" of the template \"By Hand\" was left out: " +
             drawing.refusal + "."},
    };
    SmtpTestServer server("auth");
    SmtpAccount(server, server.Password());
    size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_NO_FATAL_FAILURE(UseHandWrittenTemplateWithARefusedPicture(row.file, row.bytes));
        EmailThread* job = ClickEmail();
        ASSERT_TRUE(OnMessagePage());
        Compose("gallery@example.com", "Works 2024", "Dear curator");
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Warning);
        EXPECT_NE(driver.Seen()[0].text.find(row.named), std::string::npos) << driver.Seen()[0].text;
        EXPECT_EQ(StatusOf(job), "Success. Your E-Mail has been sent.");
        const auto messages = server.WaitForMessages(++sent);
        ASSERT_EQ(messages.size(), sent);
        TempDir out;
        ParseMail(messages.back().raw, out / "attachment.pdf");
        EXPECT_NE(Shell("pdfinfo '" + (out / "attachment.pdf") + "'").find("Pages:"), std::string::npos);
        QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
        QTest::mouseClick(Button("Button1"), Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
        ForgetHandWrittenTemplate();
    }
}

TEST_F(EmailWizardTest, RefusedLoginEndsWithTheAccountsErrorAndAUsableWindow)
{
    SmtpTestServer server("auth");
    Emailer* account = SmtpAccount(server, "wrong password");
    EmailThread* job = ClickEmail();
    Compose("gallery@example.com", "Works", "Hello");
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);

    ASSERT_FALSE(account->GetText().empty());
    EXPECT_EQ(StatusOf(job), "Failure. " + account->GetText());
    ExpectWholeStatusShown(*job->ProgressForm());
    EXPECT_EQ(Button("Button1")->text(), "&Cancel");
    ASSERT_TRUE(job->ProgressForm()->Button1->isEnabled());
    QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
    EXPECT_EQ(server.Messages().size(), 0u);
}

TEST_F(EmailWizardTest, AMailProgramThatFailsIsReportedWithNoWizardOverTheReason)
{
    // A mail program that fails as it is handed the message.
    UseMailProgram("exit 3\n");

    EmailThread* job = ClickEmail();
    ASSERT_TRUE(OnAccountPage());
    // The mail program's entry, pressed where it shows in the wizard.
    ClickAccountEntry(EmailerFactory::Instance()->GetAccountName(0));

    EXPECT_EQ(StatusOf(job), "Failure. Your mail program reported a failure and did not take the message. Please "
                             "check the default e-mail program in your desktop's settings, or send with an e-mail "
                             "account instead.");
    TForm15* failure = job->ProgressForm();
    ASSERT_TRUE(failure->isVisible());
    ExpectWholeStatusShown(*failure);
    ASSERT_TRUE(failure->Button1->isEnabled());
    // Both windows stay on top: the wizard must not be back over the reason.
    EXPECT_FALSE(form16_->isVisible());
    EXPECT_EQ(WindowsCovering(failure), std::vector<std::string>{});
    EXPECT_EQ(OutputFolders(), 0);

    // Read and closed: the wizard comes back to choose again.
    QTest::mouseClick(failure->Button1, Qt::LeftButton);
    EXPECT_FALSE(failure->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return form16_->isVisible(); }));
    EXPECT_TRUE(OnAccountPage());
    EXPECT_EQ(form16_->Job(), job);
}

// What keeps a window above another on a real screen: the window it is
// transient for, and the stay-on-top rule (WindowsCovering).
const QWindow* TransientFor(QWidget* window)
{
    return window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
}

// On a fresh machine every e-mail starts with adding an account: the
// account dialog, its Test's failure and the question after Add each open
// above the wizard that stays on top, not under it.
TEST_F(EmailWizardTest, EveryWindowTheAccountPageOpensStandsAboveTheWizard)
{
    SmtpTestServer server("auth");
    auto form17 = std::make_unique<TForm17>();
    Form17 = form17.get();
    ClickEmail();
    ASSERT_TRUE(OnAccountPage());
    struct Seen {
        std::string title;
        bool transientForOpener;
        std::vector<std::string> coveredBy;
        bool active = false;
    };
    std::vector<Seen> seen;
    // The account dialog opens from the wizard, the boxes from the dialog.
    const auto look = [&](QWidget* modal) {
        QWidget* opener = seen.empty() ? static_cast<QWidget*>(form16_.get()) : form17.get();
        seen.push_back({modal->windowTitle().toStdString(), TransientFor(modal) == opener->windowHandle(),
                        WindowsCovering(modal), QApplication::activeModalWidget() == modal});
    };
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        look(modal);
        auto* more = modal->findChild<QPushButton*>("Button4");
        if (more->text() == "Advanced >>")
            QTest::mouseClick(more, Qt::LeftButton);
        QTest::keyClicks(modal->findChild<QLineEdit*>("Edit1"), "me@example.org");
        QTest::keyClicks(modal->findChild<QLineEdit*>("Edit2"), "wrong");
        for (const auto& [name, text] : {std::pair{"Edit4", QString("127.0.0.1")},
                                         std::pair{"Edit5", QString::number(server.Port())}}) {
            auto* edit = modal->findChild<QLineEdit*>(name);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        QTest::mouseClick(modal->findChild<QPushButton*>("Button3"), Qt::LeftButton);
        QTest::mouseClick(modal->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    driver.Then([&](QWidget* modal) {
        look(modal);
        static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    driver.Then([&](QWidget* modal) {
        look(modal);
        static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
    });
    ClickAccountEntry("Add a New Account...");
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title.substr(0, 4), "Add ");
    EXPECT_EQ(seen[1].title, "Test Failed");
    EXPECT_EQ(seen[2].title, "Set as the default E-Mail account?");
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].title);
        EXPECT_EQ(seen[i].coveredBy, std::vector<std::string>{});
        EXPECT_TRUE(seen[i].transientForOpener);
        EXPECT_TRUE(seen[i].active);
    }
    // The new account is in the wizard's list, which shows again.
    EXPECT_TRUE(form16_->isVisible());
    EXPECT_NE(EmailerFactory::Instance()->FindAccount("me@example.org"), nullptr);
    // The dialog outlives its owners: it is nobody's child once closed.
    EXPECT_EQ(form17->parentWidget(), nullptr);
}

TEST_F(EmailWizardTest, TheProgramKeepsRunningWhileASilentServerHoldsTheSend)
{
    SmtpTestServer server("silent");
    Emailer* account = SmtpAccount(server, server.Password());
    EmailThread* job = ClickEmail();
    Compose("gallery@example.com", "Works", "Hello");

    // A timer of the main thread: it ticks only while the main thread is free.
    int ticksWhileSending = 0;
    bool wizardUsable = true, mainWindowUsable = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (StatusOf(job) != "Please Wait, Sending E-Mail...")
            return;
        wizardUsable &= form16_->isEnabled();
        mainWindowUsable &= form1_->isEnabled();
        // The server has held the send long enough: it goes away, which
        // ends the send at once.
        if (++ticksWhileSending == 10)
            server.Stop();
    });
    timer.start(20);
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    timer.stop();

    EXPECT_GE(ticksWhileSending, 10) << "the main thread was blocked during the send";
    EXPECT_FALSE(wizardUsable) << "a second Send must not start meanwhile";
    EXPECT_FALSE(mainWindowUsable);
    EXPECT_EQ(StatusOf(job), "Failure. " + account->GetText());
    EXPECT_EQ(job->ProgressForm()->ProgressBar1->value(), 0);
    ExpectWholeStatusShown(*job->ProgressForm());
    EXPECT_TRUE(form16_->isEnabled());
    EXPECT_EQ(Button("Button1")->text(), "&Cancel");
    QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
}

TEST_F(EmailWizardTest, CancelEndsASendAtOnceAndSaysWhetherTheMessageWent)
{
    struct Case {
        const char* what;
        const char* mode;
        // When the Cancel is pressed, the send waiting on the server.
        std::function<bool(const SmtpTestServer&, EmailThread*)> waiting;
        // Empty: the user's Cancel left nothing to say, and the window went.
        std::function<std::string(const SmtpTestServer&)> status;
    } cases[] = {
        {"a server that never answers", "silent",
         [this](const SmtpTestServer&, EmailThread* job) { return StatusOf(job) == "Please Wait, Sending E-Mail..."; },
         [](const SmtpTestServer&) { return std::string(); }},
        {"a server that never confirms the whole message", "mute-after-data",
         [](const SmtpTestServer& server, EmailThread*) { return fs::exists(server.OutputFolder() + "/handed.msg"); },
         [](const SmtpTestServer& server) {
             return "Cancelled. The whole message went to the mail server 127.0.0.1 (port " +
                    std::to_string(server.Port()) +
                    "), but the server did not confirm it: it may or may not have been delivered. Ask a recipient "
                    "whether it arrived before you send it again.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpTestServer server(c.mode);
        // No password: these servers offer no login.
        SmtpAccount(server, "");
        EmailThread* job = ClickEmail();
        Compose("gallery@example.com", "Works", "Hello");

        std::chrono::steady_clock::time_point clicked;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TForm15* window = job->ProgressForm();
            if (clicked.time_since_epoch().count() || !window->Button2->isVisible() || !c.waiting(server, job))
                return;
            // Pressed on the window, as the user does.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              window->Button2->mapTo(window, window->Button2->rect().center()));
            clicked = std::chrono::steady_clock::now();
        });
        timer.start(50);
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        timer.stop();
        const auto ended = std::chrono::steady_clock::now();

        ASSERT_TRUE(clicked.time_since_epoch().count()) << "no Cancel while the send waited";
        // The servers would hold the send for a minute; a few seconds leave
        // room for a loaded machine.
        EXPECT_LT(ended - clicked, std::chrono::seconds(5));
        if (c.status(server).empty()) {
            EXPECT_FALSE(job->ProgressForm()->isVisible());
            EXPECT_EQ(StatusOf(job).find("Failure"), std::string::npos) << StatusOf(job);
            EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
            form16_->hide();
            continue;
        }
        EXPECT_EQ(StatusOf(job), c.status(server));
        EXPECT_TRUE(job->ProgressForm()->Button1->isEnabled());
        EXPECT_FALSE(job->ProgressForm()->Button2->isVisible());
        QTest::mouseClick(job->ProgressForm()->Button1, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
        form16_->hide();
    }
}

TEST_F(EmailWizardTest, ClosingTheMainWindowDuringASendCancelsItAndQuits)
{
    SmtpTestServer server("silent");
    SmtpAccount(server, server.Password());
    EmailThread* job = ClickEmail();
    Compose("gallery@example.com", "Works", "Hello");
    // The portfolio holds unsaved work: the quit asks about it first.
    ModalDriver driver;
    driver.Press(QMessageBox::No);

    const int quits = QuitRequests();
    bool closed = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (closed || StatusOf(job) != "Please Wait, Sending E-Mail...")
            return;
        // The window manager's close, as the title bar's button sends it.
        QCloseEvent close;
        QApplication::sendEvent(form1_.get(), &close);
        closed = true;
    });
    timer.start(50);
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    timer.stop();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(WaitUntil([&] { return QuitRequests() > quits; }, 10000));
    EXPECT_TRUE(driver.WaitAllDone()) << driver.Report();
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(EmailWizardTest, SendChecksTheMessageFirst)
{
    SmtpTestServer server("auth");
    Emailer* account = SmtpAccount(server, server.Password());
    ClickEmail();
    const struct {
        const char *to, *subject, *body, *refusal;
    } rows[] = {
        {"ab.c", "Works", "Hello", "Please enter a valid 'To' E-Mail address."},
        {"a@bc", "Works", "Hello", "Please enter a valid 'To' E-Mail address."},
        {"a@b.c", "", "Hello", "Please enter a subject."},
        {"a@b.c", "Works", "", "Please enter a message body."},
        {"a@b.c", "Works", "   ", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.to) + "|" + row.subject + "|" + row.body);
        Compose(row.to, row.subject, row.body);
        ModalDriver driver;
        if (row.refusal)
            driver.Press(QMessageBox::Ok);
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        if (row.refusal) {
            EXPECT_EQ(driver.Seen()[0].text, row.refusal);
            EXPECT_EQ(driver.Seen()[0].title, "Oooops!");
            EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Information);
            EXPECT_EQ(account->GetRecipient(), "") << "nothing is taken over before the checks pass";
        } else {
            EXPECT_EQ(account->GetRecipient(), "a@b.c");
            EXPECT_EQ(account->GetBody(), "   ");
            EXPECT_EQ(server.WaitForMessages(1).size(), 1u);
        }
    }
}

TEST_F(EmailWizardTest, NewPortfolioDropsTheWaitingJob)
{
    SmtpTestServer server("auth");
    SmtpAccount(server, server.Password());
    EmailThread* job = ClickEmail();
    ASSERT_TRUE(form16_->isVisible());
    ASSERT_EQ(form16_->Job(), job);

    ModalDriver driver;
    driver.Press(QMessageBox::No);
    form1_->NewPortfolio();
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_FALSE(form16_->isVisible());
    EXPECT_EQ(form16_->Job(), nullptr);
    Compose("gallery@example.com", "Works", "Hello");
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    EXPECT_EQ(OutputFolders(), 0);
    EXPECT_EQ(server.Messages().size(), 0u);
}

TEST_F(EmailWizardTest, AVanishedAccountBringsTheAccountPageBack)
{
    SmtpTestServer server("auth");
    SmtpAccount(server, server.Password());
    ClickEmail();
    ASSERT_TRUE(OnMessagePage());
    ASSERT_TRUE(EmailerFactory::Instance()->DeleteAccount("me@example.org"));
    Compose("gallery@example.com", "Works", "Hello");
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    EXPECT_TRUE(OnAccountPage());
    EXPECT_EQ(OutputFolders(), 0);
}

// The account dialog opens from the options (where it is a child of the main
// window's dialog) and from the wizard: from both, the Test window's Cancel
// takes the user's press and ends a test that waits on a server that never
// answers, long before the server's own time-out.
TEST_F(EmailWizardTest, TheAccountTestsCancelWorksWhereverTheAccountDialogWasOpened)
{
    SmtpTestServer server("silent");
    auto form17 = std::make_unique<TForm17>();
    Form17 = form17.get();

    struct Result {
        bool cancelUsable = false;
        bool pressed = false;
        std::chrono::steady_clock::duration took{};
    };
    // Fills in the silent server, presses Test, and presses the Test
    // window's Cancel once it shows; then leaves the account dialog.
    const auto testAndCancel = [&server](QWidget* dialog) {
        Result result;
        auto* more = dialog->findChild<QPushButton*>("Button4");
        if (more->text() == "Advanced >>")
            QTest::mouseClick(more, Qt::LeftButton);
        for (const auto& [name, text] :
             {std::pair{"Edit1", QString("me@example.org")}, std::pair{"Edit2", QString("pw")},
              std::pair{"Edit4", QString("127.0.0.1")}, std::pair{"Edit5", QString::number(server.Port())}}) {
            auto* edit = dialog->findChild<QLineEdit*>(name);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        std::chrono::steady_clock::time_point pressedAt;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TForm15* progress = dialog->findChild<TForm15*>();
            if (result.pressed || !progress || !progress->isVisible() || !progress->Button2->isVisible())
                return;
            result.cancelUsable = progress->isEnabled() && progress->Button2->isEnabled();
            QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {},
                              progress->Button2->mapTo(progress, progress->Button2->rect().center()));
            pressedAt = std::chrono::steady_clock::now();
            result.pressed = true;
        });
        timer.start(20);
        QTest::mouseClick(dialog->findChild<QPushButton*>("Button3"), Qt::LeftButton);
        timer.stop();
        result.took = std::chrono::steady_clock::now() - pressedAt;
        QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        return result;
    };
    const auto pressAddEntry = [](TFrame3* list) {
        int index = 0;
        while (list->ButtonGroup1->At(index) && list->ButtonGroup1->At(index)->Caption != "Add a New Account...")
            ++index;
        ASSERT_NE(list->ButtonGroup1->At(index), nullptr);
        QWidget* entry = list->ButtonGroup1->Button(index);
        QWidget* window = entry->window();
        const QPoint at = entry->mapTo(window, entry->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    };

    std::vector<std::pair<std::string, Result>> results;
    {
        SCOPED_TRACE("from Tools > Options");
        ModalDriver driver(std::chrono::seconds(60));
        driver.Then([&](QWidget* options) {
            auto* dialog = static_cast<TForm12*>(options);
            dialog->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(3);
            QApplication::processEvents();
            pressAddEntry(dialog->AccountList());
            dialog->reject();
        });
        driver.Then([&](QWidget* account) { results.emplace_back("options", testAndCancel(account)); });
        form1_->findChild<QAction*>("Options1")->trigger();
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        // The user cancelled: no box says the test failed.
        EXPECT_EQ(driver.Seen().size(), 2u);
    }
    {
        SCOPED_TRACE("from the e-mail wizard");
        ClickEmail();
        ASSERT_TRUE(OnAccountPage());
        ModalDriver driver(std::chrono::seconds(60));
        driver.Then([&](QWidget* account) { results.emplace_back("wizard", testAndCancel(account)); });
        pressAddEntry(form16_->AccountFrame());
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        EXPECT_EQ(driver.Seen().size(), 1u);
        form16_->hide();
    }
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [where, result] : results) {
        SCOPED_TRACE(where);
        EXPECT_TRUE(result.cancelUsable) << "the Test window's Cancel is disabled";
        ASSERT_TRUE(result.pressed);
        // The server would hold the test for its whole time-out (15 s); a
        // few seconds leave room for a loaded machine.
        EXPECT_LT(result.took, std::chrono::seconds(5));
    }
    EXPECT_TRUE(WaitUntil([&] { return form1_->isEnabled(); }));
}

// The desktop's tool that names its mail program took seconds, and the
// wizard waited for it before it showed. It shows at once now, and takes
// the desktop's answer when it comes.
TEST_F(EmailWizardTest, TheAccountPageShowsAtOnceAndTakesTheDesktopsMailProgramWhenItIsNamed)
{
    // The accounts as they were read at the start, before the desktop is
    // asked again; then the desktop alone names the mail program, through
    // a tool that answers only once the test lets it (or, after 90 s,
    // names none).
    EmailerFactory::Instance();
    TRegistry().DeleteKey("\\Software\\Clients");
    const std::string gate = hookDir_ / "gate";
    const std::string asked = hookDir_ / "asked";
    const std::string tool = hookDir_.Write(
        "xdg-mime", "#!/bin/sh\n: > '" + asked + "'\ni=0\nwhile [ ! -e '" + gate + "' ] && [ $i -lt 900 ]; do sleep 0.1; "
                    "i=$((i+1)); done\n[ -e '" + gate + "' ] && echo gate-mail.desktop\nexit 0\n");
    ::chmod(tool.c_str(), 0755);
    const std::string applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    fs::create_directories(applications);
    {
        std::ofstream entry(applications + "/gate-mail.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=Gate Mail\nExec=/bin/true %u\n";
    }
    oldPath_ = std::getenv("PATH");
    ::setenv("PATH", (hookDir_.Path().string() + ":" + oldPath_).c_str(), 1);
    const auto listed = [this](const std::string& caption) {
        TButtonGroup* list = form16_->AccountFrame()->ButtonGroup1;
        for (int i = 0; list->At(i); ++i)
            if (list->At(i)->Caption.toStdString() == caption)
                return true;
        return false;
    };

    EmailThread* job = ClickEmail();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(OnAccountPage());
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(asked); }, 60000));
    EXPECT_FALSE(listed("Gate Mail"));
    { std::ofstream open(gate); }
    EXPECT_TRUE(WaitUntil([&] { return listed("Gate Mail"); }, 60000));
    EXPECT_TRUE(OnAccountPage());
    fs::remove(applications + "/gate-mail.desktop");
}

} // namespace
