/*
 * Runs Updater end to end against a local HTTPS test server. Each test serves an update
 * description, and sometimes files, from server_, builds an Updater for a running 2.0, and drives
 * it through CheckForUpdates, then DownloadAll, then ApplyUpdates. It checks the exact GetError
 * text, the files kept, the requests the server saw and what the installers did. The fixture
 * trusts the shared test CA and turns the root rule off before each test, and resets both
 * afterwards. The download area is cleared first, so every check that it is empty sees only that
 * test's files.
 */
#include "model/Options.h"
#include "services/UpdateThread.h"
#include "services/Updater.h"
#include "tests/services/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace updatetest;

namespace {

// The product name every description here is built around; the match is exact in case, as the
// case-differing case in the first test shows.
const char kProduct[] = "VelmoraAlbumDesignerPro";

// A job that is never started: it only records what the download tells it.
class RecordingJob : public UpdateThread {
public:
    // Execute does nothing and the job is never started, so it serves only as a sink for the
    // status calls the download makes.
    RecordingJob() : UpdateThread(true, true) {}
    // One status call as received: text is "Downloading: " plus the file name, position the bytes
    // so far, maximum the file's announced size, as the download test checks.
    struct Report {
        std::string text;
        int position, maximum;
    };
    // Kept in arrival order, so a test can check that positions never fall and read the last one
    // after DownloadAll returns.
    std::vector<Report> reports;

    // Overrides UpdateThread's handling and only appends, so nothing is shown and the test sees
    // every call.
    void SetStatusAndProgress(const std::string& text, int position, int maximum) override
    {
        reports.push_back({text, position, maximum});
    }

protected:
    // Empty because the job is never run as a thread.
    void Execute() override {}
};

// Polls the condition every 20 ms and returns true as soon as it holds, or false once the deadline
// has passed with it still false; the condition is checked at least once even with zero seconds.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 60)
{
    // A steady clock, so a change to the wall clock neither stretches nor cuts the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// gtest builds a fresh fixture per test, so each test has its own server_, with its own request
// log, and its own dir_.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Trusts the shared test CA so the local server's certificate verifies; the other values
        // stay empty and 0 here, and tests that need a stall limit or description deadline set
        // them themselves.
        Updater::SetTestOverrides("", SharedTestCertificates().caFile, 0);
        // The install steps as a normal user meets them; the tests run as root.
        Updater::SetTestRootRuleOff(true);
        // Removes leftovers, so FilesInDownloadArea checks see only what this test left behind.
        ClearDownloadArea();
    }
    void TearDown() override
    {
        // Resets the overrides so none carries into the next test; an empty CA file is also what
        // the untrusted-certificate cases use.
        Updater::SetTestOverrides("", "", 0);
        Updater::SetTestRootRuleOff(false);
    }

    // An updater for running version 2 minor 0 that fetches update2.xml from this test's server.
    Updater MakeUpdater() const { return Updater(server_.Url("update2.xml"), kProduct, 2, 0); }

    // Serves the files and a description offering 2.1 with them.
    void Offer(const std::vector<File>& files, bool restart = false, const std::string& downloadUrl = "")
    {
        // Each file is served at the server root under its own name, which matches the default
        // download base below, so a file's address is base plus name.
        for (const File& f : files)
            server_.Put(f.name, f.bytes);
        // The description offers 2.1 of the product, listing these files; with no downloadUrl
        // given, the files come from the server root.
        server_.Put("update2.xml", Description(Product(kProduct, "2", "1", downloadUrl.empty() ? server_.Url("") : downloadUrl,
                                                       files, restart)));
    }

    HttpsTestServer server_{SharedTestCertificates()};
    // Holds marker and record files that installers write, apart from the download area.
    TempDir dir_;
};

// Each case serves one description to a fresh updater; checked is what CheckForUpdates returns,
// error the exact GetError text, files how many downloads it lists.
TEST_F(UpdaterTest, TheDescriptionDecidesWhetherAnUpdateIsOffered)
{
    // Only ever written into descriptions; no case downloads, so nothing is fetched from it.
    const std::string url = "https://example.invalid/";
    const std::vector<File> one = {{"setup.run", "#!/bin/sh\n"}};
    std::string viaEntity = Product(kProduct, "2", "1", url, one);
    const std::string answer = "The update server's answer at " + server_.Url("update2.xml");
    const std::string otherProduct = answer + " describes no update of this program.";
    const std::string notADescription = answer + " is not an update description.";
    // Swaps the host for the entity reference &site;, so the document-type case below defines the
    // host by entity; that description must be refused at parse.
    viaEntity.replace(viaEntity.find("example.invalid"), std::string("example.invalid").size(), "&site;");
    struct Case {
        const char* what;
        std::string description;
        bool checked;
        bool available;
        std::string error;
        size_t files;
    };
    // With 2.0 running, 2.1 and " 2 "/"\n12\n" (2.12) are offered while 2.0 and 3.0 are not; only
    // the first product of the exact name counts, so a 2.0 entry hides a later 2.1. Cases that
    // parse list their file even when nothing is offered.
    const Case cases[] = {
        {"3.0 to a running 2.0", Description(Product(kProduct, "3", "0", url, one)), true, false, "", 1},
        {"2.1", Description(Product(kProduct, "2", "1", url, one)), true, true, "", 1},
        {"2.0", Description(Product(kProduct, "2", "0", url, one)), true, false, "", 1},
        {"blanks around the numbers", Description(Product(kProduct, " 2 ", "\n12\n", url, one)), true, true, "", 1},
        {"first matching product only",
         Description("<Note/>" + Product("OtherProduct", "2", "9", url, one) + Product(kProduct, "2", "0", url, one) +
                     Product(kProduct, "2", "1", url, one)),
         true, false, "", 1},
        {"the name differs in case", Description(Product("velmoraalbumdesignerpro", "2", "1", url, one)), false, false,
         otherProduct, 0},
        {"another product only", Description(Product("OtherProduct", "9", "9", url, one)), false, false, otherProduct,
         0},
        {"no DownloadFile", Description(Product(kProduct, "2", "1", url, {})), false, false,
         "This product has no download files set.", 0},
        {"no Update element", "<Updates>" + Product(kProduct, "2", "1", url, one) + "</Updates>", false, false,
         notADescription, 0},
        // A server's error page, sent with 200, that parses as XML.
        {"an error page", "<html><head><title>Error</title></head><body><p>Service unavailable</p></body></html>",
         false, false, notADescription, 0},
        {"malformed XML", "<Update><Product Name=\"VelmoraAlbumDesignerPro\">", false, false,
         "Failed to parse the update file.", 0},
        // Its entities would reach the address unexpanded.
        {"a document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Update [<!ENTITY site \"example.invalid\">]>\n<Update>" +
             viaEntity + "</Update>",
         false, false, "Failed to parse the update file.", 0},
        {"non-integer version", Description(Product(kProduct, "2", "1a", url, one)), false, false,
         "Failed to parse the update file.", 0},
        {"missing version", Description(Product(kProduct, "2", "", url, one)), false, false,
         "Failed to parse the update file.", 0},
        {"non-integer size", Description(Product(kProduct, "2", "1", url, {{"a.run", "x", "", "auto", "1.5"}})), false,
         false, "Failed to parse the update file.", 0},
        {"no Hash", Description(Product(kProduct, "2", "1", url, {{"a.run", "x", "", "none"}})), false, false,
         "Failed to parse the update file.", 0},
        {"no Size", Description(Product(kProduct, "2", "1", url, {{"a.run", "x", "", "auto", "none"}})), false, false,
         "Failed to parse the update file.", 0},
        {"negative Size", Description(Product(kProduct, "2", "1", url, {{"a.run", "x", "", "auto", "-1"}})), false,
         false, "Failed to parse the update file.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_.Put("update2.xml", c.description);
        // A fresh updater per case, so no result or error carries from the case before.
        Updater updater = MakeUpdater();
        EXPECT_EQ(updater.CheckForUpdates(), c.checked);
        EXPECT_EQ(updater.GetError(), c.error);
        EXPECT_EQ(updater.IsUpdateAvailable(), c.available);
        // A failed check lists no downloads; a check that finds the product lists its files
        // whether or not they are newer.
        EXPECT_EQ(updater.Downloads().size(), c.files);
    }
}

TEST_F(UpdaterTest, FileNamesThatCouldLeaveTheFolderOrTheAddressAreRefused)
{
    // Empty, dot and dot-dot names, both kinds of slash, a tab and DEL are each refused when the
    // description is parsed.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "bad\tname", "bad\x7fname"}) {
        SCOPED_TRACE(name);
        // The server holds no such file: the check must fail before any download is tried.
        server_.Put("update2.xml", Description(Product(kProduct, "2", "1", server_.Url(""), {{name, "x"}})));
        Updater updater = MakeUpdater();
        EXPECT_FALSE(updater.CheckForUpdates());
        EXPECT_EQ(updater.GetError(), "Failed to parse the update file.");
        EXPECT_FALSE(updater.IsUpdateAvailable());
    }
}

TEST_F(UpdaterTest, TheDescriptionIsFetchedFreshOverTrustedHttpsOnly)
{
    // The first part checks what a single successful check sends.
    server_.Put("update2.xml", Description(Product(kProduct, "2", "1", server_.Url(""), {{"a.run", "x"}})));
    {
        Updater updater = MakeUpdater();
        EXPECT_TRUE(updater.CheckForUpdates()) << updater.GetError();
    }
    const auto requests = server_.Requests();
    // Exactly one request: the description is fetched once, with no retry or second fetch.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/update2.xml");
    EXPECT_EQ(requests[0].agent, "Updater/1.0");
    // no-cache asks any cache on the way not to answer with a stored copy.
    EXPECT_EQ(requests[0].cacheControl, "no-cache");

    struct Case {
        const char* what;
        std::string url;
        std::string caFile;
        std::string error;
    };
    // The host and port form that the untrusted-certificate message names.
    const std::string host = "127.0.0.1:" + std::to_string(server_.Port());
    const std::string http = "http://" + host + "/update2.xml";
    const std::string ca = SharedTestCertificates().caFile;
    // A 404 names the address and status; an http address is refused before connecting; a redirect
    // to http is not followed; an empty CA file makes the server untrusted; port 1 and an empty
    // address both report a failed connection.
    const Case cases[] = {
        {"missing (404)", server_.Url("nothing.xml"), ca,
         "The update server does not have the update description (" + server_.Url("nothing.xml") +
             " answered 404: not found)."},
        {"an http address", http, ca,
         "The address of the update description (" + http +
             ") is not a secure https address, so nothing was fetched from it."},
        {"a redirect to http", server_.Url("redirect-http/update2.xml"), ca,
         "The update server sent the request for the update description on to " + http +
             ", which is not a secure https address, so it was not followed."},
        {"an untrusted certificate", server_.Url("update2.xml"), "",
         "The update server " + host +
             " showed a certificate that this computer does not trust, so nothing was fetched from it."},
        {"nobody listening", "https://127.0.0.1:1/update2.xml", ca, "Failed to connect to the update server."},
        {"no address (no update host built in)", "", ca, "Failed to connect to the update server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own CA file, so the empty one from the untrusted case holds only
        // until the next case or the reset below.
        Updater::SetTestOverrides("", c.caFile, 0);
        Updater updater(c.url, kProduct, 2, 0);
        EXPECT_FALSE(updater.CheckForUpdates());
        EXPECT_EQ(updater.GetError(), c.error);
    }
    // A redirect over https is followed.
    Updater::SetTestOverrides("", SharedTestCertificates().caFile, 0);
    // A redirect that stays on https is followed and the check succeeds.
    Updater redirected(server_.Url("redirect-https/1/update2.xml"), kProduct, 2, 0);
    EXPECT_TRUE(redirected.CheckForUpdates()) << redirected.GetError();
}

TEST_F(UpdaterTest, AnOversizedDescriptionIsNotReadToItsEnd)
{
    std::string huge = Description(Product(kProduct, "2", "1", server_.Url(""), {{"a.run", "x"}}));
    // Inserts after the eight characters of "<Update>", so the padding is inside the root and the
    // XML stays well formed; any failure comes from size, not parsing.
    huge.insert(huge.find("<Update>") + 8, "<Padding>" + std::string(1024 * 1024, 'p') + "</Padding>");
    server_.Put("update2.xml", huge);
    Updater updater = MakeUpdater();
    EXPECT_FALSE(updater.CheckForUpdates());
    // A read failure rather than a parse failure: reading stops at a limit smaller than this
    // document of over 1 MiB.
    EXPECT_EQ(updater.GetError(), "Failed to read the remote update file.");
}

TEST_F(UpdaterTest, DownloadsIntoAPrivateFolderWithProgressUpToTheSize)
{
    // 5000 bytes come in 1024-byte pieces: four full and one of 904, five reports before the end.
    const std::string big(5000, 'b');
    // The space in the second name tests that it is percent-encoded in the address.
    Offer({{"first.run", "#!/bin/sh\nexit 0\n"}, {"second part.bin", big}});
    Updater updater = MakeUpdater();
    ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
    RecordingJob job;
    // The job collects every progress report of both files.
    ASSERT_TRUE(updater.DownloadAll(&job)) << updater.GetError();

    const auto& downloads = updater.Downloads();
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(ReadFileBytes(downloads[0]->LocalPath), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ReadFileBytes(downloads[1]->LocalPath), big);
    // One fresh folder of our own under the cache folder.
    const std::filesystem::path folder = std::filesystem::path(downloads[0]->LocalPath).parent_path();
    // The files' folder sits directly in DownloadArea, and the second file shares it.
    EXPECT_EQ(folder.parent_path(), DownloadArea());
    EXPECT_EQ(std::filesystem::path(downloads[1]->LocalPath).parent_path(), folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner may read, write or enter the folder (mode 0700).
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The name went into the address percent-encoded.
    bool sawEncoded = false;
    // The server logs paths as received, so the space must arrive as %20.
    for (const auto& r : server_.Requests())
        sawEncoded |= r.path == "/second%20part.bin";
    EXPECT_TRUE(sawEncoded);

    // Per file: its status, never falling, ending at its size of its size.
    for (const auto& file : downloads) {
        SCOPED_TRACE(file->Name);
        // Starting below zero lets a first report at position 0 pass the never-falling check.
        int last = -1;
        std::vector<RecordingJob::Report> mine;
        for (const auto& r : job.reports)
            if (r.text == "Downloading: " + file->Name)
                mine.push_back(r);
        ASSERT_FALSE(mine.empty());
        for (const auto& r : mine) {
            // Every report of a file gives its announced size as the maximum.
            EXPECT_EQ(r.maximum, file->Size);
            EXPECT_GE(r.position, last);
            last = r.position;
        }
        // The last report reaches the full size, so the end is always reported.
        EXPECT_EQ(mine.back().position, file->Size);
    }
    // Pieces of 1024 bytes, each reported, and the end: 1 + 1 and 5 + 1.
    EXPECT_EQ(job.reports.size(), 8u);
}

TEST_F(UpdaterTest, AChecksumInEitherCaseOfHexDigitsIsAccepted)
{
    const std::string content = "#!/bin/sh\nexit 0\n";
    // Md5Hex gives upper-case hex; the lower copy differs from it only if the hash holds a letter.
    const std::string upper = Md5Hex(content);
    const std::string lower = QString::fromStdString(upper).toLower().toStdString();
    // A hash of digits only would be the same in both cases and prove nothing.
    ASSERT_NE(lower, upper);
    std::string mixed = upper;
    // Even positions take lower case, odd ones keep upper, so "AB12CD" becomes "aB12cD".
    for (size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = lower[i];
    for (const std::string& hash : {lower, mixed}) {
        SCOPED_TRACE(hash);
        // Each hash downloads f.run again, so the area is cleared between them.
        ClearDownloadArea();
        server_.Put("f.run", content);
        server_.Put("update2.xml", Description(Product(kProduct, "2", "1", server_.Url(""), {{"f.run", content, "", hash}})));
        Updater updater = MakeUpdater();
        ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
        // A null job is accepted: the download runs without reporting progress.
        ASSERT_TRUE(updater.DownloadAll(nullptr)) << updater.GetError();
        ASSERT_EQ(updater.Downloads().size(), 1u);
        EXPECT_EQ(ReadFileBytes(updater.Downloads()[0]->LocalPath), content);
    }
}

// Each case passes the check and then fails during DownloadAll; the test requires that nothing
// stays in the download area and that ApplyUpdates then refuses to run.
TEST_F(UpdaterTest, AFileThatFailsIsDeleted)
{
    const std::string content = "#!/bin/sh\nexit 0\n";
    struct Case {
        const char* what;
        File file;
        std::string downloadUrl; // empty: the server's root
        std::string error;
    };
    const std::string http = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/";
    const std::string untrusted = "The update server 127.0.0.1:" + std::to_string(server_.Port()) +
                                  " showed a certificate that this computer does not trust, so nothing was fetched "
                                  "from it.";
    // The over-size case announces 5 bytes for 17; the endless one announces the real 17 while the
    // server keeps sending; the cut case stops after 5 bytes; the 404 and http messages name base
    // plus f.run.
    const Case cases[] = {
        {"a wrong hash", {"f.run", content, "", Md5Hex("other")}, "", "Failed to verify the file's checksum."},
        {"zero bytes", {"f.run", ""}, "", "Failed to compute the file's checksum."},
        {"more bytes than its size", {"f.run", content, "", "auto", "5"}, "",
         "The update server sent more of the update file f.run than the 5 bytes its description announces, so the "
         "download was stopped there and nothing was kept."},
        {"a server that never stops sending", {"f.run", content}, server_.Url("endless/"),
         "The update server sent more of the update file f.run than the " + std::to_string(content.size()) +
             " bytes its description announces, so the download was stopped there and nothing was kept."},
        {"missing on the server (404)", {"f.run", content}, server_.Url("missing/"),
         "The update server does not have the update file f.run (" + server_.Url("missing/f.run") +
             " answered 404: not found)."},
        {"an http address", {"f.run", content}, http,
         "The address of the update file f.run (" + http +
             "f.run) is not a secure https address, so nothing was fetched from it."},
        {"a redirect to http", {"f.run", content}, server_.Url("redirect-http/"),
         "The update server sent the request for the update file f.run on to " + http +
             "f.run, which is not a secure https address, so it was not followed."},
        {"nobody listening", {"f.run", content}, "https://127.0.0.1:1/", "Could not connect to the update server."},
        {"cut short", {"f.run", content}, server_.Url("cut/5/"),
         "The update server ended the connection before all of the update file f.run had come. Try again later."},
        {"an untrusted certificate", {"f.run", content}, "", untrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDownloadArea();
        server_.Put(c.file.name, c.file.bytes);
        // An empty downloadUrl means the server root, as the field's comment says.
        const std::string base = c.downloadUrl.empty() ? server_.Url("") : c.downloadUrl;
        server_.Put("update2.xml", Description(Product(kProduct, "2", "1", base, {c.file})));
        Updater updater = MakeUpdater();
        // The check must succeed in every case, so the failure is known to come from the download.
        ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
        // The certificate is no longer trusted when the file is fetched.
        if (c.error == untrusted)
            Updater::SetTestOverrides("", "", 0);
        EXPECT_FALSE(updater.DownloadAll(nullptr));
        // Restores the CA right after the download, before the asserts, so the next case's check
        // trusts the server again.
        Updater::SetTestOverrides("", SharedTestCertificates().caFile, 0);
        EXPECT_EQ(updater.GetError(), c.error);
        EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
        // Nothing unfetched ever runs.
        EXPECT_FALSE(updater.ApplyUpdates());
    }
}

// No installer is near that large: a description announcing more must not
// have the program fill the user's disk for hours before a check refuses it.
TEST_F(UpdaterTest, AFileAnnouncedLargerThanAnInstallerMayBeIsRefusedBeforeAnyDownload)
{
    // The file is small whatever size the description announces.
    const std::string content = "#!/bin/sh\nexit 0\n";
    server_.Put("big.run", content);
    const struct {
        std::string size;
        bool refused;
    } cases[] = {{"2147483647", true}, {"99999999999", true}, {"536870913", true}, {"536870912", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ClearDownloadArea();
        server_.Put("update2.xml", Description(Product(kProduct, "2", "1", server_.Url(""),
                                                       {{"small.run", content}, {"big.run", content, "", "auto", c.size}})));
        Updater updater = MakeUpdater();
        // Counted before the check, so the one request it makes can be told apart.
        const size_t before = server_.Requests().size();
        if (!c.refused) {
            EXPECT_TRUE(updater.CheckForUpdates()) << updater.GetError();
            EXPECT_TRUE(updater.IsUpdateAvailable());
            continue;
        }
        // Refused at the check, though small.run is fine: one oversized file stops the whole
        // update.
        EXPECT_FALSE(updater.CheckForUpdates());
        EXPECT_EQ(updater.GetError(), "The update server announces the update file big.run at " + c.size +
                                          " bytes, more than an update file may be (512 MB), so nothing was "
                                          "downloaded.");
        EXPECT_FALSE(updater.IsUpdateAvailable());
        EXPECT_FALSE(updater.DownloadAll(nullptr));
        EXPECT_FALSE(updater.ApplyUpdates());
        // The description only: no file was asked for.
        EXPECT_EQ(server_.Requests().size(), before + 1);
        EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
    }
    // An update that is not offered is not judged by its files.
    server_.Put("update2.xml", Description(Product(kProduct, "2", "0", server_.Url(""),
                                                   {{"big.run", content, "", "auto", "2147483647"}})));
    // Version 2.0 is not newer, so the oversized file is not judged and the check succeeds.
    Updater current = MakeUpdater();
    EXPECT_TRUE(current.CheckForUpdates()) << current.GetError();
    EXPECT_FALSE(current.IsUpdateAvailable());
}

TEST_F(UpdaterTest, ACertificateTrustedButForAnotherNameIsNamedAsSuch)
{
    // A certificate the shared CA signed, but for another name, so trust passes and the name check
    // fails.
    HttpsTestServer other(SharedTestCertificates().ForAnotherName());
    other.Put("update2.xml", Description(Product(kProduct, "2", "1", other.Url(""), {{"a.run", "x"}})));
    Updater updater(other.Url("update2.xml"), kProduct, 2, 0);
    EXPECT_FALSE(updater.CheckForUpdates());
    EXPECT_EQ(updater.GetError(), "The update server 127.0.0.1:" + std::to_string(other.Port()) +
                                      " showed a certificate made out for another server name, so nothing was "
                                      "fetched from it.");
    // No request reached the server: the connection failed before any request was sent.
    EXPECT_TRUE(other.Requests().empty());
}

// A small file's deadline comes about when the stall limit does: a server
// that stopped part-way is named as stopped, not as slow.
TEST_F(UpdaterTest, ASmallFileThatStopsPartWayIsToldAsStoppedAtTheDeadline)
{
    // The description's deadline is 6 seconds, far below the stall limit.
    Updater::SetTestOverrides("", SharedTestCertificates().caFile, 0, 6);
    const std::string description = Description(Product(kProduct, "2", "1", server_.Url(""), {{"a.run", "x"}}));
    server_.Put("update2.xml", description);
    // The server sends nine tenths of the description and then stops; for a 1000-byte description,
    // 900 bytes come.
    Updater updater(server_.Url("stall/" + std::to_string(description.size() * 9 / 10) + "/update2.xml"), kProduct,
                    2, 0);
    EXPECT_FALSE(updater.CheckForUpdates());
    const std::string error = updater.GetError();
    const std::string start = "The update server stopped sending the update description: nothing came for ";
    ASSERT_EQ(error.substr(0, start.size()), start) << error;
    // atoi reads only the leading number that follows the fixed start.
    const int seconds = std::atoi(error.c_str() + start.size());
    // How long nothing came depends on when the last byte arrived inside the 6-second deadline,
    // hence a range rather than one value.
    EXPECT_GE(seconds, 4) << error;
    EXPECT_LE(seconds, 6) << error;
    // After the number only " seconds." follows, in the plural.
    EXPECT_EQ(error.substr(start.size() + std::to_string(seconds).size()), " seconds.");
}

TEST_F(UpdaterTest, AFailureAfterAGoodFileLeavesNothing)
{
    // This script would leave a marker next to itself if it ever ran.
    server_.Put("good.run", "#!/bin/sh\ntouch \"$0.ran\"\n");
    server_.Put("update2.xml",
                Description(Product(kProduct, "2", "1", server_.Url(""),
                                    {{"good.run", "#!/bin/sh\ntouch \"$0.ran\"\n"}, {"gone.run", "x"}})));
    Updater updater = MakeUpdater();
    ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
    // good.run downloads, then gone.run fails with 404, since the server never got it.
    EXPECT_FALSE(updater.DownloadAll(nullptr));
    EXPECT_EQ(updater.GetError(), "The update server does not have the update file gone.run (" +
                                      server_.Url("gone.run") + " answered 404: not found).");
    // The good file is deleted with the failed one: a failure leaves nothing from the whole set.
    EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
    EXPECT_FALSE(updater.ApplyUpdates());
    // The run fails at the first file, good.run, which no longer exists.
    EXPECT_EQ(updater.GetError(), "Failed to execute the file: good.run");
}

TEST_F(UpdaterTest, NoPrivateFolderNoDownload)
{
    Offer({{"a.run", "#!/bin/sh\n"}});
    Updater updater = MakeUpdater();
    ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
    // A cache folder that is a file: nothing can be made under it.
    const std::string saved = std::getenv("XDG_CACHE_HOME");
    // Write returns the path of the file it made, which becomes the cache folder.
    setenv("XDG_CACHE_HOME", dir_.Write("not-a-folder", "x").c_str(), 1);
    const bool downloaded = updater.DownloadAll(nullptr);
    // Restored before the asserts, so later tests see the original setting.
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(updater.GetError(), "Failed to determine the temporary folder.");
    // The failure came before any file was asked for.
    EXPECT_EQ(server_.Requests().size(), 1u); // the description only
}

TEST_F(UpdaterTest, AStalledDownloadFailsAtTheStallLimitAndLeavesNoPartialFile)
{
    // A stall limit of 1 second, the number the error below names.
    Updater::SetTestOverrides("", SharedTestCertificates().caFile, 1);
    const std::string content(3000, 's');
    server_.Put("f.bin", content);
    // The server sends the first 1000 of the 3000 bytes and then stalls.
    server_.Put("update2.xml", Description(Product(kProduct, "2", "1", server_.Url("stall/1000/"), {{"f.bin", content}})));
    Updater updater = MakeUpdater();
    ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
    RecordingJob job;
    EXPECT_FALSE(updater.DownloadAll(&job));
    // The singular "1 second" for a limit of one.
    EXPECT_EQ(updater.GetError(), "The update server stopped sending the update file f.bin: nothing came for 1 second.");
    ASSERT_FALSE(job.reports.empty());
    // The last report shows the 1000 bytes that came before the stall.
    EXPECT_EQ(job.reports.back().position, 1000);
    EXPECT_EQ(FilesInDownloadArea(), std::vector<std::string>{});
}

TEST_F(UpdaterTest, InstallersRunInOrderWithTheirArgumentsAndAFailureStopsTheRun)
{
    const std::string record = dir_ / "argv";
    const std::string second = dir_ / "second-ran";
    // Records its arguments one per line.
    const std::string recorder = "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n";
    // Shows whether the second installer ran.
    const std::string marker = "#!/bin/sh\ntouch '" + second + "'\n";
    // %APP% is replaced by the install folder whether quoted or inside a word; "two words" stays
    // one argument, and $HOME and `x` reach the script as they are, unexpanded.
    Offer({{"install.run", recorder, "--to \"%APP%\" --again=%APP%x \"two words\" $HOME `x`"},
           {"after.run", marker}});
    {
        Updater updater = MakeUpdater();
        ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
        ASSERT_TRUE(updater.DownloadAll(nullptr)) << updater.GetError();
        ASSERT_TRUE(updater.ApplyUpdates()) << updater.GetError();
        // The install folder that %APP% is expected to become.
        const std::string app = Options::Instance()->GetInstallFolder();
        ASSERT_FALSE(app.empty());
        // The first line is the downloaded file's own path, then one line per argument.
        EXPECT_EQ(ReadFileBytes(record), updater.Downloads()[0]->LocalPath + "\n--to\n" + app + "\n--again=" + app +
                                             "x\ntwo words\n$HOME\n`x`\n");
        // The second installer ran after the first succeeded.
        EXPECT_TRUE(std::filesystem::exists(second));
    }

    struct Case {
        const char* what;
        std::string bytes;
    };
    // An exit code of 3, a script that cannot be started for lack of #!, and a kill by signal each
    // count as a failure.
    const Case failures[] = {
        {"exits with 3", "#!/bin/sh\nexit 3\n"},
        {"cannot run (no #!)", "exit 0\n"},
        {"killed by a signal", "#!/bin/sh\nkill -9 $$\n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        // Removes the marker, so each case sees afresh whether after.run ran.
        std::filesystem::remove(second);
        Offer({{"broken.run", c.bytes}, {"after.run", marker}});
        Updater updater = MakeUpdater();
        ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
        ASSERT_TRUE(updater.DownloadAll(nullptr)) << updater.GetError();
        EXPECT_FALSE(updater.ApplyUpdates());
        EXPECT_EQ(updater.GetError(), "Failed to execute the file: broken.run");
        // The failure stopped the run before after.run.
        EXPECT_FALSE(std::filesystem::exists(second));
    }
}

TEST_F(UpdaterTest, AsRootNoDownloadedInstallerRuns)
{
    // Only meaningful when the tests run as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // Turns the root rule back on, which the fixture switched off.
    Updater::SetTestRootRuleOff(false);
    const std::string ran = dir_ / "ran";
    // Both the plain and the restart path must refuse.
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "no restart");
        Offer({{"install.run", "#!/bin/sh\ntouch '" + ran + "'\n"}}, restart);
        Updater updater = MakeUpdater();
        ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
        ASSERT_TRUE(updater.DownloadAll(nullptr)) << updater.GetError();
        EXPECT_FALSE(updater.ApplyUpdates());
        EXPECT_EQ(updater.GetError(), Updater::RootRefusal());
    }
    // A restart installer would have been started detached: give it time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Neither installer created its file.
    EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(UpdaterTest, ARestartInstallerRunsInItsOwnSessionAndOutlivesTheApply)
{
    const std::string release = dir_ / "release";
    const std::string out = dir_ / "session";
    // Waits for the release file, then writes its pid and field 6 of /proc/$$/stat, the session
    // id; the write goes to a temporary file moved into place, so the reader never sees half a
    // line.
    const std::string installer = "#!/bin/sh\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n"
                                  "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > '" + out + ".tmp'; mv '" + out + ".tmp' '" +
                                  out + "'\n";
    Offer({{"restart.run", installer}}, true);
    Updater updater = MakeUpdater();
    ASSERT_TRUE(updater.CheckForUpdates()) << updater.GetError();
    // The description asked for a restart, and the check reports it.
    EXPECT_TRUE(updater.NeedsRestart());
    ASSERT_TRUE(updater.DownloadAll(nullptr)) << updater.GetError();
    // Returns while the installer still waits for its release.
    ASSERT_TRUE(updater.ApplyUpdates()) << updater.GetError();
    // The installer has not written yet: ApplyUpdates returned without waiting for it.
    EXPECT_FALSE(std::filesystem::exists(out));

    ASSERT_EQ(RunCommand("touch '" + release + "'"), 0);
    // Once released, the installer must finish within WaitUntil's 60 seconds.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
    int pid = 0, session = 0;
    ASSERT_EQ(std::sscanf(ReadFileBytes(out).c_str(), "%d %d", &pid, &session), 2);
    // The session id equals the pid, so the installer leads a session of its own.
    EXPECT_EQ(session, pid);
    // Not the test's session, so it is detached from the process that applied it.
    EXPECT_NE(session, ::getsid(0));
}

TEST_F(UpdaterTest, ADescriptionCutShortOrTrickledFailsWithItsOwnCause)
{
    // A second between bytes; the description's deadline is 2 seconds.
    Updater::SetTestOverrides("", SharedTestCertificates().caFile, 0, 2);
    // A single-file offer; each case fetches the description by its own path.
    Offer({{"a.run", "#!/bin/sh\n"}});
    const struct {
        const char* what;
        std::string path;
        std::string error;
    } cases[] = {
        {"cut short", "cut/20/update2.xml",
         "The update server ended the connection before all of the update description had come. Try again later."},
        {"a byte a second", "trickle/1000/update2.xml",
         "The update server sent the update description too slowly: it had not come in whole after 2 seconds. Try "
         "again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Updater updater(server_.Url(c.path), kProduct, 2, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(updater.CheckForUpdates());
        // Both fail well within 10 seconds, so the deadline, not the trickle's end, stops the
        // fetch.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(updater.GetError(), c.error);
    }
}

} // namespace
