// The pixel files the program lets go of, kept for the decoders to decode
// the next pictures into: only files a decoder can write again, of a size
// worth keeping, one per decoder at most, each for the decoder that wrote
// it while that one runs, and none once the program has stopped reading
// pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"
#include "tests/support/MemoryFiles.h"

namespace {

// A decoder running now, the writer of the files below.
pid_t Writer()
{
    if (decoder::testing::Running().empty()) {
        const int64_t args[6] = {};
        const uint8_t byte = 0;
        decoder::Run(decoder::Op::FreeImageHeader, args, &byte, 1);
    }
    const std::vector<pid_t> running = decoder::testing::Running();
    EXPECT_FALSE(running.empty());
    return running.empty() ? -1 : running.front();
}

// A file as a decoder's reply leaves it, written by `writer`.
int PictureFile(off_t size, int seals, pid_t writer = Writer())
{
    const int fd = ::memfd_create("velmora-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    decoder::testing::SetWriter(fd, writer);
    return fd;
}

constexpr off_t kCamera = off_t{36} << 20;

}  // namespace

TEST(DecoderSpares, AtMostOnePerDecoderOfFilesADecoderCanFillAgain)
{
    decoder::testing::SetSpareLife(std::chrono::hours(1));
    const int most = decoder::testing::MostSpares();
    ASSERT_GE(most, 1);
    const int openBefore = OpenMemoryFiles();
    for (int i = 0; i < most + 3; ++i) {
        decoder::KeepSpare(PictureFile(kCamera, decoder::kSealedForReuse));
        EXPECT_LE(decoder::testing::Spares(), most);
    }
    EXPECT_EQ(decoder::testing::Spares(), most);
    // The ones that found no room are closed.
    EXPECT_EQ(OpenMemoryFiles(), openBefore + most);

    const int spare = decoder::testing::TakeSpare();
    ASSERT_GE(spare, 0);
    ::close(spare);
    struct Case {
        const char* name;
        off_t size;
        int seals;
    };
    const Case refused[] = {
        {"small enough to make each time", 64 << 10, decoder::kSealedForReuse},
        {"of no decoder's", kCamera, -1},
        {"larger than a camera picture", off_t{200} << 20, decoder::kSealedForReuse},
        {"sealed against writing", kCamera, decoder::kSealedWhole | F_SEAL_GROW},
        {"free to grow", kCamera, F_SEAL_SHRINK},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        decoder::KeepSpare(c.seals < 0 ? PictureFile(c.size, decoder::kSealedForReuse, -1) : PictureFile(c.size, c.seals));
        EXPECT_EQ(decoder::testing::Spares(), most - 1);
        EXPECT_EQ(OpenMemoryFiles(), openBefore + most - 1);
    }
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    decoder::KeepSpare(pipe[0]);
    ::close(pipe[1]);
    EXPECT_EQ(decoder::testing::Spares(), most - 1);
    EXPECT_EQ(::fcntl(pipe[0], F_GETFD), -1);

    for (int fd; (fd = decoder::testing::TakeSpare()) >= 0;)
        ::close(fd);
    EXPECT_EQ(OpenMemoryFiles(), openBefore);
}

TEST(DecoderSpares, AWritersSparesCloseWhenItEnds)
{
    decoder::testing::SetSpareLife(std::chrono::hours(1));
    const int openBefore = OpenMemoryFiles();
    decoder::KeepSpare(PictureFile(kCamera, decoder::kSealedForReuse));
    ASSERT_EQ(decoder::testing::Spares(), 1);
    // Kept meanwhile by the program, the next file of the same writer
    // comes back once it has ended: to no one.
    const int later = PictureFile(kCamera, decoder::kSealedForReuse);
    decoder::testing::EndAll();
    EXPECT_EQ(decoder::testing::Spares(), 0);
    decoder::KeepSpare(later);
    EXPECT_EQ(decoder::testing::Spares(), 0);
    EXPECT_EQ(OpenMemoryFiles(), openBefore);
}

TEST(DecoderSpares, SparesNotTakenSoonAreClosed)
{
    decoder::testing::SetSpareLife(std::chrono::milliseconds(50));
    const int openBefore = OpenMemoryFiles();
    decoder::KeepSpare(PictureFile(kCamera, decoder::kSealedForReuse));
    ASSERT_EQ(decoder::testing::Spares(), 1);
    // With nothing else happening in the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((decoder::testing::Spares() > 0 || OpenMemoryFiles() > openBefore) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(decoder::testing::Spares(), 0);
    EXPECT_EQ(OpenMemoryFiles(), openBefore);
}
