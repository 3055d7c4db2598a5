#include "platform/smtp/SmtpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <linux/sockios.h>
#include <mutex>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/inet/CurlCertificate.h"
#include "platform/smtp/MimeMessage.h"

namespace {

constexpr int kConnectFloorMs = 15000;
constexpr int kInactivitySeconds = 60;
// The slowest upload a send allows for in its overall deadline: a server
// that takes the message slower than this, or keeps trickling replies, is
// given up on rather than holding the user for hours.
constexpr uint64_t kSlowestBytesPerSecond = 16 * 1024;
// Once the server has done what was asked, its answer to QUIT is waited for
// this long at most.
constexpr std::chrono::milliseconds kQuitGrace{2000};
// The message goes out no further ahead of what the server has taken than
// this: bytes in this computer's buffers are not the server's yet.
constexpr int64_t kAheadBytes = 1 << 20;
// What a server's own buffers may hold of the message that it has yet to
// read when the end of the message reaches it.
constexpr double kServerBufferBytes = 512 * 1024;
constexpr std::chrono::milliseconds kTakingPoll{50};

struct Overrides {
    std::mutex lock;
    std::string caFile;
    int connectFloorMs = 0;
    int inactivitySeconds = 0;
    uint64_t slowestBytesPerSecond = 0;
};

Overrides& TestOverrides()
{
    static Overrides o;
    return o;
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string LocalHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    return name;
}

// What one transfer learns as it goes, shared with the callbacks.
struct Session {
    SmtpPhase phase = SmtpPhase::Connect;
    bool authSent = false;
    bool needLogin = false;
    bool refusedWithoutLogin = false;
    TMimeMessage* message = nullptr;
    const TSmtpClient::ProgressFunc* progress = nullptr;
    const std::function<bool()>* shouldStop = nullptr;
    CURL* handle = nullptr;
    // The limits of the send: replies and the server taking the message,
    // and the whole send.
    int inactivitySeconds = 0;
    std::chrono::steady_clock::time_point deadline;
    // When the first bytes of the message were asked for.
    std::chrono::steady_clock::time_point dataStarted;
    // The most the progress was told the server has.
    uint64_t reported = 0;
    // The server took nothing of the message for inactivitySeconds.
    bool stoppedTaking = false;
    // The deadline passed while the message went out.
    bool deadlinePassed = false;
    // The wait for the answer to the message's end, once it is set.
    int replySeconds = 0;
    // Bytes the server had not taken when last looked at after the end of
    // the message went out; -1: not known.
    int64_t unsentAfterEnd = -1;
    // Set by the stop watch as well as by the transfer's callbacks.
    std::atomic<bool> stopped{false};
    // The connection's sockets while they are open, so that a wait on them
    // can be ended from another thread.
    std::mutex socketLock;
    std::vector<curl_socket_t> sockets;
    uint64_t sent = 0;
    bool started = false;
    std::exception_ptr readError;
    // The last envelope command sent: a 552 to RCPT is a full mailbox, to
    // MAIL or to the message a message too large.
    bool recipientPending = false;
    // The address of the last RCPT and the server's reply to it.
    std::string recipient;
    std::string recipientReply;
    bool recipientReplied = false;
    // The whole message went out: what fails from here on may have been
    // delivered all the same.
    bool handedOver = false;
    // The largest message the server announced in its EHLO reply; 0: none.
    uint64_t sizeLimit = 0;

    // Ends every read and write on the connection at once.
    void Interrupt()
    {
        std::lock_guard<std::mutex> guard(socketLock);
        for (const curl_socket_t socket : sockets)
            ::shutdown(socket, SHUT_RDWR);
    }

    void Reach(SmtpPhase p)
    {
        if (static_cast<int>(p) > static_cast<int>(phase))
            phase = p;
    }

    // Bytes written to the connection that the server's end has not yet
    // acknowledged; -1 when that cannot be known.
    int64_t Unacknowledged()
    {
        std::lock_guard<std::mutex> guard(socketLock);
        int queued = 0;
        if (sockets.empty() || ::ioctl(sockets.back(), SIOCOUTQ, &queued) != 0)
            return -1;
        return queued;
    }

    // Tells the progress what the server has, never less than before.
    void ReportTaken(uint64_t taken)
    {
        taken = std::min<uint64_t>(taken, message->Size());
        if (taken <= reported)
            return;
        reported = taken;
        if (*progress)
            (*progress)(taken, message->Size());
    }

    // Waits until no more than `allowed` of what went out is still on its
    // way to the server. False when the send is to end: stopped, the
    // deadline passed, or the server took nothing for the reply limit.
    bool AwaitServer(int64_t allowed)
    {
        int64_t queued = Unacknowledged();
        auto moved = std::chrono::steady_clock::now();
        while (queued > allowed) {
            if (stopped || (*shouldStop && (*shouldStop)())) {
                stopped = true;
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                deadlinePassed = true;
                return false;
            }
            if (now - moved >= std::chrono::seconds(inactivitySeconds)) {
                stoppedTaking = true;
                return false;
            }
            std::this_thread::sleep_for(kTakingPoll);
            const int64_t latest = Unacknowledged();
            if (latest < 0)
                return true;
            if (latest < queued)
                moved = std::chrono::steady_clock::now();
            queued = latest;
            ReportTaken(sent - static_cast<uint64_t>(std::min<int64_t>(queued, sent)));
        }
        if (queued >= 0)
            ReportTaken(sent - static_cast<uint64_t>(std::min<int64_t>(queued, sent)));
        return true;
    }

    // The server answers the end of the message once it has read all of
    // it: the last piece, and what its own buffers may still hold, at the
    // pace it took the rest. The wait grows by that, within the deadline.
    void AllowForTheLastReply(size_t lastPiece)
    {
        replySeconds = inactivitySeconds;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - dataStarted).count();
        const double before = static_cast<double>(sent - lastPiece);
        if (seconds <= 0 || before <= 0)
            return;
        const double rate = before / seconds;
        // Its buffers hold no more than went before the last piece.
        const double unread = static_cast<double>(lastPiece) + std::min(kServerBufferBytes, before);
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        const double more = std::min(unread / rate, std::max(left, 0.0));
        // A server that keeps up needs no more than the reply limit.
        replySeconds = inactivitySeconds + static_cast<int>(std::floor(more));
        curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(replySeconds));
    }
};

bool StartsWithWord(std::string_view line, std::string_view word)
{
    return line.size() >= word.size() &&
           std::equal(word.begin(), word.end(), line.begin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

// "250-SIZE 10485760" or "250 SIZE 10485760" of an EHLO reply: the limit;
// 0 for any other line, and for "SIZE" without a number (no fixed limit).
uint64_t AnnouncedSizeLimit(std::string_view line)
{
    if (line.size() < 4 || !StartsWithWord(line, "250") || (line[3] != '-' && line[3] != ' '))
        return 0;
    line.remove_prefix(4);
    if (!StartsWithWord(line, "SIZE "))
        return 0;
    line.remove_prefix(5);
    uint64_t limit = 0;
    for (const char c : line) {
        if (c < '0' || c > '9')
            break;
        if (limit > (UINT64_MAX - 9) / 10)
            return 0;
        limit = limit * 10 + static_cast<uint64_t>(c - '0');
    }
    return limit;
}

// Follows the commands we send to know the phase, and the server's replies
// for the size it takes. The lines themselves are never kept: AUTH lines
// carry the credentials.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* s = static_cast<Session*>(user);
    const std::string_view line(data, size);
    if (type == CURLINFO_HEADER_IN) {
        if (const uint64_t limit = AnnouncedSizeLimit(line))
            s->sizeLimit = limit;
        if (s->recipientPending && !s->recipientReplied) {
            std::string_view text = line;
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.remove_suffix(1);
            // A reply of several lines: "550-first" ... "550 last".
            if (!s->recipientReply.empty() && text.size() > 4)
                s->recipientReply += " " + std::string(text.substr(4));
            else
                s->recipientReply = text;
            s->recipientReplied = text.size() <= 3 || text[3] != '-';
        }
        return 0;
    }
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    if (StartsWithWord(line, "STARTTLS"))
        s->Reach(SmtpPhase::Tls);
    else if (StartsWithWord(line, "AUTH ")) {
        s->authSent = true;
        s->Reach(SmtpPhase::Login);
    } else if (StartsWithWord(line, "MAIL FROM"))
        s->Reach(SmtpPhase::Transfer);
    else if (StartsWithWord(line, "RCPT TO")) {
        s->recipientPending = true;
        const size_t open = line.find('<');
        const size_t close = line.find('>', open);
        s->recipient = open == std::string_view::npos || close == std::string_view::npos
                           ? std::string()
                           : std::string(line.substr(open + 1, close - open - 1));
        s->recipientReply.clear();
        s->recipientReplied = false;
    }
    else if (StartsWithWord(line, "DATA"))
        s->recipientPending = false;
    return 0;
}

// Runs after the connection is set up (greeting, TLS, login) and before
// MAIL FROM: a server that offered no AUTH has let us through without a
// login, and the message must not go out unauthenticated.
int OnPreRequest(void* user, char*, char*, int, int)
{
    auto* s = static_cast<Session*>(user);
    if (s->needLogin && !s->authSent) {
        s->refusedWithoutLogin = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Session*>(user);
    try {
        const uint64_t total = s->message->Size();
        if (!s->started) {
            s->started = true;
            s->dataStarted = std::chrono::steady_clock::now();
            if (*s->progress)
                (*s->progress)(0, total);
        }
        // Out no faster than the server takes it, and the end only once the
        // server has all before it: the wait for its answer then stands
        // for the server alone.
        const bool last = total - s->sent <= size * count;
        if (!s->AwaitServer(last ? 0 : kAheadBytes))
            return CURL_READFUNC_ABORT;
        const size_t n = s->message->Read(buffer, size * count);
        s->sent += n;
        // The library asks no further once it has the announced size.
        if (n == 0 || s->sent >= total) {
            s->handedOver = true;
            s->AllowForTheLastReply(n);
            s->ReportTaken(total);
        }
        return n;
    } catch (...) {
        s->readError = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int OnSocketOpened(void* user, curl_socket_t socket, curlsocktype purpose)
{
    auto* s = static_cast<Session*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        std::lock_guard<std::mutex> guard(s->socketLock);
        s->sockets.push_back(socket);
    }
    return CURL_SOCKOPT_OK;
}

int OnSocketClose(void* user, curl_socket_t socket)
{
    auto* s = static_cast<Session*>(user);
    {
        // Before the number can be given to another file.
        std::lock_guard<std::mutex> guard(s->socketLock);
        std::erase(s->sockets, socket);
    }
    return ::close(socket);
}

// The library looks at the stop request only between its waits, which last
// up to a second: this watch ends a wait as soon as the stop is asked for,
// or once the limit (when given) has passed.
class StopWatch {
public:
    explicit StopWatch(Session& s, std::chrono::milliseconds limit = {})
        : limit_(limit), thread_([this, &s] { Watch(s); })
    {
    }
    ~StopWatch()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

private:
    void Watch(Session& s)
    {
        const auto end = std::chrono::steady_clock::now() + limit_;
        std::unique_lock<std::mutex> guard(lock_);
        while (!wake_.wait_for(guard, std::chrono::milliseconds(100), [this] { return done_; })) {
            if (*s.shouldStop && (*s.shouldStop)()) {
                s.stopped = true;
                s.Interrupt();
                return;
            }
            if (limit_.count() > 0 && std::chrono::steady_clock::now() >= end) {
                s.Interrupt();
                return;
            }
        }
    }

    const std::chrono::milliseconds limit_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Also called while a silent server keeps us waiting.
int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* s = static_cast<Session*>(user);
    if (*s->shouldStop && (*s->shouldStop)()) {
        s->stopped = true;
        return 1;
    }
    // Whether the server has taken the whole message, for what is said
    // when its answer does not come.
    if (s->handedOver)
        if (const int64_t queued = s->Unacknowledged(); queued >= 0)
            s->unsentAfterEnd = queued;
    return 0;
}

SmtpPhase PhaseOf(CURLcode code, const Session& s)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return SmtpPhase::Connect;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return SmtpPhase::Tls;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return SmtpPhase::Login;
    default:
        return s.phase;
    }
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

void TSmtpClient::SetTestOverrides(const std::string& caFile, int connectFloorMs, int inactivitySeconds,
                                   uint64_t slowestBytesPerSecond)
{
    auto& o = TestOverrides();
    std::lock_guard<std::mutex> guard(o.lock);
    o.caFile = caFile;
    o.connectFloorMs = connectFloorMs;
    o.inactivitySeconds = inactivitySeconds;
    o.slowestBytesPerSecond = slowestBytesPerSecond;
}

namespace {

void Run(const TSmtpClient& c, TMimeMessage* message, const TSmtpClient::ProgressFunc& progress)
{
    GlobalInit();
    std::string caFile;
    int floorMs = kConnectFloorMs, inactivity = kInactivitySeconds;
    uint64_t slowestRate = kSlowestBytesPerSecond;
    {
        auto& o = TestOverrides();
        std::lock_guard<std::mutex> guard(o.lock);
        caFile = o.caFile;
        if (o.connectFloorMs > 0)
            floorMs = o.connectFloorMs;
        if (o.inactivitySeconds > 0)
            inactivity = o.inactivitySeconds;
        if (o.slowestBytesPerSecond > 0)
            slowestRate = o.slowestBytesPerSecond;
    }

    // Reserved for documentation and tests: it never resolves, so do not ask.
    std::string host = c.Host;
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    while (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    if (host.empty() || lower == "invalid" || (lower.size() > 8 && lower.ends_with(".invalid")))
        throw ESmtpError(SmtpPhase::Connect, "Could not resolve host: " + host);

    const bool login = !c.UserName.empty() && !c.Password.empty();
    // Outlives the handle: its clean-up may still call back.
    Session s;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        throw ESmtpError(SmtpPhase::Connect, "Out of memory.");
    CURL* h = curl.get();
    s.needLogin = login;
    s.message = message;
    s.progress = &progress;
    s.shouldStop = &c.ShouldStop;
    s.handle = h;
    s.inactivitySeconds = inactivity;

    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    const std::string url = "smtp://" + host + ":" + std::to_string(c.Port) + "/" + LocalHostName();
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    const int connectMs = std::max(c.TimeoutMs, floorMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(inactivity));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(inactivity));
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &s);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &s);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &s);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, OnSocketClose);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &s);

    switch (c.Security) {
    case SmtpSecurity::None:
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        break;
    case SmtpSecurity::StartTlsWhenOffered:
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        break;
    case SmtpSecurity::StartTlsRequired:
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        break;
    }
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    if (login) {
        curl_easy_setopt(h, CURLOPT_USERNAME, c.UserName.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, c.Password.c_str());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    int deadlineSeconds = 0;
    std::unique_ptr<curl_slist, CurlFree> recipients;
    std::string from;
    if (message) {
        from = "<" + message->FromAddress + ">";
        curl_slist* list = nullptr;
        for (const auto& r : message->RecipientAddresses()) {
            curl_slist* next = curl_slist_append(list, ("<" + r + ">").c_str());
            if (!next) {
                curl_slist_free_all(list);
                throw ESmtpError(SmtpPhase::Transfer, "Out of memory.");
            }
            list = next;
        }
        recipients.reset(list);
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message->Size()));
        // Connecting, the envelope's replies and the last answer, with the
        // message at the slowest rate allowed.
        deadlineSeconds = (connectMs + 999) / 1000 + 3 * inactivity +
                          static_cast<int>(std::min<uint64_t>(message->Size() / slowestRate, INT_MAX / 2));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(deadlineSeconds) * 1000);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &s);
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, OnPreRequest);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &s);
        message->Rewind();
    } else {
        curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    }

    const auto started = std::chrono::steady_clock::now();
    s.deadline = started + std::chrono::seconds(deadlineSeconds > 0 ? deadlineSeconds : INT_MAX / 2);
    CURLcode code = CURLE_OK;
    {
        const StopWatch watch(s);
        code = curl_easy_perform(h);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    // The handle's clean-up says QUIT and waits for its answer a whole reply
    // limit more, on a server that has just failed to answer.
    if (code != CURLE_OK)
        s.Interrupt();
    if (s.readError) {
        try {
            std::rethrow_exception(s.readError);
        } catch (const std::exception& e) {
            throw ESmtpError(SmtpPhase::Transfer, e.what());
        }
    }
    const bool pastDeadline = s.deadlinePassed || (code == CURLE_OPERATION_TIMEDOUT && deadlineSeconds > 0 &&
                                                   took >= std::chrono::seconds(deadlineSeconds) -
                                                               std::chrono::milliseconds(500));
    // The end of the message went out, but the server had not taken it all
    // when the wait for its answer ran out.
    const bool unfinished =
        code == CURLE_OPERATION_TIMEDOUT && !s.stopped && s.handedOver && s.unsentAfterEnd > 0;
    if (s.deadlinePassed || (unfinished && pastDeadline))
        throw ESmtpError(SmtpPhase::Transfer, "The send took longer than its deadline.", SmtpCause::Deadline,
                         deadlineSeconds);
    // Short of its end, the server has nothing it could deliver.
    if (s.stoppedTaking || unfinished) {
        const uint64_t size = message ? message->Size() : 0;
        const uint64_t taken = s.stoppedTaking ? s.reported
                                               : size - std::min(size, static_cast<uint64_t>(s.unsentAfterEnd));
        throw ESmtpError(SmtpPhase::Transfer, "The server stopped taking the message.", SmtpCause::StoppedTaking,
                         s.stoppedTaking ? inactivity : s.replySeconds, 0, {}, {}, taken, size);
    }
    if (s.stopped && s.handedOver)
        throw ESmtpError(s.phase, "Stopped while the server had yet to confirm the message.", SmtpCause::Unconfirmed);
    if (s.stopped)
        throw ESmtpError(s.phase, "Stopped before the message was sent.", SmtpCause::Stopped);
    if (s.refusedWithoutLogin || (code == CURLE_OK && login && !s.authSent))
        throw ESmtpError(SmtpPhase::Login, "The server offered no login; nothing was sent.");
    if (code != CURLE_OK) {
        const SmtpPhase phase = PhaseOf(code, s);
        curl_off_t connectedAfter = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectedAfter);
        long osError = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
        long reply = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
        SmtpCause cause = SmtpCause::Other;
        int seconds = 0;
        // "Exceeded storage allocation" to the sender or to the message: the
        // message is larger than the server takes (RFC 1870). To a recipient
        // it is a full mailbox.
        if (reply == 552 && phase == SmtpPhase::Transfer && !s.recipientPending)
            cause = SmtpCause::TooLarge;
        else if (s.recipientPending && reply >= 400)
            cause = SmtpCause::RecipientRefused;
        // No refusal came for the message: what ended the wait for its
        // answer leaves open whether the server keeps it.
        else if (s.handedOver && reply < 400)
            cause = SmtpCause::Unconfirmed;
        else if (s.started && (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING))
            cause = SmtpCause::Dropped;
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            cause = SmtpCause::HostNotFound;
            break;
        case CURLE_COULDNT_CONNECT:
            cause = osError == ECONNREFUSED ? SmtpCause::Refused : SmtpCause::NotReached;
            break;
        case CURLE_OPERATION_TIMEDOUT: {
            const bool deadline =
                deadlineSeconds > 0 && took >= std::chrono::seconds(deadlineSeconds) - std::chrono::milliseconds(500);
            // The connect limit covers the greeting, TLS and login as well;
            // the answer to the message's end may have been given longer.
            seconds = deadline                                      ? deadlineSeconds
                      : s.handedOver && s.replySeconds > 0          ? s.replySeconds
                      : phase == SmtpPhase::Transfer                ? inactivity
                                                                    : connectMs / 1000;
            if (cause == SmtpCause::Unconfirmed)
                break;
            if (deadline)
                cause = SmtpCause::Deadline;
            else
                cause = connectedAfter > 0 ? SmtpCause::NoAnswer : SmtpCause::NotReached;
            break;
        }
        case CURLE_USE_SSL_FAILED:
            cause = SmtpCause::NoStartTls;
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            cause = CertificateNamesAnotherHost(h, errors) ? SmtpCause::WrongName : SmtpCause::Untrusted;
            break;
        default:
            break;
        }
        throw ESmtpError(phase, errors[0] ? errors : curl_easy_strerror(code), cause, seconds,
                         cause == SmtpCause::TooLarge ? s.sizeLimit : 0, s.recipient, s.recipientReply);
    }
    // The clean-up says QUIT; a server that has what it was asked for may
    // keep the answer.
    {
        const StopWatch watch(s, kQuitGrace);
        curl.reset();
    }
    if (message && progress)
        progress(message->Size(), message->Size());
}

} // namespace

void TSmtpClient::ConnectAndLogin()
{
    Run(*this, nullptr, {});
}

void TSmtpClient::Send(TMimeMessage& message, const ProgressFunc& progress)
{
    Run(*this, &message, progress);
}
