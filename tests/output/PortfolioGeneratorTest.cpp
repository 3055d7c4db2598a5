/*
 * Tests the generator's output folders, its file helpers and its progress reporting. Each test
 * that makes a generator first sets up a TempRoot. Under it the generator makes a private working
 * folder, named with mkdtemp, and inside that one numbered output folder per generator. The tests
 * check folder names and modes, that numbers already on disk are skipped, that destroying a
 * generator removes its whole folder, and that abandoned working folders of dead runs are cleaned
 * while living ones stay. The file tests save a stream by its bare file name, read a file into a
 * zero-padded block and write every byte; progress tests read the bar of an idle job's form.
 */
#include "output/HTMLGenerator.h"
#include "output/PortfolioGenerator.h"
#include "output/ProgressThread.h"
#include "output/TForm15.h"

#include "model/Portfolio.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/output/GeneratorTestSupport.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QProgressBar>

#include <climits>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Uses lstat so a symbolic link is reported as itself, not its target; the 07777 mask drops the
// file-type bits and keeps the permission, setuid, setgid and sticky bits, so a private folder
// reads as 0700.
mode_t ModeOf(const fs::path& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Formats as eight upper-case hex digits, zero padded, the form output folder names take: 26 gives
// "0000001A".
std::string Hex8(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The folder's own name (without the path and final "/").
std::string LeafOf(const std::string& folder)
{
    // Output folders end with "/", so the path's last element is empty and parent_path() drops it
    // first: "/t/w/0000001A/" gives "/t/w/0000001A", whose filename is "0000001A".
    return fs::path(folder).parent_path().filename().string();
}

// A progress job whose Execute does nothing; it serves only as a sink whose progress form the
// tests read back.
class IdleJob : public ProgressThread {
public:
    IdleJob() : ProgressThread("Preview...", true) {}

protected:
    void Execute() override {}
};

} // namespace

TEST(PortfolioGeneratorTest, OutputFolderIsAPrivateNumberedFolderInTheWorkingFolder)
{
    TempRoot root;
    Portfolio portfolio;
    PortfolioGenerator first(&portfolio);
    PortfolioGenerator second(&portfolio);

    const std::string folder = first.GetOutputFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Two parent_path() steps on the output folder, whose name ends in "/", reach the folder
    // holding it; this line and the next expect that to be the working folder, and the working
    // folder to sit directly in the temporary root.
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), root.Working().parent_path());
    EXPECT_EQ(root.Working().parent_path().parent_path(), root.Path());
    // A name nobody else can take first: made with mkdtemp.
    const std::string working = root.Working().parent_path().filename().string();
    const std::string prefix = "VelmoraAlbumDesignerPro-" + std::to_string(::geteuid()) + "-";
    EXPECT_EQ(working.rfind(prefix, 0), 0u) << working;
    // mkdtemp fills in six characters, so the name is the prefix, with the effective user id
    // between dashes, plus exactly six more.
    EXPECT_EQ(working.size(), prefix.size() + 6) << working;
    EXPECT_EQ(ModeOf(root.Working()), 0700u);
    // Both the working folder and the output folder must be open to their owner only.
    EXPECT_EQ(ModeOf(folder), 0700u);

    const std::string leaf = LeafOf(folder);
    ASSERT_EQ(leaf.size(), 8u);
    EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF"), std::string::npos) << leaf;
    // The leaf is read back as hex so the next generator's number can be predicted: if this one is
    // 0000001A, the second must be 0000001B.
    const unsigned number = static_cast<unsigned>(std::stoul(leaf, nullptr, 16));
    EXPECT_EQ(LeafOf(second.GetOutputFolder()), Hex8(number + 1));
    // The base generator produces nothing: kind 0, and both Generate and ShowResult return false.
    EXPECT_EQ(first.GetKind(), 0);
    EXPECT_FALSE(first.Generate());
    EXPECT_FALSE(first.ShowResult());
}

TEST(PortfolioGeneratorTest, NumberWhoseFolderExistsIsSkipped)
{
    TempRoot root;
    Portfolio portfolio;
    auto first = std::make_unique<PortfolioGenerator>(&portfolio);
    const unsigned number = static_cast<unsigned>(std::stoul(LeafOf(first->GetOutputFolder()), nullptr, 16));
    // Left over from an earlier run that ended abruptly.
    const fs::path stale = root.Working() / Hex8(number + 1);
    fs::create_directory(stale);
    std::FILE* keep = std::fopen((stale / "keep.txt").c_str(), "w");
    ASSERT_NE(keep, nullptr);
    std::fputs("old", keep);
    std::fclose(keep);

    PortfolioGenerator next(&portfolio);
    // The taken number is skipped rather than reused or cleared: the next folder is number + 2 and
    // the planted file keeps its bytes.
    EXPECT_EQ(LeafOf(next.GetOutputFolder()), Hex8(number + 2));
    EXPECT_EQ(ReadFileBytes((stale / "keep.txt").string()), "old");
}

TEST(PortfolioGeneratorTest, FoldersAreDistinctAcrossThreadsAndRemovedWithEverythingInside)
{
    TempRoot root;
    Portfolio portfolio;
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    // 8 threads each make 25 HTMLGenerators at once, 200 in all; each thread has its own list, so
    // no two threads push to the same vector.
    std::vector<std::vector<std::unique_ptr<PortfolioGenerator>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(std::make_unique<HTMLGenerator>(&portfolio));
        });
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> folders;
    for (auto& list : made)
        for (auto& generator : list) {
            const std::string folder = generator->GetOutputFolder();
            EXPECT_TRUE(fs::is_directory(folder)) << folder;
            folders.insert(folder);
            // Something to remove: a file and a nested folder with a file.
            fs::create_directories(folder + "Data/deeper");
            std::FILE* f = std::fopen((folder + "Data/deeper/x.bin").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
    // Two generators handed the same folder would collapse into one set entry and the count would
    // fall below 200.
    EXPECT_EQ(folders.size(), static_cast<size_t>(kThreads * kEach));

    // Destroyed through the base: the whole folder goes.
    for (auto& list : made)
        list.clear();
    // Each folder still holds the nested file made above, so its removal must be recursive; the
    // working folder itself must survive the last generator.
    for (const std::string& folder : folders)
        EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_TRUE(fs::is_directory(root.Working()));
}

// What another user, or anyone, left in the shared temp folder under the
// name the working folder once had changes nothing: the working folder is a
// fresh one of ours, and what was planted stays as it was.
TEST(PortfolioGeneratorTest, WhatOthersMadeUnderTheOldFixedNameChangesNothing)
{
    Portfolio portfolio;
    // Each case plants something under the working folder's old fixed name; needsRoot marks the
    // case that needs another user's folder, which only root can create.
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const fs::path& old, const fs::path& elsewhere)> plant;
    };
    const Case cases[] = {
        {"another user's folder open to all", true,
         [](const fs::path& old, const fs::path&) { MakeFolderAsOtherUser(old, 0777); }},
        {"a link to another folder", false,
         [](const fs::path& old, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, old); }},
        {"a file", false,
         [](const fs::path& old, const fs::path&) { std::fclose(std::fopen(old.c_str(), "w")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the other-user case cannot be set up and is skipped.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // The root is then set to 01777, world-writable with the sticky bit, like a shared temp
        // folder where any user can create names.
        TempRoot root;
        ::chmod(root.Path().c_str(), 01777);
        TempDir elsewhere;
        const fs::path old = root.Path() / ("VelmoraAlbumDesignerPro-" + std::to_string(::geteuid()));
        c.plant(old, elsewhere.Path());
        struct stat before{};
        // The planted entry's mode and owner are recorded with lstat, without following a link, to
        // show afterwards that nothing touched it.
        ASSERT_EQ(::lstat(old.c_str(), &before), 0);

        std::unique_ptr<PortfolioGenerator> generator;
        // Making the generator must not throw, whatever sits under the old name.
        ASSERT_NO_THROW(generator = std::make_unique<PortfolioGenerator>(&portfolio));
        const fs::path working = fs::path(generator->GetOutputFolder()).parent_path().parent_path();
        EXPECT_EQ(working.parent_path(), root.Path());
        EXPECT_NE(working, old);
        struct stat st{};
        // With lstat, a symbolic link posing as the working folder fails the S_ISDIR check instead
        // of being followed.
        ASSERT_EQ(::lstat(working.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);

        // The cleanup must count and remove none of the planted entries, and must not follow the
        // link into elsewhere.
        EXPECT_EQ(PortfolioGenerator::RemoveAbandonedWorkingFolders(), 0);
        struct stat after{};
        ASSERT_EQ(::lstat(old.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
    }
}

namespace {

// A run of the program in a child process: it makes its working folder,
// tells where, and lives until killed.
class ChildRun {
public:
    // The pipe carries the child's working folder path back to the parent; if it cannot be made,
    // pid_ stays -1 and Folder() is empty, which the test asserts against.
    ChildRun()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        // In the child: asking for the working folder makes it; the path goes out with a newline,
        // then pause() waits until a signal ends the process, so it never returns into the test.
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string folder = PortfolioGenerator::GetWorkingFolder() + "\n";
            [[maybe_unused]] const ssize_t n = ::write(fds[1], folder.data(), folder.size());
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        // One read may return only part of the path, so the parent reads until a chunk ends in the
        // newline or the pipe closes; the newline is then dropped.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            if (folder_.append(buffer, static_cast<size_t>(n)).back() == '\n')
                break;
        ::close(fds[0]);
        if (!folder_.empty())
            folder_.pop_back();
    }
    ~ChildRun() { Kill(); }
    // SIGKILL gives the child no chance to clean up; waitpid makes sure the process is gone before
    // the test looks at its folder, and pid_ = -1 makes the destructor's later call do nothing.
    void Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    const std::string& Folder() const { return folder_; }

private:
    pid_t pid_ = -1;
    std::string folder_;
};

} // namespace

TEST(PortfolioGeneratorTest, WorkingFoldersOfKilledRunsGoAndThoseOfLivingRunsStay)
{
    TempRoot root;
    // The children first: a child forked later would share this process's folder.
    ChildRun living, killed;
    const std::string own = PortfolioGenerator::GetWorkingFolder();
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(living.Folder().empty());
    ASSERT_FALSE(killed.Folder().empty());
    EXPECT_NE(living.Folder(), killed.Folder());
    EXPECT_NE(living.Folder(), own);
    // The killed run's working folder gets an output folder with content, so its removal must be
    // recursive.
    fs::create_directories(killed.Folder() + "0000ABCD/Data");
    killed.Kill();

    // What an older version left in its fixed folder: output folders go,
    // its lock (which may still be held) stays.
    const fs::path legacy = root.Path() / ("VelmoraAlbumDesignerPro-" + std::to_string(::geteuid()));
    fs::create_directories(legacy / "0123ABCD" / "Images");
    std::fclose(std::fopen((legacy / "VelmoraAlbumDesignerPro.lock").c_str(), "w"));
    // A folder of our pattern that another user made is theirs to remove.
    const fs::path theirs = root.Path() / ("VelmoraAlbumDesignerPro-" + std::to_string(::geteuid()) + "-abcdef");
    // Giving the folder to another user needs root; without it the folder is not made and the
    // check for it is skipped too.
    if (::geteuid() == 0) {
        fs::create_directory(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    }

    // Two removals are counted: the killed child's working folder and the legacy output folder
    // 0123ABCD; the lock file, the living child's folder, this process's own and another user's
    // folder stay.
    EXPECT_EQ(PortfolioGenerator::RemoveAbandonedWorkingFolders(), 2);
    EXPECT_FALSE(fs::exists(killed.Folder()));
    EXPECT_FALSE(fs::exists(legacy / "0123ABCD"));
    EXPECT_TRUE(fs::exists(legacy / "VelmoraAlbumDesignerPro.lock"));
    EXPECT_TRUE(fs::is_directory(living.Folder()));
    EXPECT_TRUE(fs::is_directory(own));
    if (::geteuid() == 0)
        EXPECT_TRUE(fs::is_directory(theirs));

    living.Kill();
    // Once the living child is killed, its folder is the one left to remove, and this process's
    // working folder is still the same path afterwards.
    EXPECT_EQ(PortfolioGenerator::RemoveAbandonedWorkingFolders(), 1);
    EXPECT_FALSE(fs::exists(living.Folder()));
    EXPECT_EQ(PortfolioGenerator::GetWorkingFolder(), own);
}

TEST(PortfolioGeneratorTest, DateAndYearTexts)
{
    TempRoot root;
    Portfolio portfolio;
    PortfolioGenerator generator(&portfolio);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(generator.GetYearText(), std::to_string(today.year()));
    const std::string date = generator.GetDateText();
    // "d MMMM yyyy": no leading zero on the day, the month spelled out.
    EXPECT_EQ(date.rfind(std::to_string(today.day()) + " ", 0), 0u) << date;
    // The last five characters must be a space followed by the year text.
    EXPECT_EQ(date.substr(date.size() - 5), " " + generator.GetYearText()) << date;
    // With a one-digit day, "7 " and " yyyy" take 7 characters, so the length must exceed 7 for a
    // month name to fit between them.
    EXPECT_GT(date.size(), std::to_string(today.day()).size() + 6) << date;
}

TEST(PortfolioGeneratorTest, SaveStreamToFolderTakesOnlyTheFileNamePart)
{
    TempRoot root;
    Portfolio portfolio;
    PortfolioGenerator generator(&portfolio);
    const std::string out = generator.GetOutputFolder();
    fs::create_directory(out + "Data");

    TMemoryStream stream;
    // Writing 14 bytes leaves the position at the end, 14.
    stream.WriteBuffer("document bytes", 14);
    // Written from the first byte wherever the stream stands.
    ASSERT_EQ(stream.GetPosition(), 14);

    struct Case {
        const char* name;
        const char* pattern;
        const char* expected; // relative to the output folder, or null: refused
    };
    // Each name is cut to what follows its last "/" or "\", and that part goes into the pattern
    // after the output folder, where "\" also counts as a separator; ".", "..", an empty remainder
    // and a pattern asking for a third %s are refused, and format signs in a name are written
    // literally.
    const Case cases[] = {
        {"C:\\Docs\\My CV.doc", "%s\\Data\\%s", "Data/My CV.doc"},
        {"/home/artist/docs/Statement.pdf", "%s/Data/%s", "Data/Statement.pdf"},
        {"plain.txt", "%s\\%s", "plain.txt"},
        {"../x", "%s/Data/%s", "Data/x"},
        {"..\\..\\escape.txt", "%s/%s", "escape.txt"},
        {"C:\\Docs\\", "%s/Data/%s", nullptr},
        {"..", "%s/Data/%s", nullptr},
        {".", "%s/%s", nullptr},
        {"", "%s/%s", nullptr},
        {"%s%s%n.txt", "%s/%s", "%s%s%n.txt"},
        {"name.txt", "%s/Data/%s/%s", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ok = generator.SaveStreamToFolder(&stream, c.name, c.pattern);
        if (!c.expected) {
            EXPECT_FALSE(ok);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(ReadFileBytes(out + c.expected), "document bytes");
    }
    // A null stream is refused before any file is created.
    EXPECT_FALSE(generator.SaveStreamToFolder(nullptr, "a.txt", "%s/%s"));
    EXPECT_FALSE(fs::exists(out + "a.txt"));
    // Nothing landed outside the output folder.
    EXPECT_FALSE(fs::exists(root.Working() / "x"));
    EXPECT_FALSE(fs::exists(root.Working() / "escape.txt"));

    // An empty stream is an empty file.
    TMemoryStream empty;
    EXPECT_TRUE(generator.SaveStreamToFolder(&empty, "empty.bin", "%s/Data/%s"));
    EXPECT_TRUE(fs::exists(out + "Data/empty.bin"));
    EXPECT_EQ(fs::file_size(out + "Data/empty.bin"), 0u);
    // No folder to write into: failure, not a file somewhere else.
    EXPECT_FALSE(generator.SaveStreamToFolder(&stream, "a.txt", "%s/Missing/%s"));
}

TEST(PortfolioGeneratorTest, LoadFromDiskGivesTheBytesFollowedByEightZeros)
{
    TempDir dir;
    // Three sizes, empty, a short page and 70000 bytes, so the end padding is checked for each.
    for (const std::string& content : {std::string(), std::string("<html>text</html>"), std::string(70000, 'x')}) {
        SCOPED_TRACE(content.size());
        const std::string path = dir.Write("file.html", content);
        // size starts at a junk value and must be overwritten with the true length.
        std::uint32_t size = 12345;
        char* block = PortfolioGenerator::LoadFromDisk(path, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, content.size());
        EXPECT_EQ(std::string(block, size), content);
        // The block holds size + 8 bytes, and the last eight must all be zero, even for an empty
        // file.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(block[size + i], 0);
        // The block comes from the C allocator, so it is released with std::free.
        std::free(block);
    }
    std::uint32_t size = 777;
    // A missing file and a folder both give nullptr and leave size at its old 777.
    EXPECT_EQ(PortfolioGenerator::LoadFromDisk(dir / "missing.html", size), nullptr);
    EXPECT_EQ(PortfolioGenerator::LoadFromDisk(dir.Path().string(), size), nullptr);
    EXPECT_EQ(size, 777u);
}

TEST(PortfolioGeneratorTest, SaveToDiskWritesEveryByteOrFailsWithoutHarm)
{
    TempDir dir;
    EXPECT_TRUE(PortfolioGenerator::SaveToDisk(dir / "empty.html", ""));
    EXPECT_TRUE(fs::exists(dir / "empty.html"));
    EXPECT_EQ(fs::file_size(dir / "empty.html"), 0u);

    // 3 MiB + 17 bytes (3145745) of a repeating alphabet, so a short or misplaced write shows in
    // the comparison.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    const std::string path = dir.Write("page.html", "old page");
    // The file already holds "old page"; it must be replaced wholly, not just overwritten at its
    // start.
    EXPECT_TRUE(PortfolioGenerator::SaveToDisk(path, big));
    EXPECT_EQ(ReadFileBytes(path), big);

    EXPECT_FALSE(PortfolioGenerator::SaveToDisk(dir / "no/such/folder/page.html", "x"));
    EXPECT_FALSE(PortfolioGenerator::SaveToDisk("", "x"));

    // Any name the folder can hold can be written, the longest included
    // (a received document's name can be that long).
    const std::string longest = std::string(NAME_MAX - 4, 'n') + ".doc";
    // The name uses the whole NAME_MAX allowance: NAME_MAX - 4 letters plus ".doc", 255 characters
    // where NAME_MAX is 255.
    EXPECT_TRUE(PortfolioGenerator::SaveToDisk(dir / longest, "long"));
    EXPECT_EQ(ReadFileBytes(dir / longest), "long");
    fs::remove(dir / longest);

    // No temporary files stay behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
        ++files;
    // Only empty.html and page.html remain: the long file was removed and the failed saves left
    // nothing.
    EXPECT_EQ(files, 2);
}

TEST(PortfolioGeneratorTest, StepProgressReportsToTheSinkAndStopsAtTheMaximum)
{
    TempRoot root;
    Portfolio portfolio;
    PortfolioGenerator generator(&portfolio);
    // No sink: nothing to report and nothing counted.
    generator.SetStepCount(5);
    // Called before any sink is set, this step must do nothing and must not count toward the later
    // steps.
    generator.StepProgress();

    IdleJob job;
    generator.SetProgressSink(&job);
    // With 5 steps the bar's maximum is 4, the count minus one, so the fourth step fills it.
    generator.SetStepCount(5);
    TForm15* form = job.ProgressForm();
    struct Seen {
        int position, maximum;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 6; ++i) {
        generator.StepProgress();
        seen.push_back({form->BarPosition(), form->BarMaximum()});
    }
    // Steps 1..4 show; 5 and 6 lie above the maximum of 4 and leave it full.
    const Seen expected[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 4}, {4, 4}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].position, expected[i].position) << "step " << i + 1;
        EXPECT_EQ(seen[i].maximum, expected[i].maximum) << "step " << i + 1;
    }
    // A new count starts over.
    generator.SetStepCount(3);
    // Count 3 gives maximum 2, and the position restarts from 0, showing 1 after one step.
    generator.StepProgress();
    EXPECT_EQ(form->BarPosition(), 1);
    EXPECT_EQ(form->BarMaximum(), 2);
}

TEST(PortfolioGeneratorTest, WorkPastTheDeclaredStepsShowsTheBusyBarNotAFullOne)
{
    TempRoot root;
    Portfolio portfolio;
    PortfolioGenerator generator(&portfolio);
    IdleJob job;
    generator.SetProgressSink(&job);
    TForm15* form = job.ProgressForm();
    // 3 steps give a bar maximum of 2.
    generator.SetStepCount(3);
    // Work before the first step that gives no measure of its own.
    generator.ShowBusy();
    EXPECT_TRUE(form->BarBusy());
    struct Seen {
        bool busy;
        int position;
    } expected[] = {{false, 1}, {false, 2}, {true, 2}, {true, 2}};
    for (const Seen& step : expected) {
        generator.StepProgress();
        EXPECT_EQ(form->BarBusy(), step.busy);
        EXPECT_EQ(form->BarPosition(), step.position);
        const QProgressBar* bar = form->ProgressBar1;
        // A QProgressBar whose minimum equals its maximum draws the busy indicator, so this ties
        // BarBusy() to what is on screen.
        EXPECT_EQ(bar->minimum() == bar->maximum(), step.busy) << "what the user sees";
    }
}

TEST(PortfolioGeneratorTest, DeleteFolderRemovesTheTreeOnce)
{
    TempRoot root;
    Portfolio portfolio;
    PortfolioGenerator generator(&portfolio);
    const std::string folder = generator.GetOutputFolder();
    fs::create_directories(folder + "Images/sub");
    EXPECT_TRUE(generator.DeleteFolder());
    EXPECT_FALSE(fs::exists(folder));
    // The second call finds no folder and returns false.
    EXPECT_FALSE(generator.DeleteFolder());
}
