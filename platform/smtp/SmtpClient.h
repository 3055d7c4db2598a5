#pragma once
// SMTP submission over libcurl: connect, optional STARTTLS, login with AUTH
// LOGIN, and sending one TMimeMessage. Every failure raises ESmtpError with
// the library's text and the phase it happened in.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Exception.h"

class TMimeMessage;

enum class SmtpPhase { Connect, Tls, Login, Transfer };

// What went wrong, as far as the connection tells, for a message in the
// user's words.
enum class SmtpCause {
    Other,        // the library's text says
    HostNotFound, // the server's name does not resolve
    Refused,      // nothing takes connections on the port
    NotReached,   // no connection was made (within Seconds(), when not 0)
    NoAnswer,     // connected, but the server said nothing within Seconds()
    Untrusted,    // the server's certificate is not trusted
    WrongName,    // the server's certificate is trusted, but made out for another name
    Stopped,      // ShouldStop held
    TooLarge,     // the server refused the message for its size (552)
    RecipientRefused, // the server refused Recipient() with Reply(); nothing was sent
    NoStartTls,   // a secured connection was asked for and the server offers none
    Dropped,      // the connection ended while the message was going out
    StoppedTaking, // the server took no more of the message for Seconds(); Taken() of it went
    Unconfirmed,  // the server took the whole message and never confirmed it
    Deadline,     // the send took longer than Seconds() in all
};

class ESmtpError : public Exception {
public:
    ESmtpError(SmtpPhase phase, const std::string& message, SmtpCause cause = SmtpCause::Other, int seconds = 0,
               uint64_t sizeLimit = 0, const std::string& recipient = {}, const std::string& reply = {},
               uint64_t taken = 0, uint64_t size = 0)
        : Exception(message), phase_(phase), cause_(cause), seconds_(seconds), sizeLimit_(sizeLimit),
          recipient_(recipient), reply_(reply), taken_(taken), size_(size)
    {
    }
    SmtpPhase Phase() const { return phase_; }
    SmtpCause Cause() const { return cause_; }
    // The time limit that ran out, for NotReached, NoAnswer, StoppedTaking,
    // Unconfirmed and Deadline; 0 when none did.
    int Seconds() const { return seconds_; }
    // For TooLarge: the largest message in bytes the server announced it
    // takes (its SIZE extension); 0 when it announced none.
    uint64_t SizeLimit() const { return sizeLimit_; }
    // For RecipientRefused: the address, and the server's reply as it came
    // ("550 5.1.1 No such user").
    const std::string& Recipient() const { return recipient_; }
    const std::string& Reply() const { return reply_; }
    // For StoppedTaking: the bytes of the message the server took, of Size().
    uint64_t Taken() const { return taken_; }
    uint64_t Size() const { return size_; }

private:
    SmtpPhase phase_;
    SmtpCause cause_;
    int seconds_;
    uint64_t sizeLimit_;
    std::string recipient_;
    std::string reply_;
    uint64_t taken_;
    uint64_t size_;
};

enum class SmtpSecurity {
    None,               // plain connection throughout
    StartTlsWhenOffered,// upgrade when the server offers STARTTLS, else plain
    StartTlsRequired,   // fail unless the server upgrades
};

class TSmtpClient {
public:
    std::string Host;
    int Port = 25;
    // Both non-empty: log in with AUTH LOGIN, and fail when the server
    // never lets that happen (no AUTH offered). Otherwise no login.
    std::string UserName;
    std::string Password;
    SmtpSecurity Security = SmtpSecurity::None;
    // Time for connecting, greeting, TLS and login together; never less than
    // the floor (15 s), since slow greetings are common.
    int TimeoutMs = 1000;
    // Asked every tenth of a second while connected, from a thread of its
    // own as well; once it holds, the connection is dropped and ESmtpError
    // raised. A
    // send, including the wait for the server's last answer, also ends
    // once it has taken far longer than its size needs (Deadline). The
    // message goes out only as fast as the server takes it, and the wait for
    // its last answer allows for what it has yet to read at that pace.
    std::function<bool()> ShouldStop;

    // Called with (bytes the server has taken, message size): (0, size)
    // first, never falling, (size, size) once the whole message is out and
    // last.
    using ProgressFunc = std::function<void(uint64_t sent, uint64_t total)>;

    // Connects and logs in, sends nothing.
    void ConnectAndLogin();
    // Sends a prepared message from its FromAddress to its recipients.
    void Send(TMimeMessage& message, const ProgressFunc& progress = {});

    // For tests only: a CA file trusted in place of the system store, the
    // floor of the connect time limit, the inactivity limit of later replies
    // and writes, and the slowest upload rate the overall deadline allows
    // for. An empty CA file and zeros restore the defaults.
    static void SetTestOverrides(const std::string& caFile, int connectFloorMs, int inactivitySeconds,
                                 uint64_t slowestBytesPerSecond = 0);
};
