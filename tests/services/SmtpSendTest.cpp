#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <regex>
#include <thread>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "output/ProgressThread.h"
#include "output/TForm15.h"
#include "platform/smtp/SmtpClient.h"
#include "services/Smtp.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/SmtpTestServer.h"

namespace {

// What a refused connection says, for the port.
std::string RefusedText(int port)
{
    return "The mail server 127.0.0.1 (port " + std::to_string(port) +
           ") refused the connection: nothing takes mail on that port. Check the server name and port in the "
           "account's settings.";
}
// Expected both for a wrong password and for credentials given to a server that offers no AUTH.
const char kLoginFailed[] =
    "Authentication failed, please check your username, password and the secure connection type.";

// A non-ASCII subject, checked after the server has decoded it.
const std::string kSubject = "Portfolio – Ölbilder und Skizzen";

// The info string is parsed as JSON; text that is not a JSON object yields an empty object.
QJsonObject Info(const SmtpTestServer::SavedMessage& m)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(m.info)).object();
}

// A port nothing listens on: bound, then closed again.
int ClosedPort()
{
    // The zeroed address has port 0, so bind takes a free port that getsockname reads back; once
    // closed, connections to it are refused unless something else takes the port meanwhile.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Whether a connection to the port on 127.0.0.1 is open now.
bool ConnectedTo(int port)
{
    // /proc/net/tcp prints each address as its 32-bit value in hex followed by the port in four
    // hex digits: port 2525 gives "0100007F:09DD". A remote field equal to that, in state 01, is a
    // client's established connection to the port. Only the IPv4 table is read.
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (remote == wanted && state == "01") // established
            return true;
    }
    return false;
}

// Execute does nothing: the job serves only as a progress sink with a form and a Terminate flag.
class IdleJob : public ProgressThread {
public:
    IdleJob() : ProgressThread("E-Mail", true) {}

protected:
    void Execute() override {}
};

class SmtpSendTest : public RegistryTest {
protected:
    static void SetUpTestSuite()
    {
        // Certificates are made once for the suite; the pointers are static so they outlive each
        // test, and they are freed in TearDownTestSuite.
        certDir_ = new TempDir;
        certs_ = new TestCertificates(MakeTestCertificates(certDir_->Path().string()));
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        delete certDir_;
    }
    void SetUp() override
    {
        RegistryTest::SetUp();
        TrustTestCa(true);
        // The fixed seed gives the same 70000 random bytes on each run, so the attachment covers
        // arbitrary byte values reproducibly.
        std::mt19937 rng(7);
        attachmentBytes_.resize(70000);
        for (auto& c : attachmentBytes_)
            c = static_cast<char>(rng());
        attachment_ = files_.Write("portfolio.pdf", attachmentBytes_);
    }
    void TearDown() override
    {
        // Clears the overrides so one test's trust and waits never reach the next.
        TSmtpClient::SetTestOverrides("", 0, 0);
        RegistryTest::TearDown();
    }
    static void TrustTestCa(bool trust, int connectFloorMs = 0)
    {
        // Distrust is an empty CA file; the reply wait stays 0.
        TSmtpClient::SetTestOverrides(trust ? certs_->caFile : "", connectFloorMs, 0);
    }

    std::unique_ptr<SMTP> Account(const SmtpTestServer& server, const std::string& user, const std::string& password,
                                  int security = 0)
    {
        return Account(server.Port(), user, password, security);
    }
    std::unique_ptr<SMTP> Account(int port, const std::string& user, const std::string& password, int security = 0)
    {
        auto a = std::make_unique<SMTP>();
        a->SetFromAddress("artist@example.org");
        a->SetServerName("127.0.0.1");
        a->SetServerPort(port);
        a->SetSecurityType(security);
        a->SetUserName(user);
        a->SetPassword(password);
        a->SetSubject(kSubject);
        // A line starting with a dot must survive the SMTP transfer, which ends the message at a
        // line of a lone dot.
        a->SetBody("Hello\r\n.a line that starts with a dot\r\nBye\r\n");
        // Separators and a display name mixed: the server must see exactly the two bare addresses.
        a->SetRecipient("gallery@example.com; Curator <curator@example.net>");
        a->SetAttachment(attachment_);
        return a;
    }

    static TempDir* certDir_;
    static TestCertificates* certs_;
    TempDir files_;
    std::string attachment_;
    std::string attachmentBytes_;
};

TempDir* SmtpSendTest::certDir_ = nullptr;
TestCertificates* SmtpSendTest::certs_ = nullptr;

} // namespace

TEST_F(SmtpSendTest, PlainAndLoginSendsArriveIntact)
{
    struct Case {
        const char* mode;
        bool login;
    } cases[] = {{"plain", false}, {"auth", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SmtpTestServer server(c.mode);
        auto a = c.login ? Account(server, server.User(), server.Password()) : Account(server, "", "");
        ASSERT_TRUE(a->Send()) << a->GetText();
        EXPECT_EQ(a->GetText(), "");
        const auto messages = server.WaitForMessages(1);
        ASSERT_EQ(messages.size(), 1u);
        const auto info = Info(messages[0]);
        EXPECT_EQ(info["mail_from"].toString(), "artist@example.org");
        EXPECT_EQ(info["rcpt_tos"].toArray(), (QJsonArray{"gallery@example.com", "curator@example.net"}));
        EXPECT_EQ(info["login"].toString().toStdString(), c.login ? server.User() : "");
        // The size the account reports equals the bytes the server received.
        EXPECT_EQ(a->GetMessageSize(), static_cast<int>(messages[0].raw.size()));

        // ParseMail writes the decoded attachment to received.bin and returns the headers, body
        // and line-end check as JSON.
        const auto parsed = ParseMail(messages[0].raw, files_ / "received.bin");
        EXPECT_EQ(parsed["subject"].toString().toStdString(), kSubject);
        EXPECT_EQ(parsed["from"].toString(), "artist@example.org");
        EXPECT_EQ(parsed["to"].toArray(), (QJsonArray{"gallery@example.com", "curator@example.net"}));
        EXPECT_TRUE(parsed["crlf"].toBool());
        // The line still begins with a single dot after receipt.
        EXPECT_NE(parsed["body"].toString().toStdString().find("\n.a line that starts with a dot\r\n"), std::string::npos)
            << parsed["body"].toString().toStdString();
        EXPECT_EQ(ReadFileBytes(files_ / "received.bin"), attachmentBytes_);
    }
}

TEST_F(SmtpSendTest, StartTlsPassesWithTheTestCaAndFailsWithoutIt)
{
    SmtpTestServer server("starttls-required", certs_);
    auto a = Account(server, server.User(), server.Password(), 1);
    ASSERT_TRUE(a->Send()) << a->GetText();
    auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Info(messages[0])["tls"].toBool());
    EXPECT_TRUE(Info(messages[0])["login_over_tls"].toBool());

    // Without credentials a secured account still upgrades, and logs in never.
    auto anonymous = Account(server, "", "", 2);
    ASSERT_TRUE(anonymous->Send()) << anonymous->GetText();
    messages = server.WaitForMessages(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(Info(messages[1])["tls"].toBool());
    EXPECT_TRUE(Info(messages[1])["login"].isNull());

    // Without the test CA, send and test both fail with the certificate text; the server still
    // holds only the two earlier messages.
    TrustTestCa(false);
    EXPECT_FALSE(a->Send());
    EXPECT_NE(a->GetText(), "");
    EXPECT_NE(a->GetText(), kLoginFailed);
    EXPECT_FALSE(a->TestConnection());
    for (const std::string& text : {a->GetText()})
        EXPECT_EQ(text, "The mail server 127.0.0.1 (port " + std::to_string(server.Port()) +
                            ") showed a certificate that this computer does not trust, so nothing was sent. Check the "
                            "server name in the account's settings; a server with a certificate of its own needs it "
                            "added to the system's trusted certificates.");
    EXPECT_EQ(server.Messages().size(), 2u);
}

TEST_F(SmtpSendTest, ACertificateTrustedButForAnotherNameIsNamedAsSuch)
{
    // A certificate the trusted CA issued for another name: the trust check passes but the name
    // check fails.
    const TestCertificates other = certs_->ForAnotherName();
    SmtpTestServer server("starttls-required", &other);
    auto a = Account(server, server.User(), server.Password(), 1);
    EXPECT_FALSE(a->Send());
    const std::string sendText = a->GetText();
    EXPECT_FALSE(a->TestConnection());
    for (const std::string& text : {sendText, a->GetText()})
        EXPECT_EQ(text, "The mail server 127.0.0.1 (port " + std::to_string(server.Port()) +
                            ") showed a certificate made out for another server name, so nothing was sent. Check the "
                            "server name in the account's settings: it must be the name the mail provider gives for "
                            "its server.");
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpSendTest, SecuredAccountFailsAgainstAServerWithoutStartTls)
{
    SmtpTestServer server("plain");
    for (int security : {1, 2}) {
        SCOPED_TRACE(security);
        // Type 1 with credentials and type 2 without: both must refuse a server that offers no
        // STARTTLS instead of sending in the clear.
        auto a = security == 1 ? Account(server, server.User(), server.Password(), 1) : Account(server, "", "", 2);
        EXPECT_FALSE(a->Send());
        EXPECT_NE(a->GetText(), "");
        EXPECT_NE(a->GetText(), kLoginFailed);
    }
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpSendTest, UnsecuredAccountWithCredentialsLogsInOnlyAfterTls)
{
    SmtpTestServer server("auth-after-tls", certs_);
    // Type 0 with credentials: the login must still go over TLS, after the upgrade this server
    // requires.
    auto a = Account(server, server.User(), server.Password(), 0);
    ASSERT_TRUE(a->Send()) << a->GetText();
    const auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Info(messages[0])["login"].toString().toStdString(), server.User());
    EXPECT_TRUE(Info(messages[0])["login_over_tls"].toBool());
    EXPECT_TRUE(a->TestConnection()) << a->GetText();
}

// Each row gives the server mode, or nullptr for a closed port, the credentials, whether to send
// or test, and the expected result, text and number of messages delivered; "refused" stands for
// RefusedText of the row's port.
TEST_F(SmtpSendTest, OutcomesAndTexts)
{
    enum Op { kSend, kTest };
    struct Case {
        const char* what;
        const char* mode; // nullptr: a closed port
        std::vector<std::string> serverArgs;
        bool rightUser, rightPassword, noPassword;
        Op op;
        bool ok;
        std::string text;
        size_t delivered;
    } cases[] = {
        {"wrong password, send", "auth", {}, true, false, false, kSend, false, kLoginFailed, 0},
        {"wrong password, test", "auth", {}, true, false, false, kTest, false, kLoginFailed, 0},
        {"closed port, test", nullptr, {}, true, true, false, kTest, false, "refused", 0},
        {"closed port, send", nullptr, {}, true, true, false, kSend, false, "refused", 0},
        {"credentials, no AUTH offered, send", "noauth", {}, true, true, false, kSend, false, kLoginFailed, 0},
        {"credentials, no AUTH offered, test", "noauth", {}, true, true, false, kTest, false, kLoginFailed, 0},
        {"user name without password, send", "plain", {}, true, true, true, kSend, true, "", 1},
        {"right credentials, test", "auth", {}, true, true, false, kTest, true, "", 0},
        {"greeting after 1.5 s with Timeout 1000", "plain", {"--greeting-delay", "1.5"}, true, true, true, kSend, true, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SmtpTestServer> server;
        int port = ClosedPort();
        if (c.mode) {
            server = std::make_unique<SmtpTestServer>(c.mode, certs_, c.serverArgs);
            port = server->Port();
        }
        auto a = Account(port, c.rightUser ? "tester" : "someone",
                         c.noPassword ? "" : (c.rightPassword ? "s3cret pass" : "wrong"));
        // The default timeout is 1000, so the last row shows a greeting 1.5 s late is still waited
        // for.
        ASSERT_EQ(a->GetTimeout(), 1000);
        const bool ok = c.op == kSend ? a->Send() : a->TestConnection();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(a->GetText(), c.text == "refused" ? RefusedText(port) : c.text);
        if (server) {
            if (c.delivered)
                server->WaitForMessages(c.delivered);
            const auto messages = server->Messages();
            EXPECT_EQ(messages.size(), c.delivered);
            if (!messages.empty()) {
                // Only the rows without a password deliver, and those must not log in.
                EXPECT_TRUE(Info(messages[0])["login"].isNull());
            }
        }
    }
}

TEST_F(SmtpSendTest, AMessageLargerThanTheServerTakesIsRefusedForItsSize)
{
    // 1.5 MB of attachment: a message of about 2.1 MB once encoded for mail.
    const std::string big = files_.Write("large portfolio.pdf", std::string(3 << 19, 'p'));
    const struct {
        const char* what;
        std::vector<std::string> serverArgs;
        std::string limit;
    } cases[] = {
        {"the limit announced: refused at MAIL FROM", {"--size-limit", "1048576"}, " (at most 1.0 MB)"},
        {"the limit kept back: refused after the data", {"--size-limit", "1048576", "--size-unannounced"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpTestServer server("plain", certs_, c.serverArgs);
        auto a = Account(server, "", "");
        a->SetAttachment(big);
        EXPECT_FALSE(a->Send());
        EXPECT_EQ(a->GetText(), "The message (2.1 MB) is larger than the mail server 127.0.0.1 (port " +
                                    std::to_string(server.Port()) + ") accepts" + c.limit +
                                    ", so nothing was sent. Send a portfolio with fewer or smaller artworks, or use "
                                    "an account whose server takes larger messages.");
        EXPECT_TRUE(server.Messages().empty());
        // Within the limit the same server takes it.
        a->SetAttachment(attachment_);
        EXPECT_TRUE(a->Send()) << a->GetText();
        EXPECT_EQ(server.WaitForMessages(1).size(), 1u);
    }
}

TEST_F(SmtpSendTest, SilentServerFailsWithinTheLimit)
{
    // A connect floor of 2000 ms: the expected text names 2 seconds, and 60 s is a loose bound.
    TrustTestCa(true, 2000);
    SmtpTestServer server("silent");
    for (bool test : {false, true}) {
        auto a = Account(server, "", "");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(test ? a->TestConnection() : a->Send());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        // The connection was made: the server is named, and why it failed.
        EXPECT_EQ(a->GetText(), "The mail server 127.0.0.1 (port " + std::to_string(server.Port()) +
                                    ") accepted the connection but did not answer within 2 seconds. Check the port "
                                    "and the secure connection type in the account's settings (the server may "
                                    "expect another kind of connection on that port), or try again later.");
    }
}

TEST_F(SmtpSendTest, AStoppedJobAbortsASendThatWaitsOnASilentServer)
{
    // The limit is far away: only the stop can end the wait soon.
    TrustTestCa(true, 60000);
    SmtpTestServer server("silent");
    auto a = Account(server, "", "");
    IdleJob job;
    a->SetProgressSink(&job);
    // The stop comes once the send waits on the server: one before the
    // connection is another case.
    std::chrono::steady_clock::time_point stopped;
    // Polls every 10 ms, for at most 60 s, until the connection is established, then stops the
    // job; `stopped` is taken just before, so the measure starts at the stop.
    std::thread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ConnectedTo(server.Port()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = std::chrono::steady_clock::now();
        job.Terminate();
    });
    EXPECT_FALSE(a->Send());
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    a->SetProgressSink(nullptr);
    EXPECT_LT(ended - stopped, std::chrono::seconds(10));
    EXPECT_EQ(a->GetText(), "Stopped before the message was sent.");
}

TEST_F(SmtpSendTest, TheBarIsBusyWhileTheServerKeepsTheSendWaiting)
{
    TrustTestCa(true, 2000);
    SmtpTestServer server("silent");
    auto a = Account(server, "", "");
    IdleJob job;
    a->SetProgressSink(&job);
    std::atomic<bool> done{false};
    bool ok = true;
    // Send runs on another thread, since the synchronised calls it makes only run when this thread
    // calls CheckSynchronize.
    std::thread sender([&] {
        ok = a->Send();
        done = true;
    });
    // The synchronised calls run here, as on the program's main thread. The
    // bar is looked at until the send gives up: once busy, it stays busy
    // for as long as the server keeps it waiting.
    bool busy = false, leftBusy = false;
    // `leftBusy` records any return to a determinate bar after it was busy; it must stay false.
    while (!done) {
        TThread::CheckSynchronize();
        if (job.ProgressForm()->BarBusy())
            busy = true;
        else if (busy)
            leftBusy = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sender.join();
    TThread::CheckSynchronize();
    a->SetProgressSink(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(leftBusy);
}

TEST_F(SmtpSendTest, ProgressEndsAtTheSizeOfTheMessageAsReceived)
{
    SmtpTestServer server("plain");
    IdleJob job;
    auto a = Account(server, "", "");
    a->SetProgressSink(&job);
    ASSERT_TRUE(a->Send()) << a->GetText();
    const auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    // The bar's maximum is the size of the message as the server received it, and the bar ends
    // full.
    EXPECT_EQ(job.ProgressForm()->BarMaximum(), static_cast<int>(messages[0].raw.size()));
    EXPECT_EQ(job.ProgressForm()->BarPosition(), job.ProgressForm()->BarMaximum());

    // Nothing is reported without a sink.
    IdleJob untouched;
    // `untouched` is never attached, so its maximum stays 0 after a send without a sink.
    a->SetProgressSink(nullptr);
    ASSERT_TRUE(a->Send()) << a->GetText();
    EXPECT_EQ(untouched.ProgressForm()->BarMaximum(), 0);
}

TEST_F(SmtpSendTest, NoRecipientOrUnreadableAttachmentFailsBeforeConnecting)
{
    SmtpTestServer server("plain");
    auto a = Account(server, "", "");
    // " ; " holds no address; the next send's missing attachment must be named in the text, and
    // the server gets nothing either time.
    a->SetRecipient(" ; ");
    EXPECT_FALSE(a->Send());
    EXPECT_NE(a->GetText(), "");
    a->SetRecipient("x@example.org");
    a->SetAttachment(files_ / "missing.pdf");
    EXPECT_FALSE(a->Send());
    EXPECT_NE(a->GetText().find("missing.pdf"), std::string::npos);
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpSendTest, EachFailureNamesItsCauseInTheUsersWords)
{
    // Replies are waited for 2 seconds.
    TSmtpClient::SetTestOverrides(certs_->caFile, 0, 2);
    const std::string server = "The mail server 127.0.0.1 (port ";
    // Large enough that the connection ends while it is still going out.
    const std::string big = files_.Write("big portfolio.pdf", std::string(4 << 20, 'b'));
    struct Case {
        const char* what;
        const char* mode;
        std::vector<std::string> serverArgs;
        int security;
        std::string recipients; // empty: the account's
        std::string attachment; // empty: the account's
        std::string text;       // after "The mail server 127.0.0.1 (port N)"; "!" before a whole text
    } cases[] = {
        {"the connection dropped during the message", "drop-in-data", {}, 0, "", big,
         ") closed the connection while the message was being sent, so it was not delivered. Try again later."},
        // The greeting came: the port and the connection type are right.
        {"a server that stops answering after the greeting", "mute-after-ehlo", {}, 0, "", "",
         ") stopped answering: nothing came within 2 seconds, so nothing was sent. Try again later."},
        {"a recipient refused", "plain", {"--refuse", "curator@example.net=550 5.1.1 No such user here"}, 0, "", "",
         ") refused the recipient curator@example.net (550 5.1.1 No such user here), so the message was sent to "
         "nobody. Check the address, or send without it."},
        // A full mailbox is no message too large.
        {"a recipient's mailbox full", "plain", {"--refuse", "curator@example.net=552 5.2.2 Mailbox full"}, 0, "", "",
         ") refused the recipient curator@example.net (552 5.2.2 Mailbox full), so the message was sent to nobody. "
         "Check the address, or send without it."},
        {"a recipient greylisted", "plain",
         {"--refuse", "gallery@example.com=451 4.7.1 Greylisted, please try again later"}, 0, "", "",
         ") turned the recipient gallery@example.com away for now (451 4.7.1 Greylisted, please try again later), "
         "so the message was sent to nobody. The refusal is temporary: send it again in a few minutes."},
        {"a secured account on a server without STARTTLS", "plain", {}, 1, "", "",
         ") offers no secure connection (STARTTLS), which the account's secure connection type asks for, so "
         "nothing was sent. Check the server name and port in the account's settings (mail providers name the port "
         "for secure connections, often 587)."},
        {"two entries run together", "plain", {}, 0, "Zoe <zoe@example.net>Zo <zoe@exa", "",
         "!The recipient \"Zoe <zoe@example.net>Zo <zoe@exa\" is not a valid e-mail address, so nothing was sent. "
         "Separate several addresses with commas or semicolons."},
        {"addresses separated by blanks", "plain", {}, 0, "ok@example.org; zoe@example.net max@example.net", "",
         "!The recipient \"zoe@example.net max@example.net\" is not a valid e-mail address, so nothing was sent. "
         "Separate several addresses with commas or semicolons."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpTestServer peer(c.mode, certs_, c.serverArgs);
        // Credentials go only to the secured row; the others send without login.
        auto a = Account(peer, c.security ? peer.User() : "", c.security ? peer.Password() : "", c.security);
        if (!c.recipients.empty())
            a->SetRecipient(c.recipients);
        if (!c.attachment.empty())
            a->SetAttachment(c.attachment);
        EXPECT_FALSE(a->Send());
        EXPECT_EQ(a->GetText(),
                  c.text[0] == '!' ? c.text.substr(1) : server + std::to_string(peer.Port()) + c.text);
        EXPECT_TRUE(peer.Messages().empty());
    }
}

TEST_F(SmtpSendTest, AMessageTheServerNeverConfirmsMayHaveBeenDelivered)
{
    // Replies are waited for 5 seconds; the clean-up must not wait again
    // for the answer to QUIT, which would make it 10.
    TSmtpClient::SetTestOverrides(certs_->caFile, 0, 5);
    SmtpTestServer peer("mute-after-data");
    auto a = Account(peer, "", "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(a->Send());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(5));
    // The floor is the 5 s reply wait; a second wait for the answer to QUIT would take it to 10 s.
    EXPECT_LT(took, std::chrono::seconds(9));
    // handed.msg shows the server received the whole message before going silent.
    EXPECT_TRUE(std::filesystem::exists(peer.OutputFolder() + "/handed.msg"));
    EXPECT_EQ(a->GetText(), "The whole message went to the mail server 127.0.0.1 (port " +
                                std::to_string(peer.Port()) +
                                "), but the server did not confirm it within 5 seconds: it may or may not have been "
                                "delivered. Ask a recipient whether it arrived before you send it again.");
}

// What sits in this computer's buffers has not reached the server: a server
// that reads slowly gets the message as fast as it takes it, and its answer
// is waited for while it reads the rest; one that stops taking it is named.
TEST_F(SmtpSendTest, AServerThatReadsSlowlyIsWaitedForAndOneThatStopsTakingIsNamed)
{
    // Replies are waited for 2 seconds; each server needs far longer for
    // the message, which the buffers between the two hold whole.
    TSmtpClient::SetTestOverrides(certs_->caFile, 0, 2);
    // Seed 11 gives 400 KiB of reproducible random bytes.
    std::mt19937 rng(11);
    std::string bytes(400 * 1024, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(rng());
    const std::string attachment = files_.Write("slow portfolio.pdf", bytes);
    {
        SCOPED_TRACE("96 kB a second");
        // 98304 bytes a second is 96 KiB, so the encoded message takes more than four seconds to
        // be read, longer than the 2 s reply wait.
        SmtpTestServer peer("slow-taker", certs_, {"--read-rate", "98304"});
        auto a = Account(peer, "", "");
        a->SetAttachment(attachment);
        IdleJob job;
        a->SetProgressSink(&job);
        std::atomic<bool> done{false};
        bool sent = false;
        std::thread sender([&] {
            sent = a->Send();
            done = true;
        });
        // The bar, as the user sees it, while it shows a share of the message.
        std::chrono::steady_clock::time_point firstShare, lastShare;
        while (!done) {
            TThread::CheckSynchronize();
            const TForm15& window = *job.ProgressForm();
            // Counts only moments when the bar shows a share, neither busy nor at 0 nor full; a
            // zero time point marks firstShare as not yet set.
            if (!window.BarBusy() && window.BarPosition() > 0 && window.BarPosition() < window.BarMaximum()) {
                lastShare = std::chrono::steady_clock::now();
                if (firstShare.time_since_epoch().count() == 0)
                    firstShare = lastShare;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sender.join();
        a->SetProgressSink(nullptr);
        EXPECT_TRUE(sent) << a->GetText();
        ASSERT_TRUE(std::filesystem::exists(peer.OutputFolder() + "/handed.msg"));
        // handed.msg is larger than the attachment because the message carries it encoded, with
        // headers.
        EXPECT_GT(std::filesystem::file_size(peer.OutputFolder() + "/handed.msg"), bytes.size());
        // The bar moved with what the server took, not at once to the end.
        EXPECT_GE(lastShare - firstShare, std::chrono::seconds(1));
    }
    {
        SCOPED_TRACE("stopping after 50 kB");
        SmtpTestServer peer("stops-taking", certs_, {"--take-bytes", "50000"});
        auto a = Account(peer, "", "");
        a->SetAttachment(attachment);
        EXPECT_FALSE(a->Send());
        // Dots and parentheses are escaped; the capture is the percentage taken before the server
        // stopped.
        const std::regex expected("The mail server 127\\.0\\.0\\.1 \\(port " + std::to_string(peer.Port()) +
                                  "\\) stopped taking the message when it had ([0-9]+) % of it: nothing more went to it "
                                  "within 2 seconds, so the message was not delivered\\. Try again later\\.");
        const std::string text = a->GetText();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, expected)) << text;
        EXPECT_LT(std::stoi(match[1]), 100);
    }
}

TEST_F(SmtpSendTest, ASendTheServerAcceptedDoesNotWaitLongForTheAnswerToQuit)
{
    // Replies are waited for 20 seconds; the answer to QUIT, once the server
    // has the message, far less.
    TSmtpClient::SetTestOverrides(certs_->caFile, 0, 20);
    // The server takes the message but never answers QUIT; 12 s stays well under the 20 s reply
    // wait.
    SmtpTestServer peer("mute-after-message");
    auto a = Account(peer, "", "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(a->Send()) << a->GetText();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    EXPECT_TRUE(std::filesystem::exists(peer.OutputFolder() + "/handed.msg"));
}

TEST_F(SmtpSendTest, AServerThatTakesTheMessageByTricklesIsGivenUpAtTheDeadline)
{
    // Replies within 2 seconds and the message at 8 MiB a second: 1 s to
    // connect, 6 s for the replies and 2 s for the 17 MB, 9 s in all. The
    // server takes 128 kB a second, steadily enough for the stall rule.
    TSmtpClient::SetTestOverrides(certs_->caFile, 1000, 2, 8 << 20);
    SmtpTestServer peer("slow-reader");
    auto a = Account(peer, "", "");
    // Far more than the sockets between the two hold.
    a->SetAttachment(files_.Write("big portfolio.pdf", std::string(12 << 20, 'b')));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(a->Send());
    const auto took = std::chrono::steady_clock::now() - start;
    // At least 8.5 s, so the send ran close to its 9 s deadline rather than stopping earlier.
    EXPECT_GE(took, std::chrono::milliseconds(8500));
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(a->GetText(), "The mail server 127.0.0.1 (port " + std::to_string(peer.Port()) +
                                ") took the message too slowly: it was not sent within 9 seconds, so the send was "
                                "given up and the message not delivered. Try again later.");
}

TEST_F(SmtpSendTest, CancelEndsASendAtOnce)
{
    // Far-away limits: only the Cancel can end the waits soon.
    TrustTestCa(true, 60000);
    // "silent" waits for the greeting; "mute-after-data" waits for the confirmation after the
    // whole message.
    for (const char* mode : {"silent", "mute-after-data"}) {
        SCOPED_TRACE(mode);
        SmtpTestServer peer(mode);
        auto a = Account(peer, "", "");
        IdleJob job;
        a->SetProgressSink(&job);
        std::atomic<bool> done{false};
        std::thread sender([&] {
            a->Send();
            done = true;
        });
        // The synchronised calls run here, as on the program's main thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto waiting = [&] {
            return std::string(mode) == "silent" ? ConnectedTo(peer.Port())
                                                 : std::filesystem::exists(peer.OutputFolder() + "/handed.msg");
        };
        // Waits, at most 60 s, until the mode's waiting point is reached and Button2 is shown;
        // CheckSynchronize lets the form's updates run meanwhile.
        while (!(waiting() && !job.ProgressForm()->Button2->isHidden()) && std::chrono::steady_clock::now() < deadline) {
            TThread::CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(job.ProgressForm()->Button2->isEnabled());
        job.ProgressForm()->Button2->click();
        const auto clicked = std::chrono::steady_clock::now();
        // CheckSynchronize keeps running so the sender thread's synchronised calls can finish
        // after the click.
        while (!done) {
            TThread::CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto ended = std::chrono::steady_clock::now();
        sender.join();
        a->SetProgressSink(nullptr);
        // Far under the limits, which alone would end the waits; a few
        // seconds leave room for a loaded machine.
        EXPECT_LT(ended - clicked, std::chrono::seconds(5));
        // Cancelled before any data, nothing went out; cancelled after the whole message, delivery
        // is unknown, and the text says so.
        if (std::string(mode) == "silent")
            EXPECT_EQ(a->GetText(), "Cancelled: nothing was sent.");
        else
            EXPECT_EQ(a->GetText(), "The whole message went to the mail server 127.0.0.1 (port " +
                                        std::to_string(peer.Port()) +
                                        "), but the server did not confirm it: it may or may not have been "
                                        "delivered. Ask a recipient whether it arrived before you send it again.");
    }
}
