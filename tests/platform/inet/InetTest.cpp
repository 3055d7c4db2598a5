/*
 * Tests of the Inet calls against a local HTTPS test server signed by the shared test
 * certificates. Each test puts content on the server, opens a session with InternetOpen and a
 * request with InternetOpenUrl, reads with InternetReadFile and closes the request before the
 * session. Then it checks either the bytes and the requests the server logged, or the failure
 * kind, address, HTTP status and seconds reported in InternetError. A session made without the
 * Trusting() options is expected to refuse the server's certificate.
 */
#include "platform/inet/Inet.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

class InetTest : public ::testing::Test {
protected:
    // The CA file lets the session verify the test server's certificate; default options leave it
    // unverified, as the "untrusted certificate" case expects.
    InternetSessionOptions Trusting() const
    {
        InternetSessionOptions o;
        o.caFile = SharedTestCertificates().caFile;
        return o;
    }

    // Reads the whole body in pieces of the given size; false on a failed read.
    static bool ReadAll(HINTERNET request, std::string& body, uint32_t piece = 1024)
    {
        std::string buffer(piece, '\0');
        for (;;) {
            uint32_t read = 0;
            if (!InternetReadFile(request, buffer.data(), piece, &read))
                return false;
            // Success with zero bytes is the end of the body and the loop's only exit besides a
            // failed read.
            if (read == 0)
                return true;
            body.append(buffer.data(), read);
        }
    }

    // Built anew with each test's fixture, so content and the request log of one test are not seen
    // by another.
    HttpsTestServer server_{SharedTestCertificates()};
};

std::string RandomBytes(size_t n)
{
    // The fixed seed gives the same bytes for the same n on every run; the cast keeps the low 8
    // bits of each 32-bit draw.
    std::mt19937 random(42);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST_F(InetTest, ReadsTheBodyInPiecesAndAsksPastCaches)
{
    // Larger than the read-ahead, so the transfer is paused and resumed.
    const std::string content = RandomBytes(300 * 1024 + 17);
    // 300 * 1024 + 17 = 307217 bytes, so with ReadAll's 1024-byte pieces the last read returns
    // only 17.
    server_.Put("big.bin", content);

    HINTERNET session = InternetOpen("Updater/1.0", Trusting());
    ASSERT_NE(session, nullptr);
    InternetError error;
    HINTERNET request = InternetOpenUrl(session, server_.Url("big.bin"), INTERNET_FLAG_RELOAD, &error);
    ASSERT_NE(request, nullptr) << error.text;
    std::string body;
    EXPECT_TRUE(ReadAll(request, body));
    EXPECT_TRUE(body == content) << "got " << body.size() << " bytes of " << content.size();
    // The end stays the end.
    char c;
    // Starting at 7 means a call that left read untouched would fail the check against 0.
    uint32_t read = 7;
    EXPECT_TRUE(InternetReadFile(request, &c, 1, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_TRUE(InternetCloseHandle(session));

    // A single request: pausing and resuming the transfer must not issue another one.
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].agent, "Updater/1.0");
    EXPECT_EQ(requests[0].cacheControl, "no-cache");
    EXPECT_EQ(requests[0].pragma, "no-cache");
}

TEST_F(InetTest, OpensOnlyTrustedHttpsAnswersWithoutErrorStatus)
{
    server_.Put("file.txt", "content");
    using F = InternetFailure;
    struct Case {
        const char* name;
        std::string url;
        bool trusted;
        InternetFailure failure; // None: it opens
        std::string address;     // the failure concerns
        long status;
    };
    const std::string port = std::to_string(server_.Port());
    // The plain-http address uses the server's own port and is what the NotHttps and
    // RedirectNotHttps cases expect as error.address.
    const std::string http = "http://127.0.0.1:" + port + "/file.txt";
    const Case cases[] = {
        {"plain file", server_.Url("file.txt"), true, F::None, "", 0},
        {"two https redirects", server_.Url("redirect-https/1/file.txt"), true, F::None, "", 0},
        {"missing file (404)", server_.Url("missing.txt"), true, F::ErrorStatus, server_.Url("missing.txt"), 404},
        {"redirect to a missing file", server_.Url("redirect-https/0/missing.txt"), true, F::ErrorStatus,
         server_.Url("missing.txt"), 404},
        {"too many redirects", server_.Url("redirect-https/6/file.txt"), true, F::TooManyRedirects, "", 0},
        {"redirect to http", server_.Url("redirect-http/file.txt"), true, F::RedirectNotHttps, http, 0},
        {"http address", http, true, F::NotHttps, http, 0},
        {"untrusted certificate", server_.Url("file.txt"), false, F::Untrusted, server_.Url("file.txt"), 0},
        {"nobody listening", "https://127.0.0.1:1/file.txt", true, F::NotReached, "https://127.0.0.1:1/file.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HINTERNET session = InternetOpen("Updater/1.0", c.trusted ? Trusting() : InternetSessionOptions{});
        ASSERT_NE(session, nullptr);
        InternetError error;
        HINTERNET request = InternetOpenUrl(session, c.url, INTERNET_FLAG_RELOAD, &error);
        // A request comes back exactly when the case expects no failure; error.text shows why
        // otherwise.
        EXPECT_EQ(request != nullptr, c.failure == F::None) << error.text;
        if (request) {
            std::string body;
            EXPECT_TRUE(ReadAll(request, body));
            EXPECT_EQ(body, "content");
            InternetCloseHandle(request);
        } else {
            EXPECT_EQ(error.failure, c.failure) << error.text;
            EXPECT_FALSE(error.text.empty());
            // An empty expected address leaves error.address unchecked, while status is always
            // compared, 0 where no HTTP status applies.
            if (!c.address.empty()) {
                EXPECT_EQ(error.address, c.address);
            }
            EXPECT_EQ(error.status, c.status);
        }
        // Closed each round, so every case gets a session with its own trust setting.
        InternetCloseHandle(session);
    }

}

TEST_F(InetTest, AStalledReadFailsAtTheStallLimitAndAtTheStopRequest)
{
    server_.Put("file.bin", RandomBytes(10000));
    char buffer[1024];
    uint32_t read = 0;
    {
        InternetSessionOptions o = Trusting();
        // With a one-second limit the first two reads give 1024 + 476 = 1500 bytes, then the third
        // waits past the limit and fails.
        o.stallSeconds = 1;
        HINTERNET session = InternetOpen("Updater/1.0", o);
        HINTERNET request = InternetOpenUrl(session, server_.Url("stall/1500/file.bin"), INTERNET_FLAG_RELOAD);
        ASSERT_NE(request, nullptr);
        ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read));
        EXPECT_EQ(read, 1024u);
        ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read));
        EXPECT_EQ(read, 476u);
        InternetError error;
        EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read, &error));
        EXPECT_EQ(error.failure, InternetFailure::Stalled) << error.text;
        // seconds reports the limit that was hit, the one set above.
        EXPECT_EQ(error.seconds, 1);
        InternetCloseHandle(request);
        InternetCloseHandle(session);
    }
    {
        std::atomic<bool> stop{false};
        InternetSessionOptions o = Trusting();
        // stop is atomic because the stopper thread writes it while this thread is blocked in a
        // read that consults the callback.
        o.stopRequested = [&] { return stop.load(); };
        HINTERNET session = InternetOpen("Updater/1.0", o);
        HINTERNET request = InternetOpenUrl(session, server_.Url("stall/10/file.bin"), INTERNET_FLAG_RELOAD);
        ASSERT_NE(request, nullptr);
        ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read));
        EXPECT_EQ(read, 10u);
        // Sets stop 300 ms in, while the next read waits for bytes that do not come after the
        // first 10.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        // Without the stop this read would wait out the default stall limit
        // of a minute; ctest's own limit catches a read that never ends.
        InternetError error;
        EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read, &error));
        EXPECT_EQ(error.failure, InternetFailure::Stopped);
        // stop already being true shows the read ended by the stop, not before it.
        EXPECT_TRUE(stop.load());
        // Joined before the block ends, since the thread holds stop by reference.
        stopper.join();
        InternetCloseHandle(request);
        InternetCloseHandle(session);
    }
}

} // namespace
