/*
 * Tests the SimpleMAPI account, which hands a message to the desktop mail program through
 * xdg-email. The fixture's hook writes the mailto URI it receives to a file, and MailtoParameters
 * parses that back into decoded parameters, so the tests can check subject, body and the
 * attachment path. The tests cover a hand-over, empty fields left out, failure texts, the private
 * attachment copies and their removal across runs, a missing xdg-email, and which registry values
 * Load and Save touch. PATH, HOOK_OUT and HOOK_EXIT are process-wide state that SetUp sets and
 * TearDown restores.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "model/Options.h"
#include "platform/registry/RegistryIniFile.h"
#include "platform/mapi/Mapi.h"
#include "platform/shell/PrivateCopy.h"
#include "services/SimpleMAPI.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace fs = std::filesystem;

namespace {

// Decodes each %XX as one byte, read as hex by stoi; for example "100%25" becomes "100%". A '%'
// without two characters after it is copied as it stands, and '+' is left alone.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The parameters of a "mailto:?a=b&c=d" URI, decoded.
std::map<std::string, std::string> MailtoParameters(const std::string& uri)
{
    // Keys are split on the first '=' and are not decoded; a part without '=' maps to an empty
    // value, and a repeated key keeps its last value. For example
    // "mailto:?subject=a%20b&attach=/x" gives subject "a b" and attach "/x".
    std::map<std::string, std::string> out;
    const auto q = uri.find('?');
    // Returns an empty map unless the URI starts with "mailto:" (rfind at position 0) and holds a
    // '?'.
    if (uri.rfind("mailto:", 0) != 0 || q == std::string::npos)
        return out;
    std::string rest = uri.substr(q + 1);
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('&', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        const auto eq = pair.find('=');
        out[pair.substr(0, eq)] = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

// The real xdg-email, with a hook first on PATH that records the mailto URI
// it is given and exits with the code the test chooses.
class SimpleMAPITest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        oldPath_ = std::getenv("PATH");
        // The hook writes its first argument, the URI, to HOOK_OUT without a newline and exits
        // with HOOK_EXIT, or 0 when that is unset.
        const std::string hook = hookDir_.Write("xdg-email-hook.sh",
                                                "#!/bin/sh\nprintf '%s' \"$1\" > \"$HOOK_OUT\"\nexit \"${HOOK_EXIT:-0}\"\n");
        // owner_all includes the execute bit, which the script needs to be run.
        fs::permissions(hook, fs::perms::owner_all);
        setenv("PATH", (hookDir_.Path().string() + ":" + oldPath_).c_str(), 1);
        setenv("HOOK_OUT", (hookDir_ / "uri").c_str(), 1);
        setenv("HOOK_EXIT", "0", 1);
        // The length is given because the bytes hold a NUL, at which the string constructor would
        // otherwise stop; the NUL and the 0xff byte show that copies are byte-exact.
        attachment_ = files_.Write("portfolio.pdf", std::string("%PDF-1.4\n\0\xff binary", 18));
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("HOOK_OUT");
        unsetenv("HOOK_EXIT");
        RegistryTest::TearDown();
    }
    // Reads what the hook recorded for the latest hand-over in this process.
    std::string Uri() const { return ReadFileBytes(hookDir_ / "uri"); }

    TempDir hookDir_, files_;
    std::string oldPath_, attachment_;
};

} // namespace

TEST_F(SimpleMAPITest, HandsSubjectBodyAndAPrivateCopyToTheMailClient)
{
    SimpleMAPI a;
    EXPECT_EQ(a.GetTypeName(), Options::Instance()->GetDefaultMailClient());
    EXPECT_EQ(a.GetDisplayName(), a.GetTypeName());
    EXPECT_FALSE(a.IsEditable());
    EXPECT_FALSE(a.UsesComposeForm());
    // The '&' in the subject must arrive escaped: unescaped, it would split the parameter in
    // MailtoParameters and the subject check would fail.
    a.SetSubject("Portfolio & Skizzen – Ölbilder");
    a.SetBody("Hello\r\n\r\nsee attached; 100% mine\r\n");
    a.SetAttachment(attachment_);
    ASSERT_TRUE(a.Send()) << a.GetText();
    EXPECT_EQ(a.GetText(), "");
    EXPECT_EQ(a.SentText(), "The message was handed to your mail program.");

    auto p = MailtoParameters(Uri());
    EXPECT_EQ(p["subject"], "Portfolio & Skizzen – Ölbilder");
    // One line end per line: no CR of ours doubled by the tool.
    EXPECT_EQ(p["body"].find("\r\r"), std::string::npos) << p["body"];
    // rfind at position 0 is a prefix check: the body may carry more text after the given lines.
    EXPECT_EQ(p["body"].rfind("Hello\r\n\r\nsee attached; 100% mine", 0), 0u) << p["body"];
    const std::string copy = p["attach"];
    // The URI names a copy in the private "Mail" cache folder under the original file name, never
    // the original itself.
    EXPECT_NE(copy, attachment_);
    EXPECT_EQ(fs::path(copy).filename(), "portfolio.pdf");
    EXPECT_EQ(copy.rfind(PrivateCacheFolder("Mail"), 0), 0u) << copy;
    // The client reads the file after the job has deleted its own.
    fs::remove(attachment_);
    EXPECT_EQ(ReadFileBytes(copy), std::string("%PDF-1.4\n\0\xff binary", 18));
}

TEST_F(SimpleMAPITest, EmptySubjectAndBodyAreLeftOut)
{
    SimpleMAPI a;
    a.SetSubject("");
    a.SetBody("");
    a.SetAttachment(attachment_);
    ASSERT_TRUE(a.Send()) << a.GetText();
    const auto p = MailtoParameters(Uri());
    EXPECT_EQ(p.count("subject"), 0u) << Uri();
    EXPECT_EQ(p.count("body"), 0u) << Uri();
    EXPECT_EQ(p.count("attach"), 1u) << Uri();
}

TEST_F(SimpleMAPITest, FailuresSayWhatWentWrongInTheUsersTerms)
{
    // A desktop that names no mail program: xdg-email itself answers 3.
    TempDir noClient;
    // The stub is named xdg-email and goes first on PATH only in the no-mail-program case, where
    // it shadows the real tool.
    const std::string stub = noClient.Write("xdg-email", "#!/bin/sh\necho 'xdg-email: no method available' >&2\nexit 3\n");
    fs::permissions(stub, fs::perms::owner_all);
    struct Case {
        const char* what;
        const char* hookExit;
        bool missingAttachment;
        bool noMailProgram;
        std::string text;
    } cases[] = {
        {"the mail program fails", "3", false, false,
            "Your mail program reported a failure and did not take the message. Please check the default e-mail "
            "program in your desktop's settings, or send with an e-mail account instead."},
        {"the attachment is missing", "0", true, false, "The file to attach was not found: " + (files_ / "missing.pdf")},
        {"no mail program is set up", "0", false, true,
            "No mail program is set up. Please choose a default e-mail program in your desktop's settings."},
    };
    // Counts the regular files under the Mail cache folder, leaving out ".run.lock"; comparing the
    // count before and after shows that failed sends leave no copy.
    auto copies = [] {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(PrivateCacheFolder("Mail")))
            n += e.is_regular_file() && e.path().filename() != ".run.lock";
        return n;
    };
    const size_t before = copies();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // HOOK_EXIT "3" makes the hook exit with 3 in the first case; the other cases exit 0, so
        // their failures come from elsewhere.
        setenv("HOOK_EXIT", c.hookExit, 1);
        if (c.noMailProgram)
            setenv("PATH", (noClient.Path().string() + ":" + oldPath_).c_str(), 1);
        SimpleMAPI a;
        a.SetAttachment(c.missingAttachment ? files_ / "missing.pdf" : attachment_);
        EXPECT_FALSE(a.Send());
        EXPECT_EQ(a.GetText(), c.text);
        // PATH goes back to the hook folder after every case, so the stub shadows xdg-email only
        // for its own case.
        setenv("PATH", (hookDir_.Path().string() + ":" + oldPath_).c_str(), 1);
    }
    // Copies of failed hand-overs do not pile up.
    EXPECT_EQ(copies(), before);
}

namespace {

// The copy's path in the mailto URI xdg-email was given.
std::string HandedCopy(const std::string& uri)
{
    return MailtoParameters(uri)["attach"];
}

} // namespace

// Uses a child process as a second run of the program to show that each run keeps its copies apart
// and that RemoveMailCopiesOfEndedRuns removes only the folders of runs that have ended.
TEST_F(SimpleMAPITest, CopiesOutliveTheirRunAndGoAtTheNextStartAfterIt)
{
    // A cache folder of this test's own: no run folder of an earlier test
    // is shared with the child.
    TempDir cache;
    // An unset XDG_CACHE_HOME is kept as an empty string, which the last line sets back.
    const std::string oldCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);

    // Another run of the program in a child process, forked before this
    // process makes a run folder of its own: it hands a file over, tells the
    // copy, and ends when released.
    int told[2], release[2];
    // `told` carries the child's copy path to the parent; `release` keeps the child alive until
    // the parent closes its write end.
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(told[0]);
        ::close(release[1]);
        // A URI file of the child's own, so the parent's Uri() reads only its own hand-over.
        setenv("HOOK_OUT", (hookDir_ / "child-uri").c_str(), 1);
        SimpleMAPI a;
        a.SetAttachment(attachment_);
        const std::string copy = a.Send() ? HandedCopy(ReadFileBytes(hookDir_ / "child-uri")) : "";
        // The path goes with a newline as end marker; an empty path means the child's Send failed,
        // which the parent's ASSERT reports.
        [[maybe_unused]] ssize_t n = ::write(told[1], (copy + "\n").data(), copy.size() + 1);
        char c;
        // The read blocks until the parent closes release[1] and then returns 0; _exit skips the
        // destructors of the child's copies of the temp folders, which would otherwise delete the
        // parent's files.
        n = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(release[0]);
    std::string other;
    char c;
    // Reads byte by byte until the newline, or until EOF if the child ended early.
    while (::read(told[0], &c, 1) == 1 && c != '\n')
        other += c;
    ::close(told[0]);
    ASSERT_FALSE(other.empty()) << "the child's hand-over failed";

    SimpleMAPI a;
    a.SetAttachment(attachment_);
    ASSERT_TRUE(a.Send()) << a.GetText();
    const std::string own = HandedCopy(Uri());
    // The copy's grandparent is the run's folder; the two processes must have different ones.
    EXPECT_NE(fs::path(own).parent_path().parent_path(), fs::path(other).parent_path().parent_path())
        << "each run keeps its copies in a folder of its own";

    // Both runs live: both copies stay.
    EXPECT_EQ(RemoveMailCopiesOfEndedRuns(), 0);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(own));

    // The other run ends; its mail program may still read the copy until a
    // later start, which removes it and leaves the living run's.
    ::close(release[1]);
    // waitpid makes sure the child has ended before the next clean-up.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(fs::exists(other));
    // Exactly one run's folder goes, whole, while this run's copy stays byte-exact.
    EXPECT_EQ(RemoveMailCopiesOfEndedRuns(), 1);
    EXPECT_FALSE(fs::exists(fs::path(other).parent_path().parent_path()));
    EXPECT_EQ(ReadFileBytes(own), std::string("%PDF-1.4\n\0\xff binary", 18));

    setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
}

TEST_F(SimpleMAPITest, WithoutXdgEmailOnPathTheUserIsToldWhatToInstall)
{
    // PATH holds only the hook folder, where there is a hook but no xdg-email.
    setenv("PATH", hookDir_.Path().c_str(), 1);
    SimpleMAPI a;
    a.SetAttachment(attachment_);
    EXPECT_FALSE(a.Send());
    EXPECT_EQ(a.GetText(), "No mail program can be started: xdg-email is not installed (Debian package xdg-utils).");
}

TEST_F(SimpleMAPITest, LoadAndSaveTouchOnlyTheDefaultFlag)
{
    // An account section marked IsDefault under the emailer key; Load and Save must leave it as it
    // is.
    TRegistryIniFile accounts(Emailer::RegistryKey());
    accounts.WriteString("a@example.org", "", "SMTP");
    accounts.WriteString("a@example.org", "IsDefault", "1");
    const std::string before = ReadFileBytes(HivePath());

    SimpleMAPI a;
    // Loading an account's name does not take over that account's IsDefault value.
    a.Load("a@example.org");
    EXPECT_FALSE(a.GetIsDefault());
    a.SetIsDefault(true);
    // Save returns nullptr on success and writes only IsSimpleMAPIDefault into the Email section.
    EXPECT_EQ(a.Save(), nullptr);
    TRegistryIniFile settings(Options::SettingsKey);
    EXPECT_EQ(settings.ReadString("Email", "IsSimpleMAPIDefault", ""), "1");
    EXPECT_EQ(settings.ReadSection("Email"), std::vector<std::string>{"IsSimpleMAPIDefault"});
    EXPECT_EQ(accounts.ReadString("a@example.org", "IsDefault", ""), "1");
    // DeleteFromRegistry returns false and leaves the account section alone.
    EXPECT_FALSE(a.DeleteFromRegistry());
    EXPECT_EQ(accounts.ReadSections(), std::vector<std::string>{"a@example.org"});

    SimpleMAPI b;
    // A fresh object loaded with an empty name reads back the flag `a` saved.
    b.Load("");
    EXPECT_TRUE(b.GetIsDefault());
}
