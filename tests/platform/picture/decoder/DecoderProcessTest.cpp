// The picture decoder processes as the program meets them: pictures are
// decoded in a process of their own, one that crashes or passes a limit is
// ended and the picture named, a dead one is replaced, and a decoder can
// reach nothing.
#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "FreeImage/FreeBitmap.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/gdiplus/GdiPlusImage.h"
#include "platform/gdiplus/GdiPlusStartup.h"
#include "platform/picture/DecoderPool.h"
#include "platform/picture/PictureLimits.h"
#include "tests/support/FuzzReplay.h"
#include "tests/support/KilledDecoder.h"
#include "tests/support/LibJpegPictures.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/TempDir.h"

namespace {

using decoder::Op;

// Limits small enough for a test to pass them quickly; every ordinary
// picture here stays far below them.
const decoder::Limits kTestLimits{uint64_t{1} << 30, 1, 20};

class DecoderProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        decoder::testing::EnableHooks();
        decoder::testing::SetLimits(kTestLimits);
    }
    void TearDown() override { decoder::testing::SetLimits(decoder::Limits{}); }
};

std::vector<uint8_t> Jpeg(int width = 64, int height = 48)
{
    return CompressJpeg({.width = width, .height = height});
}

bool Loads(const std::vector<uint8_t>& bytes, int width, int height)
{
    TFreeBitmap bitmap;
    return bitmap.LoadFromMemory(bytes.data(), DWORD(bytes.size())) && bitmap.GetWidth() == width &&
           bitmap.GetHeight() == height;
}

decoder::Result Hook(Op op, int64_t arg = 0)
{
    const int64_t args[6] = {arg};
    const uint8_t none = 0;
    return decoder::Run(op, args, &none, 1);
}

std::string ProcFile(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The inode of the one picture file mapped here, 0 when there is not
// exactly one.
unsigned long MappedPictureInode()
{
    std::ifstream maps("/proc/self/maps");
    unsigned long inode = 0;
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/memfd:velmora-picture") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string range, mode, offset, device;
        fields >> range >> mode >> offset >> device >> inode;
        ++count;
    }
    return count == 1 ? inode : 0;
}

std::vector<uint8_t> Rows(const TFreeBitmap& bitmap)
{
    const uint8_t* bits = bitmap.AccessPixels();
    return std::vector<uint8_t>(bits, bits + size_t(bitmap.GetScanWidth()) * size_t(bitmap.GetHeight()));
}

}  // namespace

TEST_F(DecoderProcess, AJpegIsDecodedIntoTheFileAnEarlierPictureWasHandedBackIn)
{
    // Rows of 2.3 MB, a file worth keeping; the second picture, one
    // column narrower, has padding at each row's end that its decode does
    // not write, over the first picture's pixels.
    const std::vector<uint8_t> first = Jpeg(1024, 768), second = Jpeg(1023, 768);
    unsigned long inode = 0;
    {
        TFreeBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadFromMemory(first.data(), DWORD(first.size())));
        inode = MappedPictureInode();
        ASSERT_NE(inode, 0u);
    }
    EXPECT_EQ(decoder::testing::Spares(), 1);
    TFreeBitmap here, there;
    ASSERT_TRUE(here.LoadHere(second.data(), DWORD(second.size())));
    ASSERT_TRUE(there.LoadFromMemory(second.data(), DWORD(second.size())));
    EXPECT_EQ(MappedPictureInode(), inode);
    EXPECT_EQ(decoder::testing::Spares(), 0);
    ASSERT_EQ(there.GetWidth(), 1023);
    EXPECT_TRUE(Rows(there) == Rows(here));
}

TEST_F(DecoderProcess, PicturesAreDecodedInAProcessOfTheirOwnHoldingNothing)
{
    ASSERT_TRUE(Loads(Jpeg(), 64, 48));
    const std::vector<pid_t> running = decoder::testing::Running();
    ASSERT_FALSE(running.empty());
    for (const pid_t pid : running) {
        EXPECT_NE(pid, ::getpid());
        // Started clean: no environment, nothing open but its channel and
        // the standard streams, no new privileges, under a filter.
        EXPECT_EQ(ProcFile(pid, "environ"), "");
        const std::string status = ProcFile(pid, "status");
        EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
        EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << status;
        // (The last answer's pixels are closed just after they are sent.)
        const std::set<std::string> clean{"0", "1", "2", "3"};
        std::set<std::string> fds;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            fds.clear();
            for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
                fds.insert(entry.path().filename().string());
        } while (fds != clean && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(fds, clean);
        const std::string limits = ProcFile(pid, "limits");
        const size_t line = limits.find("Max address space");
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(std::stoull(limits.substr(line + 26, 20)), decoder::AddressSpaceOf(kTestLimits)) << limits;
    }
}

TEST_F(DecoderProcess, TheFilterLeavesNoWayToOpenAFileOrMakeASocket)
{
    const decoder::Result result = Hook(Op::TestOpen);
    ASSERT_EQ(result.kind, decoder::Result::Done) << result.refusal;
    decoder::MetaReader reader(result.meta.data(), result.meta.size());
    int64_t openError = 0, socketError = 0;
    ASSERT_TRUE(reader.Int(openError) && reader.Int(socketError));
    EXPECT_EQ(openError, EPERM);
    EXPECT_EQ(socketError, EPERM);
}

// What a decoder can write outside its address space is the program's
// files alone, at the sizes the program gave them: it makes none, and
// grows none. Address space and files together stay within its bound.
TEST_F(DecoderProcess, EveryPageADecoderCanHoldCountsAgainstItsBound)
{
    const decoder::Result result = Hook(Op::TestGrowFiles);
    ASSERT_EQ(result.kind, decoder::Result::Done) << result.refusal;
    decoder::MetaReader reader(result.meta.data(), result.meta.size());
    int64_t fileSize = 0, makeError = 0, truncateError = 0, writeError = 0;
    ASSERT_TRUE(reader.Int(fileSize) && reader.Int(makeError) && reader.Int(truncateError) && reader.Int(writeError));
    EXPECT_EQ(uint64_t(fileSize), decoder::ReplyFileBytes(kTestLimits));
    EXPECT_EQ(makeError, EPERM);
    EXPECT_EQ(truncateError, EPERM);
    EXPECT_EQ(writeError, EPERM);
    // Its own request file too is made at its largest, and none grows.
    uint64_t addressSpace = 0;
    for (const pid_t pid : decoder::testing::Running()) {
        const std::string limits = ProcFile(pid, "limits");
        const size_t line = limits.find("Max address space");
        ASSERT_NE(line, std::string::npos);
        addressSpace = std::stoull(limits.substr(line + 26, 20));
    }
    EXPECT_LE(addressSpace + uint64_t(fileSize) + decoder::kMaxSpareBytes + decoder::kRequestFileBytes,
              kTestLimits.memoryBytes);
}

// A decoder that keeps a way into a file the program gave it would hold
// pages nothing counts, or write a later picture: it is ended, and the
// file goes with it.
TEST_F(DecoderProcess, ADecoderKeepingAFileOfTheProgramsIsEnded)
{
    decoder::testing::EndAll();
    ASSERT_TRUE(decoder::testing::Running().empty());
    const int faults = decoder::testing::Faults();
    const decoder::Result result = Hook(Op::TestKeepFile);
    EXPECT_EQ(result.kind, decoder::Result::Done) << result.refusal;
    EXPECT_TRUE(decoder::testing::Running().empty());
    EXPECT_EQ(decoder::testing::Faults(), faults);
    EXPECT_TRUE(Loads(Jpeg(), 64, 48));
}

// A file that goes round can still be written by the decoder that wrote
// it: it goes back to that decoder alone, never to another's picture, and
// closes when that decoder ends.
TEST_F(DecoderProcess, ASpareGoesBackOnlyToTheDecoderThatWroteIt)
{
    if (decoder::testing::MostSpares() < 2)
        GTEST_SKIP() << "one decoder runs here";
    // The writer is kept busy below until its wall time ends it.
    decoder::testing::SetLimits({kTestLimits.memoryBytes, kTestLimits.cpuSeconds, 3});
    decoder::testing::SetSpareLife(std::chrono::minutes(5));
    const int openBefore = OpenMemoryFiles();
    const std::vector<uint8_t> picture = Jpeg(1024, 768);
    unsigned long written = 0;
    {
        TFreeBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadFromMemory(picture.data(), DWORD(picture.size())));
        written = MappedPictureInode();
        ASSERT_NE(written, 0u);
    }
    ASSERT_EQ(decoder::testing::Spares(), 1);
    const std::vector<pid_t> writer = decoder::testing::Running();
    ASSERT_EQ(writer.size(), 1u);
    std::thread busy([] { Hook(Op::TestHang); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (decoder::testing::Busy() != writer && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(decoder::testing::Busy(), writer);
    {
        TFreeBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadFromMemory(picture.data(), DWORD(picture.size())));
        EXPECT_NE(MappedPictureInode(), written);
        EXPECT_EQ(decoder::testing::Spares(), 1);
    }
    busy.join();
    // The writer is gone, and its spare with it; the other decoder's stays.
    EXPECT_EQ(decoder::testing::Spares(), 1);
    const int left = decoder::testing::TakeSpare();
    ASSERT_GE(left, 0);
    struct stat st{};
    ASSERT_EQ(::fstat(left, &st), 0);
    EXPECT_NE(st.st_ino, written);
    ::close(left);
    EXPECT_EQ(OpenMemoryFiles(), openBefore);
    decoder::testing::SetSpareLife(std::chrono::seconds(3));
}

// Each way a decoder can fail ends it; the picture is named with the cause,
// and the next picture loads in a decoder started anew.
TEST_F(DecoderProcess, ADecoderThatCrashesOrPassesALimitIsEndedAndThePictureNamed)
{
    const struct {
        const char* name;
        Op op;
        int64_t arg;
    } cases[] = {
        {"crash", Op::TestCrash, 0},
        {"memory", Op::TestAllocate, int64_t{3} << 30},
        {"processor time", Op::TestLoop, 0},
        {"wall time", Op::TestHang, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.op == Op::TestHang)
            decoder::testing::SetLimits({kTestLimits.memoryBytes, kTestLimits.cpuSeconds, 2});
        ASSERT_TRUE(Loads(Jpeg(), 64, 48));
        const int started = decoder::testing::Started();
        const int faults = decoder::testing::Faults();
        const auto before = std::chrono::steady_clock::now();
        const decoder::Result result = Hook(c.op, c.arg);
        EXPECT_EQ(result.kind, decoder::Result::Failed);
        EXPECT_EQ(result.refusal, decoder::kDecoderGaveUpRefusal);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
        // The decoder's end tells a crash from the pool's hand.
        if (c.op == Op::TestCrash)
            EXPECT_EQ(decoder::testing::Faults(), faults + 1);
        EXPECT_TRUE(Loads(Jpeg(40, 30), 40, 30));
        decoder::testing::EndAll();
        EXPECT_TRUE(Loads(Jpeg(40, 30), 40, 30));
        EXPECT_GT(decoder::testing::Started(), started);
        decoder::testing::SetLimits(kTestLimits);
    }
}

// A decoder killed from outside while pictures are being read: the picture
// it held is named, every other one loads, and decoders keep coming.
TEST_F(DecoderProcess, DecodersKilledByHandInTheMiddleAreReplaced)
{
    const std::vector<uint8_t> picture = Jpeg(1600, 1200);
    std::atomic<int> loaded{0}, named{0}, wrong{0}, killed{0};
    std::thread killer([&] {
        // Three times, once a third, a half and two thirds of the pictures
        // are in, every decoder there is then.
        for (const int after : {20, 30, 40}) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (loaded + named < after && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (const pid_t pid : decoder::testing::Running())
                killed += KillDecoderByHand(pid);
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                TFreeBitmap bitmap;
                if (bitmap.LoadFromMemory(picture.data(), DWORD(picture.size())))
                    (bitmap.GetWidth() == 1600 ? loaded : wrong)++;
                else
                    named++;
            }
        });
    for (std::thread& t : readers)
        t.join();
    killer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(loaded + named, 60);
    EXPECT_GT(killed, 0);
    // Only a picture a killed decoder held is lost.
    EXPECT_LE(named, killed);
    EXPECT_GE(loaded, 60 - killed);
    // Once no one kills them, decoders work again.
    EXPECT_TRUE(Loads(picture, 1600, 1200));
}

// The largest picture the program takes, in the form that costs a decoder
// most (a progressive JPEG of 100 megapixels), loads under the limits every
// decoder runs with.
TEST(DecoderLimits, TheLargestPictureTheProgramTakesLoadsWithinThem)
{
    decoder::testing::SetLimits(decoder::Limits{});
    const std::vector<uint8_t> largest = CompressJpeg({.width = 10000, .height = 10000, .progressive = true});
    EXPECT_TRUE(Loads(largest, 10000, 10000));
}

// The file that crashed the picture library's header read: it loads or is
// named, through every reader, and no decoder crashes on it (a crashed
// decoder names the picture too, so its end is what tells).
TEST_F(DecoderProcess, TheCrashFileLoadsOrIsNamed)
{
    const int faults = decoder::testing::Faults();
    const std::string file = ReadFileBytes((SourceDir() / "tests/platform/picture/decoder/crash-999.jpg").string());
    ASSERT_EQ(file.size(), 999u);
    const auto* data = reinterpret_cast<const BYTE*>(file.data());
    TFreeBitmap bitmap;
    if (!bitmap.LoadFromMemory(data, DWORD(file.size())))
        EXPECT_TRUE(!TFreeBitmap::Refusal(data, DWORD(file.size())).empty() ||
                    decoder::GaveUpOn(data, file.size(), file.size()));
    TPictureRequest request;
    const TDecodedPicture decoded = ReadReceivedPicture(QByteArray::fromStdString(file), request);
    EXPECT_TRUE(!decoded.image.isNull() || !decoded.refusal.empty());
    EXPECT_TRUE(Loads(Jpeg(), 64, 48));
    EXPECT_EQ(decoder::testing::Faults(), faults);
}

// A picture read by Qt's readers comes back through shared memory, in the
// colours and the way up the file names.
TEST_F(DecoderProcess, QtReadsComeBackWhole)
{
    const std::vector<uint8_t> jpeg = Jpeg(64, 48);
    const QByteArray file(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    TPictureRequest request;
    request.scaled = QSize(32, 24);
    const TDecodedPicture decoded = ReadReceivedPicture(file, request);
    ASSERT_TRUE(decoded.refusal.empty()) << decoded.refusal;
    EXPECT_EQ(decoded.format, "jpeg");
    EXPECT_EQ(decoded.size, QSize(64, 48));
    EXPECT_EQ(decoded.image.size(), QSize(32, 24));
    // The same request decoded here gives the same pixels.
    const TDecodedPicture here = ReadReceivedPictureHere(file, request);
    EXPECT_EQ(decoded.image, here.image);
}

TEST_F(DecoderProcess, AFileShorterThanTheProgramFoundIsRefusedAsCutShortAndTheDecoderGoesOn)
{
    const std::vector<uint8_t> jpeg = Jpeg(64, 48);
    TempDir folder;
    const std::string path = (folder.Path() / "photo.jpg").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint64_t name = decoder::NewBytesName();
    TPictureRequest header;
    header.read = false;
    // As if the file had been cut between the program's look at it and
    // the decoder's read.
    const TDecodedPicture cut = ReadReceivedPictureFile(fd, jpeg.size() + 100, header, name);
    EXPECT_EQ(cut.refusal, kDamagedPictureRefusal);
    const std::vector<pid_t> running = decoder::testing::Running();
    // The decoder kept nothing of it: the next request under the same name
    // brings the file again.
    TPictureRequest read;
    read.scaled = QSize(32, 24);
    const TDecodedPicture whole = ReadReceivedPictureFile(fd, jpeg.size(), read, name);
    ::close(fd);
    EXPECT_TRUE(whole.refusal.empty()) << whole.refusal;
    EXPECT_EQ(whole.image.size(), QSize(32, 24));
    EXPECT_EQ(decoder::testing::Running(), running);
}
