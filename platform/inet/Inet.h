#pragma once
// Opening and reading web addresses, in the shape the updater calls:
// a session (InternetOpen), a request per address (InternetOpenUrl) read in
// pieces (InternetReadFile), and InternetCloseHandle for both.
//
// Only HTTPS is spoken, with the peer's certificate and host name checked,
// for the address and for every redirect; an "http:" address or redirect
// fails the open. A response with a status of 400 or more fails the open too.
// Every request asks caches along the way not to answer it. Reads pull the
// body from the network as they are made: nothing is buffered whole.
#include <cstdint>
#include <functional>
#include <string>

// A handle of either kind; null is no handle.
struct InternetHandleBase;
using HINTERNET = InternetHandleBase*;

struct InternetSessionOptions {
    // A file of trusted certificates in place of the system store (tests).
    std::string caFile;
    // Time for resolving, connecting and the TLS handshake.
    int connectTimeoutMs = 30000;
    // A transfer that receives nothing for this long fails.
    int stallSeconds = 60;
    // A request that has not ended this long after it was opened fails,
    // however steadily bytes come in; 0: no such limit.
    int deadlineSeconds = 0;
    int maxRedirects = 5;
    // Asked while a request waits for the network; once it answers true the
    // open or read in progress, and every later one, fails.
    std::function<bool()> stopRequested;
};

// Why an open or a read failed, so that a message can name the cause.
enum class InternetFailure {
    None,
    NotHttps,         // the address is not an https address; nothing was sent
    RedirectNotHttps, // the server redirected to an address that is not https
    TooManyRedirects, // more than the session's maxRedirects
    HostNotFound,     // the server's name does not resolve
    NotReached,       // refused, or no connection within the connect time
    Untrusted,        // the server's certificate is not trusted
    WrongName,        // the server's certificate is trusted, but made out for another name
    ErrorStatus,      // the server answered with a status of 400 or more
    Stalled,          // nothing arrived for the session's stallSeconds
    Deadline,         // the request took longer than the session's deadlineSeconds
    CutShort,         // the connection ended before the body the server announced
    Stopped,          // the session's stop request held
    Other,            // text says
};

struct InternetError {
    InternetFailure failure = InternetFailure::None;
    // The address the failure concerns: where a redirect led for
    // RedirectNotHttps, else the address last asked for.
    std::string address;
    long status = 0;  // ErrorStatus: the server's status
    int seconds = 0;  // Stalled: how long nothing had come; Deadline: the limit
    std::string text; // in the transfer library's words
};

// Flags of InternetGetConnectedState.
enum : uint32_t { INTERNET_CONNECTION_LAN = 0x02, INTERNET_CONNECTION_OFFLINE = 0x20 };
// The only flag of InternetOpenUrl: never answer from a cache.
enum : uint32_t { INTERNET_FLAG_RELOAD = 0x80000000u };

// True when a network interface other than the loopback is up (flags: LAN);
// false with INTERNET_CONNECTION_OFFLINE otherwise. A hint only: a machine
// can reach a server without such an interface (and the other way round).
bool InternetGetConnectedState(uint32_t* flags, uint32_t reserved);

// A session sending the agent as its User-Agent; null when the transfer
// library cannot be set up.
HINTERNET InternetOpen(const std::string& agent, const InternetSessionOptions& options = {});

// Sends the request and waits for the response's headers (following
// redirects); null when the address is not https, the server cannot be
// reached or trusted, it answers 400 or more, or the session was stopped.
// error (when given) receives why.
HINTERNET InternetOpenUrl(HINTERNET session, const std::string& url, uint32_t flags, InternetError* error = nullptr);

// Reads up to size bytes of the body into buffer; *read = 0 with true is the
// end of the body. False when the transfer fails, stalls or the session's
// stop request is set; error (when given) then receives why.
bool InternetReadFile(HINTERNET request, void* buffer, uint32_t size, uint32_t* read, InternetError* error = nullptr);

// Closes a request or a session (a session after its requests). Null: false.
bool InternetCloseHandle(HINTERNET handle);
