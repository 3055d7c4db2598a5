/*
 * Gives WinINet-shaped calls on top of libcurl, one transfer at a time and driven on the calling
 * thread. A Session holds the agent and options; InternetOpenUrl makes a Request that owns a multi
 * handle with a single easy handle and pumps it until the final response's headers arrive.
 * OnHeader follows status lines to tell that final response from redirects and interim ones, and
 * OnWrite queues body bytes in pending, pausing the transfer once the caller lags behind.
 * InternetReadFile pumps again only when the queue is empty, and Error turns a finished transfer's
 * state into an InternetFailure. Both handle kinds share a base, so one close call deletes either.
 */
#include "platform/inet/Inet.h"

#include "platform/inet/CurlCertificate.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <string_view>
#include <strings.h>

// The virtual destructor lets InternetCloseHandle delete a Session or a Request through this base,
// and lets dynamic_cast tell the two kinds apart.
struct InternetHandleBase {
    virtual ~InternetHandleBase() = default;
};

namespace {

// A paused transfer holds at most this much read ahead of the caller.
constexpr size_t kReadAhead = 64 * 1024;
// The longest one Pump waits for the network, so a stop request is seen within about this long.
constexpr long kPollMs = 100;

// Runs curl_global_init at most once however many sessions are opened, from whatever threads.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Session : InternetHandleBase {
    std::string agent;
    InternetSessionOptions options;

    // False when no stop callback was given.
    bool StopRequested() const { return options.stopRequested && options.stopRequested(); }
};

struct Request : InternetHandleBase {
    Session* session = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    // Bytes read advance offset; the string is emptied only by OnWrite, once everything in it has
    // been read.
    std::string pending; // body bytes received and not yet read
    size_t offset = 0;   // how much of pending was read
    // Set by OnWrite when it refused a piece; Pump resumes the transfer only after the caller has
    // drained pending.
    bool paused = false;
    // Reset by each status line, so it ends up holding the last response's status.
    long status = 0;     // of the response whose headers are coming in
    bool redirecting = false;
    std::string location; // of the last redirect
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    // When the request was opened, then when the last body bytes came.
    std::chrono::steady_clock::time_point lastArrival = std::chrono::steady_clock::now();

    // The easy handle is removed from the multi handle before either is cleaned up.
    ~Request() override
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    size_t Available() const { return pending.size() - offset; }

    // Lets the transfer move on once; false when it was stopped.
    bool Pump()
    {
        if (session->StopRequested())
            return false;
        // Resuming only on an empty queue avoids a pause straight after: with 64 KiB still unread,
        // OnWrite would refuse the next piece again.
        if (paused && Available() == 0) {
            paused = false;
            // May hand the held-back piece to OnWrite at once.
            curl_easy_pause(easy, CURLPAUSE_CONT);
        }
        int running = 0;
        // A multi error is treated as a finished transfer, so the loops in the callers end and
        // Error reports Other.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            done = true;
            result = CURLE_FAILED_INIT;
            return true;
        }
        int left = 0;
        // Drains every queued message; only the one for this request's easy handle marks it done.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                done = true;
                result = message->data.result;
            }
        }
        // Waits for the network only when there is nothing to hand out, so a read with bytes
        // queued returns at once.
        if (!done && running > 0 && Available() == 0)
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        return true;
    }

    // Why the transfer failed, from its state once it is done.
    InternetError Error() const
    {
        InternetError error;
        const char* address = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &address);
        error.address = address ? address : "";
        error.text = errorText[0] ? errorText : curl_easy_strerror(result);
        // An error status takes precedence over the transfer's own result.
        if (status >= 400) {
            error.failure = InternetFailure::ErrorStatus;
            error.status = status;
            error.text = "The server answered with status " + std::to_string(status) + ".";
            return error;
        }
        switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The address itself was checked before: only a redirect can
            // have led off https.
            error.failure = InternetFailure::RedirectNotHttps;
            error.address = location;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            error.failure = InternetFailure::TooManyRedirects;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            error.failure = InternetFailure::HostNotFound;
            break;
        case CURLE_COULDNT_CONNECT:
            error.failure = InternetFailure::NotReached;
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            error.failure = CertificateNamesAnotherHost(easy, errorText) ? InternetFailure::WrongName
                                                                          : InternetFailure::Untrusted;
            break;
        case CURLE_PARTIAL_FILE:
            error.failure = InternetFailure::CutShort;
            break;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
            curl_off_t took = 0;
            curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &took);
            const int deadline = session->options.deadlineSeconds;
            const auto silent = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                                 lastArrival);
            // The total time is in microseconds and counts as the deadline within half a second of
            // it. With a 10 s deadline and 9.6 s taken, seven silent seconds after the headers
            // (3×7 ≥ 2×10) give Stalled with 7, and five give Deadline with 10.
            if (deadline > 0 && took >= static_cast<curl_off_t>(deadline) * 1000000 - 500000) {
                // A small file's deadline comes about as soon as the stall
                // limit: a server that has sent nothing for most of it has
                // stopped, however the time ran out.
                if (headersDone && 3 * silent.count() >= 2 * static_cast<long long>(deadline)) {
                    error.failure = InternetFailure::Stalled;
                    error.seconds = static_cast<int>(silent.count());
                } else {
                    error.failure = InternetFailure::Deadline;
                    error.seconds = deadline;
                }
            } else if (connected > 0 || headersDone) {
                error.failure = InternetFailure::Stalled;
                error.seconds = session->options.stallSeconds;
            } else {
                // No connection in time: the connect timeout ran out.
                error.failure = InternetFailure::NotReached;
            }
            break;
        }
        default:
            error.failure = InternetFailure::Other;
            break;
        }
        return error;
    }
};

// Builds an error that has no status or seconds.
InternetError Failure(InternetFailure failure, const std::string& address, const std::string& text)
{
    InternetError error;
    error.failure = failure;
    error.address = address;
    error.text = text;
    return error;
}

bool IsHttpsAddress(const std::string& url)
{
    return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Request*>(user);
    const size_t n = size * count;
    // The check comes before appending, so the queue can pass kReadAhead by one piece: 60 KiB
    // unread plus a 16 KiB piece leaves 76 KiB. A refused piece is kept by libcurl and offered
    // again after the resume.
    if (r->Available() >= kReadAhead) {
        r->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Compacting only once everything has been read keeps unread bytes in place and stops the
    // string from growing without end.
    if (r->offset > 0 && r->offset == r->pending.size()) {
        r->pending.clear();
        r->offset = 0;
    }
    r->pending.append(data, n);
    if (n > 0)
        r->lastArrival = std::chrono::steady_clock::now();
    return n;
}

// Tells the final response's headers from those of a redirect or an interim
// "100 Continue", which libcurl hands over on the way.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Request*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // "HTTP/1.1 301 Moved" gives a status of 301; each new response clears redirecting.
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t blank = line.find(' ');
        r->status = blank == std::string_view::npos ? 0 : std::strtol(data + blank + 1, nullptr, 10);
        r->redirecting = false;
    } else if (line.size() > 9 && strncasecmp(data, "Location:", 9) == 0) {
        r->redirecting = r->status >= 300 && r->status < 400;
        std::string_view target = line.substr(9);
        while (!target.empty() && (target.front() == ' ' || target.front() == '\t'))
            target.remove_prefix(1);
        while (!target.empty() && (target.back() == '\r' || target.back() == '\n' || target.back() == ' '))
            target.remove_suffix(1);
        r->location = target;
    } else if (line == "\r\n" || line == "\n") {
        if (r->status >= 200 && !r->redirecting)
            r->headersDone = true;
    }
    return n;
}

} // namespace

bool InternetGetConnectedState(uint32_t* flags, uint32_t)
{
    bool connected = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* a = list; a; a = a->ifa_next) {
            // The first interface that is up, running and not loopback is enough; the second
            // parameter is not used.
            if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK)) {
                connected = true;
                break;
            }
        }
        freeifaddrs(list);
    }
    if (flags)
        *flags = connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
    return connected;
}

HINTERNET InternetOpen(const std::string& agent, const InternetSessionOptions& options)
{
    GlobalInit();
    // A library without TLS could never open anything we accept.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL))
        return nullptr;
    // Freed by InternetCloseHandle.
    auto* session = new Session;
    session->agent = agent;
    session->options = options;
    return session;
}

HINTERNET InternetOpenUrl(HINTERNET handle, const std::string& url, uint32_t flags, InternetError* error)
{
    auto fail = [&](const InternetError& why) -> HINTERNET {
        if (error)
            *error = why;
        return nullptr;
    };
    // The cast refuses a request handle passed where a session is needed.
    auto* session = dynamic_cast<Session*>(handle);
    if (!session)
        return fail(Failure(InternetFailure::Other, url, "No session."));
    if (session->StopRequested())
        return fail(Failure(InternetFailure::Stopped, url, "Stopped."));
    if (!IsHttpsAddress(url))
        return fail(Failure(InternetFailure::NotHttps, url, "Only https addresses are opened."));

    // Held in a unique_ptr so that every failing return below frees the handles made so far.
    auto request = std::make_unique<Request>();
    request->session = session;
    request->multi = curl_multi_init();
    request->easy = curl_easy_init();
    if (!request->multi || !request->easy)
        return fail(Failure(InternetFailure::Other, url, "The transfer library could not be set up."));
    CURL* e = request->easy;
    const InternetSessionOptions& o = session->options;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, session->agent.c_str());
    // With only https allowed for the address and its redirects, a redirect to http ends in
    // CURLE_UNSUPPORTED_PROTOCOL, which Error reports as RedirectNotHttps.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // A given file replaces the system store; the certificate folder is cleared so it is not
    // consulted as well.
    if (!o.caFile.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, o.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
    // Below 1 byte a second for stallSeconds, the transfer fails with a timeout.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.stallSeconds));
    // The low-speed rule ends a stall, never a trickle.
    if (o.deadlineSeconds > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(o.deadlineSeconds) * 1000);
    // Keeps libcurl from using signals for its timeouts, which matters with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, request->errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
    // The pointer stays valid after release, since the Request itself does not move.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, request.get());
    if (flags & INTERNET_FLAG_RELOAD) {
        // The list stays in the Request, which frees it, because the transfer reads it while it
        // runs.
        request->headers = curl_slist_append(request->headers, "Cache-Control: no-cache");
        request->headers = curl_slist_append(request->headers, "Pragma: no-cache");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, request->headers);
    }
    if (curl_multi_add_handle(request->multi, e) != CURLM_OK)
        return fail(Failure(InternetFailure::Other, url, "The transfer library could not be set up."));

    // Stops at the final response's headers, or earlier when the whole transfer ended.
    while (!request->headersDone && !request->done) {
        if (!request->Pump())
            return fail(Failure(InternetFailure::Stopped, url, "Stopped."));
    }
    // An error status fails the open even while its body is still coming.
    if (request->status >= 400 || (request->done && request->result != CURLE_OK))
        return fail(request->Error());
    return request.release();
}

bool InternetReadFile(HINTERNET handle, void* buffer, uint32_t size, uint32_t* read, InternetError* error)
{
    auto fail = [&](const InternetError& why) {
        if (error)
            *error = why;
        return false;
    };
    // Zeroed first, so every failure reports that nothing was read.
    if (read)
        *read = 0;
    auto* request = dynamic_cast<Request*>(handle);
    if (!request || !buffer || !read)
        return fail(Failure(InternetFailure::Other, "", "No request."));
    if (request->session->StopRequested())
        return fail(Failure(InternetFailure::Stopped, "", "Stopped."));
    while (request->Available() == 0 && !request->done) {
        if (!request->Pump())
            return fail(Failure(InternetFailure::Stopped, "", "Stopped."));
    }
    // Bytes already queued are handed out before any failure is reported: with 10000 bytes queued
    // and a size of 4096, 4096 are copied and offset moves on by as much.
    const size_t n = std::min<size_t>(size, request->Available());
    if (n > 0) {
        std::memcpy(buffer, request->pending.data() + request->offset, n);
        request->offset += n;
        *read = static_cast<uint32_t>(n);
        return true;
    }
    // Done with nothing queued: the transfer's error, or the end of the body with *read left at 0.
    if (request->result != CURLE_OK)
        return fail(request->Error());
    return true;
}

bool InternetCloseHandle(HINTERNET handle)
{
    if (!handle)
        return false;
    // A Request's destructor frees its curl handles; it keeps a pointer to its session, so the
    // session must outlive it.
    delete handle;
    return true;
}
