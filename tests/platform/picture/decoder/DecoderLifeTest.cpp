// How a decoder lives and ends beside the program: which executable may
// run as one, its time bounds (its own and the program's, each holding
// without the other), its priority, its output, its death with the
// program, and the one message when none can run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FreeImage/FreeBitmap.h"
#include "platform/picture/DecoderPool.h"
#include "tests/support/LibJpegPictures.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using decoder::Op;

const decoder::Limits kTestLimits{uint64_t{1} << 30, 1, 20};

class DecoderLife : public ::testing::Test {
protected:
    void SetUp() override
    {
        decoder::testing::EnableHooks();
        decoder::testing::SetLimits(kTestLimits);
    }
    void TearDown() override
    {
        decoder::testing::SearchDecoderFrom("");
        decoder::testing::SetLimits(decoder::Limits{});
    }
};

bool LoadsAJpeg()
{
    const std::vector<uint8_t> jpeg = CompressJpeg({.width = 64, .height = 48});
    TFreeBitmap bitmap;
    return bitmap.LoadFromMemory(jpeg.data(), DWORD(jpeg.size())) && bitmap.GetWidth() == 64;
}

decoder::Result Hook(Op op, int64_t arg = 0)
{
    const int64_t args[6] = {arg};
    const uint8_t none = 0;
    return decoder::Run(op, args, &none, 1);
}

std::string Link(pid_t pid, int fd)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
}

// Whether the process ends within seconds (it need not be our child).
bool Ends(pid_t pid, int seconds)
{
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return errno == ESRCH;
    pollfd p{handle, POLLIN, 0};
    const bool ended = ::poll(&p, 1, seconds * 1000) == 1;
    ::close(handle);
    return ended;
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms)
{
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

}  // namespace

// The alarm a decoder sets itself ends it when nothing else does, and the
// program's own wait ends one that took its alarm off.
TEST_F(DecoderLife, AStuckDecoderIsEndedByItsOwnAlarmAndWithoutItByTheProgram)
{
    decoder::testing::SetLimits({kTestLimits.memoryBytes, kTestLimits.cpuSeconds, 2});
    ASSERT_TRUE(LoadsAJpeg());
    const struct {
        const char* name;
        Op op;
        int endedBy;
    } cases[] = {
        {"its own alarm", Op::TestHang, SIGALRM},
        {"the program's wait", Op::TestHangUnwatched, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::chrono::steady_clock::now();
        const decoder::Result result = Hook(c.op);
        EXPECT_EQ(result.kind, decoder::Result::Failed);
        EXPECT_EQ(result.refusal, decoder::kDecoderGaveUpRefusal);
        const int status = decoder::testing::LastEnd();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.endedBy);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
        EXPECT_TRUE(LoadsAJpeg());
    }
}

// A decoder's processor time is the program's to count per picture; the
// decoder's own hard limit is for its whole life, and the program retires
// it before a picture could run into that.
TEST_F(DecoderLife, ProcessorTimeIsCountedPerPictureAndADecoderIsRetiredBeforeItsLifeRunsOut)
{
    ASSERT_TRUE(LoadsAJpeg());
    const int started = decoder::testing::Started();
    // Each under the second a picture may take; together far past the
    // processor time of one decoder's life.
    for (int i = 0; i < 14; ++i) {
        const decoder::Result result = Hook(Op::TestSpend, 700);
        ASSERT_EQ(result.kind, decoder::Result::Done) << i << ": " << result.refusal;
    }
    EXPECT_GT(decoder::testing::Started(), started);
    const decoder::Result looped = Hook(Op::TestLoop);
    EXPECT_EQ(looped.kind, decoder::Result::Failed);
    const int status = decoder::testing::LastEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(DecoderLife, DecodersWriteNothingWhereTheProgramsOutputGoes)
{
    ASSERT_TRUE(LoadsAJpeg());
    for (const pid_t pid : decoder::testing::Running())
        for (const int fd : {0, 1, 2})
            EXPECT_EQ(Link(pid, fd), "/dev/null") << fd;
}

// Started while a background thread runs at a lower priority, a decoder
// serves the user's work too: it runs at the program's priority.
TEST_F(DecoderLife, ADecoderRunsAtTheProgramsPriorityWhoeverNeededItFirst)
{
    decoder::testing::EndAll();
    errno = 0;
    const int programNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    ASSERT_EQ(errno, 0);
    bool loaded = false;
    std::thread background([&] {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(programNice + 15, 19));
        loaded = LoadsAJpeg();
    });
    background.join();
    ASSERT_TRUE(loaded);
    const std::vector<pid_t> running = decoder::testing::Running();
    ASSERT_FALSE(running.empty());
    for (const pid_t pid : running) {
        errno = 0;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(pid)), programNice);
    }
}

// A program that dies without a word takes its decoders along.
TEST_F(DecoderLife, DecodersDieWithTheProgram)
{
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(report[0]);
        pid_t pid = -1;
        if (LoadsAJpeg() && !decoder::testing::Running().empty())
            pid = decoder::testing::Running().front();
        (void)::write(report[1], &pid, sizeof pid);
        for (;;)
            ::pause();
    }
    ::close(report[1]);
    pid_t decoderPid = -1;
    pollfd p{report[0], POLLIN, 0};
    const bool reported = ::poll(&p, 1, 60'000) == 1 && ::read(report[0], &decoderPid, sizeof decoderPid) == sizeof decoderPid;
    ::close(report[0]);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_TRUE(reported);
    ASSERT_GT(decoderPid, 0);
    EXPECT_TRUE(Ends(decoderPid, 20));
}

// A decoder whose program is gone before it could ask to die with it does
// not start serving.
TEST(DecoderStart, ADecoderWhoseProgramIsGoneRunsNoFurther)
{
    const std::string path = decoder::DecoderExecutable();
    ASSERT_FALSE(path.empty());
    // Its parent is this test, not the process it is told of.
    std::string parent = "--parent=" + std::to_string(::getpid() + 100000);
    char* argv[] = {const_cast<char*>(path.c_str()), parent.data(), nullptr};
    char* env[] = {nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), decoder::kDecoderOrphanedExit);
}

// Only a decoder no one but its owner may change runs, found beside the
// program or in its library folder and nowhere else.
TEST(DecoderStart, OnlyADecoderNobodyElseMayChangeIsFound)
{
    TempDir root;
    const fs::path base = root.Path();
    fs::permissions(base, fs::perms(0755));
    const auto folder = [&](const std::string& name, fs::perms perms) {
        fs::create_directories(base / name);
        fs::permissions(base / name, perms);
        return base / name;
    };
    const fs::perms owned = fs::perms(0755);
    const std::string decoderText = "#!/bin/sh\nexit 0\n";

    const fs::path beside = folder("beside", owned);
    WriteFile(beside / "velmora-decoder", decoderText, owned);
    EXPECT_EQ(decoder::DecoderExecutableFrom(beside.string()), (beside / "velmora-decoder").string());

    const fs::path installed = folder("prefix/bin", owned);
    const fs::path lib = folder("prefix/lib/velmora-voravev", owned);
    WriteFile(lib / "velmora-decoder", decoderText, owned);
    EXPECT_EQ(fs::path(decoder::DecoderExecutableFrom(installed.string())), fs::canonical(lib / "velmora-decoder"));

    struct Case {
        const char* name;
        fs::perms folderPerms, filePerms;
        bool linkToShared;
    };
    const Case refused[] = {
        {"writable by its group", owned, fs::perms(0775), false},
        {"writable by anyone", owned, fs::perms(0757), false},
        {"not executable", owned, fs::perms(0644), false},
        {"in a folder anyone may write", fs::perms(0777), owned, false},
        {"linked to from a folder anyone may write in", fs::perms(01777), owned, true},
    };
    int n = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const fs::path at = folder("case" + std::to_string(n++), c.folderPerms);
        if (c.linkToShared) {
            const fs::path program = folder("program" + std::to_string(n), owned);
            WriteFile(at / "velmora-decoder", decoderText, c.filePerms);
            fs::create_symlink(at / "velmora-decoder", program / "velmora-decoder");
            EXPECT_EQ(decoder::DecoderExecutableFrom(program.string()), "");
        } else {
            WriteFile(at / "velmora-decoder", decoderText, c.filePerms);
            EXPECT_EQ(decoder::DecoderExecutableFrom(at.string()), "");
        }
    }
    // Another user's.
    if (::getuid() == 0) {
        const fs::path theirs = folder("theirs", owned);
        WriteFile(theirs / "velmora-decoder", decoderText, owned);
        ASSERT_EQ(::chown((theirs / "velmora-decoder").c_str(), 65534, 65534), 0);
        EXPECT_EQ(decoder::DecoderExecutableFrom(theirs.string()), "");
    }
    EXPECT_EQ(decoder::DecoderExecutableFrom((base / "nothing-here").string()), "");
}

// No decoder, or one that cannot start: every picture fails at once with
// one cause that says what to do, and no decoder is started for each.
TEST_F(DecoderLife, WithoutAWorkingDecoderPicturesFailAtOnceWithOneCause)
{
    TempDir root;
    fs::permissions(root.Path(), fs::perms(0755));
    const struct {
        const char* name;
        const char* script;  // nullptr: none there
        const char* cause;
    } cases[] = {
        {"none found", nullptr, "not installed"},
        {"one that cannot start", "#!/bin/sh\nexit 71\n", "cannot run on this system"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root.Path() / std::to_string(n++);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
        if (c.script)
            WriteFile(folder / "velmora-decoder", c.script, fs::perms(0755));
        decoder::testing::SearchDecoderFrom(folder.string());
        ASSERT_EQ(decoder::Unavailable(), "");
        const std::vector<uint8_t> jpeg = CompressJpeg({.width = 64, .height = 48});
        TFreeBitmap first;
        EXPECT_FALSE(first.LoadFromMemory(jpeg.data(), DWORD(jpeg.size())));
        const std::string cause = decoder::Unavailable();
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        EXPECT_NE(cause.find("install"), std::string::npos) << cause;
        const int started = decoder::testing::Started();
        const auto before = std::chrono::steady_clock::now();
        const int64_t args[6] = {};
        const decoder::Result again = decoder::Run(Op::FreeImageHeader, args, jpeg.data(), jpeg.size());
        EXPECT_EQ(again.kind, decoder::Result::Failed);
        EXPECT_EQ(again.refusal, cause);
        EXPECT_EQ(decoder::testing::Started(), started);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    }
    decoder::testing::SearchDecoderFrom("");
    EXPECT_EQ(decoder::Unavailable(), "");
    EXPECT_TRUE(LoadsAJpeg());
}
