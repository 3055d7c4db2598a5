/*
 * Tests of SafeWriteFile and TSafeFileStream, which replace a file only once new content is whole:
 * nothing about the target changes until Commit, a failed or abandoned save leaves the old file
 * and no extra names, and a replaced file ends up with a new inode that keeps its old permissions.
 * The helpers read the result back from the folder (names, modes, inodes). ScopedUmask and
 * ScopedFileSizeLimit change process-wide state only for their scope and restore it in their
 * destructors. Links are followed to the file they name, except in the cases the sticky-folder
 * test sets out.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/SafeFileWriter.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Lists only the folder's top level, so an equal set shows that no temporary or stray entry is
// left beside the target.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Counts entries at any depth whose name starts with a dot, which these tests treat as leftover
// temporary files. A directory entry's filename is never empty, so front() always has a character
// to read.
int LeftoverTemporaryFiles(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        count += entry.path().filename().string().front() == '.';
    return count;
}

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file-type bits,
// so the result compares directly with values like 0640. If stat fails, the failure is recorded
// and the zeroed stat gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The inode tells whether the path now names a different file from before, which is what a replace
// by rename gives.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// umask returns the previous mask, which the destructor puts back. The mask applies to every file
// the process creates while the object lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Caps the size a file of this process may grow to, so that a write fails
// with EFBIG even for root, who passes every permission check.
class ScopedFileSizeLimit {
public:
    // Only the soft limit is lowered and the hard one is kept, so the destructor can raise it back
    // without privilege. SIGXFSZ is ignored because its default action ends the process; while it
    // is ignored, a write past the limit fails with EFBIG instead.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

// The mode must be 0666 with the umask bits removed: mask 022 gives 0644, 077 gives 0600, and 002
// gives 0664.
TEST(SafeFileWriter, NewFileGetsWhatAnOrdinaryCreateWouldGive)
{
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const std::string path = dir / "new.txt";
        {
            ScopedUmask scoped(mask);
            std::string error;
            ASSERT_TRUE(SafeWriteFile(path, "fresh", 5, &error)) << error;
        }
        EXPECT_EQ(ReadFileBytes(path), "fresh");
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"new.txt"});
    }
}

// Under umask 077 a fresh file would get 0600, so a matching mode shows the old one was copied.
// 0444 shows that a read-only file is still replaced.
TEST(SafeFileWriter, ReplacedFileKeepsItsPermissions)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string path = dir.Write("old.cfg", "old content that is longer");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const ino_t before = InodeOf(path);
        ScopedUmask scoped(077);
        std::string error;
        ASSERT_TRUE(SafeWriteFile(path, "new", 3, &error)) << error;
        EXPECT_EQ(ReadFileBytes(path), "new");
        EXPECT_EQ(ModeOf(path), mode);
        // A new file took the old one's place; it was not rewritten in place.
        EXPECT_NE(InodeOf(path), before);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"old.cfg"});
    }
}

// The 0600 argument sets the mode of a file that does not exist yet. After the chmod to 0640, the
// second save keeps 0640 instead of applying 0600 again.
TEST(SafeFileWriter, CallerModeAppliesOnlyToANewFile)
{
    TempDir dir;
    {
        TSafeFileStream file(dir / "hive.reg", 0600);
        file.WriteBuffer("a", 1);
        ASSERT_TRUE(file.Commit()) << file.ErrorText();
    }
    EXPECT_EQ(ModeOf(dir / "hive.reg"), 0600u);

    ASSERT_EQ(::chmod((dir / "hive.reg").c_str(), 0640), 0);
    {
        TSafeFileStream file(dir / "hive.reg", 0600);
        file.WriteBuffer("b", 1);
        ASSERT_TRUE(file.Commit()) << file.ErrorText();
    }
    EXPECT_EQ(ModeOf(dir / "hive.reg"), 0640u);
    EXPECT_EQ(ReadFileBytes(dir / "hive.reg"), "b");
}

// The write lands in the file at the end of the link chain, and every link stays a link. Relative
// link text is read against the link's own folder. For example, first leads to second, and second
// leads to sub/real.xml.
TEST(SafeFileWriter, SymbolicLinksAreWrittenThrough)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // link name, link text
        std::string saveAs;
        std::string replaced;
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link", {{"link.xml", "real.xml"}}, "link.xml", "real.xml", true},
        {"link into a sub-folder", {{"link.xml", "sub/real.xml"}}, "link.xml", "sub/real.xml", true},
        {"chain of links", {{"first", "second"}, {"second", "sub/real.xml"}}, "first", "sub/real.xml", true},
        {"link to a missing file", {{"link.xml", "sub/made.xml"}}, "link.xml", "sub/made.xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The sub folder is made in every case, so the missing-target case can create
        // sub/made.xml.
        fs::create_directory(dir.Path() / "sub");
        if (c.targetExists) {
            dir.Write(c.replaced, "old");
            ASSERT_EQ(::chmod((dir / c.replaced).c_str(), 0640), 0);
        }
        for (const auto& [name, text] : c.links)
            fs::create_symlink(text, dir.Path() / name);

        std::string error;
        ASSERT_TRUE(SafeWriteFile(dir / c.saveAs, "new", 3, &error)) << error;

        for (const auto& link : c.links)
            EXPECT_TRUE(fs::is_symlink(dir.Path() / link.first)) << link.first;
        EXPECT_EQ(ReadFileBytes(dir / c.replaced), "new");
        EXPECT_EQ(ReadFileBytes(dir / c.saveAs), "new");
        if (c.targetExists) {
            EXPECT_EQ(ModeOf(dir / c.replaced), 0640u);
        }
        // The recursive count also covers the sub folder where the target lives.
        EXPECT_EQ(LeftoverTemporaryFiles(dir.Path()), 0);
    }
}

// TargetName is the resolved path of the real file. After commit, the other folder holds only
// real.bin, so nothing is left beside the file that was written.
TEST(SafeFileWriter, AbsoluteLinkToAnotherFolder)
{
    TempDir dir;
    TempDir elsewhere;
    const std::string real = elsewhere.Write("real.bin", "old");
    fs::create_symlink(real, dir.Path() / "link.bin");
    TSafeFileStream file(dir / "link.bin");
    EXPECT_EQ(file.TargetName(), real);
    file.WriteBuffer("new", 3);
    ASSERT_TRUE(file.Commit()) << file.ErrorText();
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.bin"));
    EXPECT_EQ(ReadFileBytes(real), "new");
    EXPECT_EQ(Names(elsewhere.Path()), std::set<std::string>{"real.bin"});
}

// In a folder everyone may write into and only owners may delete from, a
// link is followed only when it is the saving user's or the folder owner's,
// as the kernel's own rule for such folders has it.
TEST(SafeFileWriter, LinksInASharedStickyFolderAreFollowedOnlyWhenTrusted)
{
    const uid_t self = ::geteuid();
    constexpr uid_t kOther = 65534, kAdministrator = 65533;
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a shared folder", 01777, kAdministrator, kOther, false},
        {"another user's link in the user's own shared folder", 01777, self, kOther, false},
        {"the user's own link in the user's own shared folder", 01777, self, self, true},
        {"the user's own link", 01777, kAdministrator, self, true},
        {"the folder owner's link", 01777, kAdministrator, kAdministrator, true},
        {"a folder that is not sticky", 00777, kAdministrator, kOther, true},
        {"a sticky folder only its group may write into", 01775, kAdministrator, kOther, true},
    };
    // Making a folder or link owned by another user needs root. When not run as root, those cases
    // are counted here and reported as skipped at the end, after the runnable ones have run.
    int needRoot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // When not root, only the case where the user owns both the folder and the link can be set
        // up, so 6 of the 7 cases are skipped.
        if (self != 0 && (c.folderOwner != self || c.linkOwner != self)) {
            ++needRoot;
            continue;
        }
        TempDir dir, mine;
        const std::string important = mine.Write("important.txt", "the user's notes");
        const fs::path shared = dir.Path() / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        const fs::path link = shared / "portfolio.pdf";
        fs::create_symlink(important, link);
        // lchown changes the owner of the link itself, not of the file it points to, and the
        // sticky rule looks at the link's owner.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        std::string refusal;
        // errno is cleared so that the EACCES checked below must have been set by these calls.
        errno = 0;
        const std::string resolved = ResolveSaveTarget(link.string(), &refusal);
        std::string error;
        const bool saved = SafeWriteFile(link.string(), "the PDF", 7, &error);
        if (c.followed) {
            EXPECT_EQ(resolved, important);
            EXPECT_TRUE(saved) << error;
            EXPECT_EQ(ReadFileBytes(important), "the PDF");
        } else {
            // A refused link resolves to an empty string. Its target keeps its content, and
            // neither folder gains an entry.
            EXPECT_EQ(resolved, "");
            EXPECT_EQ(errno, EACCES);
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, "Cannot create file \"" + link.string() + "\". \"" + link.string() +
                                 "\" is a link that another user made in a folder shared by everyone; such a link "
                                 "is not followed.");
            EXPECT_EQ(ReadFileBytes(important), "the user's notes");
            EXPECT_EQ(Names(mine.Path()), std::set<std::string>{"important.txt"});
            EXPECT_EQ(Names(shared), std::set<std::string>{"portfolio.pdf"});
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    if (needRoot > 0)
        GTEST_SKIP() << needRoot << " cases need a file of another user, which only root can make";
}

// The two links point at each other. The stream refuses at construction by throwing, while
// SafeWriteFile reports the system's ELOOP text instead.
TEST(SafeFileWriter, LinkLoopIsRefused)
{
    TempDir dir;
    fs::create_symlink("b", dir.Path() / "a");
    fs::create_symlink("a", dir.Path() / "b");
    EXPECT_THROW(TSafeFileStream(dir / "a"), EFCreateError);
    std::string error;
    EXPECT_FALSE(SafeWriteFile(dir / "a", "x", 1, &error));
    EXPECT_NE(error.find("Too many levels"), std::string::npos) << error;
}

// On a file system whose limit is 255 bytes, a name at that length leaves no room to make it
// longer. Even so, both the creating save and the replacing save must work and leave one entry.
TEST(SafeFileWriter, NamesAsLongAsTheFileSystemAllows)
{
    for (const size_t length : {size_t(250), size_t(255)}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string path = dir / std::string(length, 'n');
        std::string error;
        ASSERT_TRUE(SafeWriteFile(path, "first", 5, &error)) << error;
        ASSERT_TRUE(SafeWriteFile(path, "second", 6, &error)) << error;
        EXPECT_EQ(ReadFileBytes(path), "second");
        EXPECT_EQ(Names(dir.Path()).size(), 1u);
    }
}

TEST(SafeFileWriter, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("keep.dat", "the old content");
    // 64 KiB is far above the 4096-byte cap, so the write is sure to hit EFBIG.
    const std::string big(64 * 1024, 'x');
    std::string error;
    {
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(SafeWriteFile(path, big.data(), big.size(), &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(path), "the old content");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"keep.dat"});

    // The stream form refuses to commit after a short write, even when the
    // caller did not look at what Write returned.
    {
        TSafeFileStream file(path);
        {
            ScopedFileSizeLimit limit(4096);
            // The return value of Write is ignored on purpose. Commit must still notice the short
            // write, and a second Commit must fail again, so the failure is kept.
            file.Write(big.data(), static_cast<int64_t>(big.size()));
        }
        EXPECT_FALSE(file.Commit());
        EXPECT_NE(file.ErrorText().find("too large"), std::string::npos) << file.ErrorText();
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(path), "the old content");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"keep.dat"});
}

// The target is a folder that is not empty, so putting a file in its place fails. The folder and
// its content stay, and no temporary entry is left.
TEST(SafeFileWriter, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "taken");
    dir.Write("taken/inside", "kept");
    std::string error;
    EXPECT_FALSE(SafeWriteFile(dir / "taken", "x", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(dir / "taken/inside"), "kept");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"taken"});
}

// A FIFO, whether named directly or reached through a link, is refused with the code's own
// message. Neither the FIFO nor the link is touched.
TEST(SafeFileWriter, SpecialFilesAreNotReplaced)
{
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe", dir.Path() / "link");
    for (const std::string& path : {fifo, dir / "link"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(SafeWriteFile(path, "x", 1, &error));
        EXPECT_NE(error.find("Not a regular file"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"pipe", "link"}));
    }
}

// The folder disappears after the stream opened but before Commit. Commit must report the failure
// and must not make the folder again.
TEST(SafeFileWriter, FolderRemovedBeforeCommitIsReported)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "gone");
    TSafeFileStream file(dir / "gone/file.txt");
    file.WriteBuffer("data", 4);
    fs::remove_all(dir.Path() / "gone");
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.ErrorText().empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "gone"));
}

// A missing folder is found when the stream is made, not later at Commit. The empty path is
// refused as well.
TEST(SafeFileWriter, MissingFolderFailsAtOnce)
{
    TempDir dir;
    EXPECT_THROW(TSafeFileStream(dir / "no/such/file"), EFCreateError);
    std::string error;
    EXPECT_FALSE(SafeWriteFile(dir / "no/such/file", "x", 1, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(SafeWriteFile("", "x", 1, &error));
}

// Until Commit, the new content must have no name in the folder, and dropping the stream keeps the
// old file. A stream for a new name that is never committed creates nothing.
TEST(SafeFileWriter, UncommittedStreamLeavesNothingBehind)
{
    TempDir dir;
    const std::string path = dir.Write("doc.xml", "old");
    {
        TSafeFileStream file(path);
        file.WriteBuffer("half-written", 12);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.xml"}) << "the new content has a name before it is whole";
    }
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.xml"});

    {
        TSafeFileStream file(dir / "never.xml");
    }
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.xml"});
}

// The stream starts with empty content, not the old 16 bytes. After writing "hello world" and
// writing "WORLD" at offset 6, the content is "hello WORLD", and SetSize(8) leaves "hello WO".
// Until Commit, the old file reads unchanged.
TEST(SafeFileWriter, StreamSeeksRewritesAndTruncates)
{
    TempDir dir;
    const std::string path = dir.Write("out.bin", "0123456789abcdef");
    TSafeFileStream file(path);
    file.WriteBuffer("hello world", 11);
    file.SetPosition(6);
    file.WriteBuffer("WORLD", 5);
    file.SetPosition(0);
    char head[5] = {};
    file.ReadBuffer(head, 5);
    EXPECT_EQ(std::string(head, 5), "hello");
    file.SetSize(8);
    EXPECT_EQ(file.GetSize(), 8);
    EXPECT_EQ(ReadFileBytes(path), "0123456789abcdef");
    ASSERT_TRUE(file.Commit()) << file.ErrorText();
    EXPECT_EQ(ReadFileBytes(path), "hello WO");
}

// Before Commit there is no handle to release, so the call gives -1. After Commit, the released
// descriptor refers to the file the path now names, and the caller must close it.
TEST(SafeFileWriter, ReleasedHandleIsTheNewFile)
{
    TempDir dir;
    const std::string path = dir.Write("hive.reg", "old");
    int fd = -1;
    {
        TSafeFileStream file(path);
        EXPECT_EQ(file.ReleaseHandle(), -1);
        file.WriteBuffer("new", 3);
        ASSERT_TRUE(file.Commit());
        fd = file.ReleaseHandle();
    }
    ASSERT_GE(fd, 0);
    struct stat viaHandle {};
    ASSERT_EQ(::fstat(fd, &viaHandle), 0);
    EXPECT_EQ(viaHandle.st_ino, InodeOf(path));
    ::close(fd);
}

// A save killed while it writes (or cut off by a power cut) leaves nothing
// beside the file it was to replace, and the old file as it was.
TEST(SafeFileWriter, ASaveKilledWhileWritingLeavesNothingBesideTheTarget)
{
    // The child writes 1 MiB blocks toward 2 GiB and tells the parent once 64 MiB are written.
    // Exit codes 3, 4 and 2 mark a failed write, a failed report and an unexpected finish.
    TempDir dir;
    const std::string path = dir.Write("large.pfo", "the old content");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        TSafeFileStream file(path);
        const std::string block(1 << 20, 'n');
        // Killed long before the end: the parent is told once a good part
        // is written, and the writing goes on meanwhile.
        for (int mib = 1; mib <= 2048; ++mib) {
            if (file.Write(block.data(), int64_t(block.size())) != int64_t(block.size()))
                ::_exit(3);
            if (mib == 64 && ::write(ready[1], "w", 1) != 1)
                ::_exit(4);
        }
        ::_exit(2);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent's write end is closed first, so this read returns 0 instead of blocking when the
    // child exits before it reports.
    const bool writing = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(writing) << "the child stopped before it wrote: " << status;
    // Only a SIGKILL death shows that the child was still writing when it was stopped.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed while writing";
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"large.pfo"});
    EXPECT_EQ(ReadFileBytes(path), "the old content");

    // The folder takes the next save as before.
    std::string error;
    // A later save into the same folder must work as before.
    ASSERT_TRUE(SafeWriteFile(path, "new", 3, &error)) << error;
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"large.pfo"});
}
