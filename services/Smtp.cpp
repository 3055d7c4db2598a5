/*
 * Sends the prepared message straight to an SMTP server and tests that server's login. Load and
 * Save add the server name, port, timeout and security type to the values Emailer keeps, handing
 * the registry store on only for types other than generic "SMTP". PrepareClient copies those
 * settings and the credentials into a TSmtpClient for both Send and TestConnection, and
 * FailureText turns an ESmtpError into a message that names the server and says what to check.
 * Send reports progress and cancellation through the progress sink when one is set, and its
 * outcome through SetText.
 */
#include "services/Smtp.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "output/ProgressThread.h"
#include "platform/registry/RegistryIniFile.h"
#include "platform/smtp/MimeMessage.h"
#include "platform/smtp/SmtpClient.h"

const char* const SMTP::PlaceholderServer = "mail.unconfigured.invalid";

namespace {

// A refused login (or a server that never offers one), for Send and Test alike.
const char kLoginFailed[] =
    "Authentication failed, please check your username, password and the secure connection type.";

// Bytes in megabytes with one decimal, as mail providers state their
// limits; below one megabyte in kilobytes.
std::string Megabytes(uint64_t bytes)
{
    // Below 1 MiB the kilobytes round up, so 1500 bytes give "2 kB"; from 1 MiB on, one decimal of
    // MiB, so 3145728 bytes give "3.0 MB".
    char text[32];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%llu kB", static_cast<unsigned long long>((bytes + 1023) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// " within 2 seconds", " within 5 minutes"; empty for 0.
std::string Within(int seconds)
{
    if (seconds <= 0)
        return {};
    // From two minutes on, whole minutes rounded down: 150 gives " within 2 minutes", while 119
    // gives " within 119 seconds".
    if (seconds >= 120)
        return " within " + std::to_string(seconds / 60) + " minutes";
    return " within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

} // namespace

SMTP::SMTP()
{
    typeName_ = "SMTP";
    usesComposeForm_ = true;
}

void SMTP::SetUserName(const std::string& name)
{
    Emailer::SetUserName(name);
    // Only a server name not yet set is derived, from the from address's domain; with no at-sign
    // there the result is "mail.".
    if (serverName_.empty())
        serverName_ = "mail." + GetDomain();
}

std::unique_ptr<TRegistryIniFile> SMTP::Load(const std::string& section)
{
    auto store = Emailer::Load(section);
    // Stored values override a preset's; a value missing from the section
    // keeps what the account was made with (a preset's server, port and
    // security, or the generic defaults). A generic account without a server
    // gets the placeholder.
    const bool generic = GetTypeName() == "SMTP";
    serverName_ = store->ReadString(section, "ServerName", generic ? PlaceholderServer : serverName_);
    serverPort_ = store->ReadInteger(section, "ServerPort", serverPort_);
    timeout_ = store->ReadInteger(section, "Timeout", timeout_);
    securityType_ = store->ReadInteger(section, "SecurityType", securityType_);
    // Generic SMTP is the most derived class and drops the store; any other type hands it to its
    // own override.
    if (generic)
        return nullptr;
    return store;
}

std::unique_ptr<TRegistryIniFile> SMTP::Save()
{
    // The same derivation as SetUserName, for an account whose server was never set before saving.
    if (serverName_.empty())
        serverName_ = "mail." + GetDomain();
    auto store = Emailer::Save();
    // Null means Emailer wrote nothing because the account has no section, so the server values
    // are skipped too.
    if (!store)
        return nullptr;
    const std::string section = Section();
    store->WriteString(section, "ServerName", serverName_);
    store->WriteInteger(section, "ServerPort", serverPort_);
    store->WriteInteger(section, "Timeout", timeout_);
    store->WriteInteger(section, "SecurityType", securityType_);
    if (GetTypeName() == "SMTP")
        return nullptr;
    return store;
}

void SMTP::PrepareClient(TSmtpClient& client) const
{
    client.Host = serverName_;
    client.Port = serverPort_;
    client.TimeoutMs = timeout_;
    // Credentials go to the client only when both user name and password are set; otherwise it
    // connects without logging in.
    const bool login = !GetUserName().empty() && !GetPassword().empty();
    if (login) {
        client.UserName = GetUserName();
        client.Password = GetPassword();
    }
    // Every non-zero type upgrades (TLS 1.2 or later; the old protocol
    // methods are gone). Without a secured type, credentials still go over
    // TLS wherever the server offers it.
    if (securityType_ != 0)
        client.Security = SmtpSecurity::StartTlsRequired;
    else
        client.Security = login ? SmtpSecurity::StartTlsWhenOffered : SmtpSecurity::None;
}

std::string SMTP::FailureText(const ESmtpError& error, uint64_t messageBytes) const
{
    const std::string server = "The mail server " + serverName_ + " (port " + std::to_string(serverPort_) + ")";
    const std::string within = Within(error.Seconds());
    switch (error.Cause()) {
    case SmtpCause::HostNotFound:
        return "The mail server \"" + serverName_ +
               "\" could not be found. Check the server name in the account's settings and that this computer is "
               "online.";
    case SmtpCause::Refused:
        return server + " refused the connection: nothing takes mail on that port. Check the server name and port "
                        "in the account's settings.";
    case SmtpCause::NotReached:
        return server + " could not be reached" + within +
               ". Check the server name and port in the account's settings and that this computer is online.";
    case SmtpCause::NoAnswer:
        // Past the greeting the port and the connection type are right.
        if (error.Phase() != SmtpPhase::Connect)
            return server + " stopped answering: nothing came" + within +
                   ", so nothing was sent. Try again later.";
        return server + " accepted the connection but did not answer" + within +
               ". Check the port and the secure connection type in the account's settings (the server may expect "
               "another kind of connection on that port), or try again later.";
    case SmtpCause::Untrusted:
        return server + " showed a certificate that this computer does not trust, so nothing was sent. Check the "
                        "server name in the account's settings; a server with a certificate of its own needs it "
                        "added to the system's trusted certificates.";
    case SmtpCause::WrongName:
        return server + " showed a certificate made out for another server name, so nothing was sent. Check the "
                        "server name in the account's settings: it must be the name the mail provider gives for "
                        "its server.";
    case SmtpCause::TooLarge:
        return "The message" + (messageBytes > 0 ? " (" + Megabytes(messageBytes) + ")" : std::string()) +
               " is larger than the mail server " + serverName_ + " (port " + std::to_string(serverPort_) +
               ") accepts" +
               (error.SizeLimit() > 0 ? " (at most " + Megabytes(error.SizeLimit()) + ")" : std::string()) +
               ", so nothing was sent. Send a portfolio with fewer or smaller artworks, or use an account whose "
               "server takes larger messages.";
    case SmtpCause::RecipientRefused: {
        const std::string reply = error.Reply().empty() ? std::string() : " (" + error.Reply() + ")";
        // A reply code starting with 4 is a temporary SMTP refusal, so the text asks for a retry
        // rather than a check of the address.
        if (!error.Reply().empty() && error.Reply()[0] == '4')
            return server + " turned the recipient " + error.Recipient() + " away for now" + reply +
                   ", so the message was sent to nobody. The refusal is temporary: send it again in a few "
                   "minutes.";
        return server + " refused the recipient " + error.Recipient() + reply +
               ", so the message was sent to nobody. Check the address, or send without it.";
    }
    case SmtpCause::NoStartTls:
        return server + " offers no secure connection (STARTTLS), which the account's secure connection type asks "
                        "for, so nothing was sent. Check the server name and port in the account's settings (mail "
                        "providers name the port for secure connections, often 587).";
    case SmtpCause::Dropped:
        return server + " closed the connection while the message was being sent, so it was not delivered. Try "
                        "again later.";
    case SmtpCause::StoppedTaking: {
        // The zero-size guard avoids dividing by zero; 30 of 120 bytes taken gives 25.
        const uint64_t percent = error.Size() > 0 ? error.Taken() * 100 / error.Size() : 0;
        return server + " stopped taking the message when it had " + std::to_string(percent) +
               " % of it: nothing more went to it" + within + ", so the message was not delivered. Try again later.";
    }
    case SmtpCause::Unconfirmed:
        return "The whole message went to the mail server " + serverName_ + " (port " +
               std::to_string(serverPort_) + "), but the server did not confirm it" + within +
               ": it may or may not have been delivered. Ask a recipient whether it arrived before you send it "
               "again.";
    case SmtpCause::Deadline:
        return server + " took the message too slowly: it was not sent" + within +
               ", so the send was given up and the message not delivered. Try again later.";
    case SmtpCause::Stopped:
        // The exception's own text, used in TestConnection and when a stop in Send does not count
        // as the user's cancel before sending.
        return error.what();
    case SmtpCause::Other:
        // Only an unclassified failure in the login phase becomes the login text; the rest fall
        // through to the server name and the raw text.
        if (error.Phase() == SmtpPhase::Login)
            return kLoginFailed;
        break;
    }
    return server + ": " + error.what();
}

bool SMTP::Send()
{
    // Resets what an earlier attempt left, so CancelledBeforeSending and GetText describe only
    // this one.
    messageSize_ = 0;
    cancelledBeforeSending_ = false;
    SetText("");
    uint64_t size = 0;
    try {
        TMimeMessage message;
        message.Subject = GetSubject();
        message.Body = GetBody();
        message.FromAddress = GetFromAddress();
        message.Recipients = GetRecipient();
        message.AttachmentPath = GetAttachment();
        message.Prepare();

        TSmtpClient client;
        PrepareClient(client);
        // The progress bar counts in ints: scale a message above 2 GiB down.
        size = message.Size();
        // The scale keeps every scaled count within int: a 5 GiB message gives 5368709120 /
        // 2147483647 + 1 = 3 and a bar of 1789569706; below INT_MAX the scale is 1.
        const uint64_t scale = size / INT_MAX + 1;
        messageSize_ = static_cast<int>(size / scale);
        // The bar moves only while the message goes out: connecting, and
        // waiting for the server to take what was handed out, show busy.
        TSmtpClient::ProgressFunc progress;
        ProgressThread* sink = progressSink_;
        if (sink) {
            sink->ShowBusy();
            sink->OfferCancel();
            progress = [sink, scale](uint64_t sent, uint64_t total) {
                // Once everything is handed out the bar shows busy again while the server
                // confirms.
                if (sent < total)
                    sink->SetProgress(static_cast<int>(sent / scale), static_cast<int>(total / scale));
                else
                    sink->ShowBusy();
            };
        }
        // With no sink only the end of all threads stops the transfer; with one, its termination
        // or the user's Cancel does.
        client.ShouldStop = [sink] {
            return sink ? sink->Terminated() || sink->Cancelled() : TThread::AllTerminated();
        };
        client.Send(message, progress);
        if (sink)
            sink->SetProgress(messageSize_, messageSize_);
        return true;
    } catch (const ESmtpError& e) {
        // A cancel counts only when the sink was cancelled but not terminated and the client
        // stopped for it; any other failure gets FailureText, with the message size once Prepare
        // has measured it and 0 before.
        const bool cancelled = progressSink_ && progressSink_->Cancelled() && !progressSink_->Terminated();
        cancelledBeforeSending_ = cancelled && e.Cause() == SmtpCause::Stopped;
        SetText(cancelledBeforeSending_ ? "Cancelled: nothing was sent." : FailureText(e, size));
    } catch (const std::exception& e) {
        SetText(e.what());
    }
    return false;
}

bool SMTP::TestConnection()
{
    try {
        TSmtpClient client;
        PrepareClient(client);
        // The test has no sink: it stops when all threads end or when the stop request, if set,
        // answers true.
        client.ShouldStop = [this] { return TThread::AllTerminated() || (stopRequest_ && stopRequest_()); };
        client.ConnectAndLogin();
        return true;
    } catch (const ESmtpError& e) {
        SetText(FailureText(e));
    } catch (const std::exception& e) {
        SetText(e.what());
    }
    return false;
}
