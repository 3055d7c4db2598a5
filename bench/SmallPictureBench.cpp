// What a small picture costs as an artwork, and what an idle decoder
// keeps, with the whole process tree counted (this process and its
// decoders, processor time and resident memory):
//   - a 64 x 64 PNG and a JPEG added as artworks 1,000 times each, in the
//     decoder processes beside the same decoded in this process as the
//     program did before there were decoders, rounds alternating; and the
//     parts of a request's cost on their own (a memory file made for a
//     reply, a decoder's descriptors looked at, a header round trip);
//   - the decoders' resident memory right after 12-megapixel artworks and
//     once they have been idle a moment, beside this process's own.
// Prints the figures; never run as a test.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FreeImage/FreeBitmap.h"
#include "FreeImage/FreeMemoryIO.h"
#include "bench/Photo12Mp.h"
#include "bench/WorkFolder.h"
#include "model/Picture.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/picture/DecoderPool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processor seconds of a process from /proc (user and system).
double ProcessSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// Processor seconds of the tree so far: this process, its running
// decoders, and the decoders already ended and reaped.
double TreeSeconds()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage used{};
        ::getrusage(who, &used);
        seconds += double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                   double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    }
    for (const pid_t pid : decoder::testing::Running())
        seconds += ProcessSeconds(pid);
    return seconds;
}

// Resident kilobytes of a process (VmRSS).
long ResidentKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long DecodersResidentKb()
{
    long kb = 0;
    for (const pid_t pid : decoder::testing::Running())
        kb += ResidentKb(pid);
    return kb;
}

std::vector<BYTE> Encoded(FREE_IMAGE_FORMAT format)
{
    TFreeBitmap bitmap(FIT_BITMAP, 64, 64, 24);
    for (unsigned y = 0; y < 64; ++y) {
        BYTE* row = bitmap.GetScanLine(y);
        for (unsigned x = 0; x < 64 * 3; ++x)
            row[x] = BYTE(x * 3 + y * 5);
    }
    TFreeMemoryIO memory;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!bitmap.SaveToMemory(format, memory) || !memory.Acquire(&data, &size))
        std::abort();
    return std::vector<BYTE>(data, data + size);
}

struct Cost {
    double wallMicro = 0, cpuMicro = 0;
};

// `count` artworks added from the file, one after another.
Cost Add(const std::string& path, int count, bool here)
{
    decoder::testing::SetDecodedHere(here);
    const double cpu = TreeSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        Picture picture(nullptr);
        if (!picture.LoadFromFile(path))
            std::abort();
    }
    Cost cost;
    cost.wallMicro = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    cost.cpuMicro = (TreeSeconds() - cpu) * 1e6 / count;
    decoder::testing::SetDecodedHere(false);
    return cost;
}

template <typename Work>
double MicroEach(int count, Work work)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    WorkFolder folder("velmora-small-picture-bench");
    folder.HoldUserFolders();
    constexpr int kCount = 1000, kRounds = 5;
    std::printf("small pictures as artworks, %d each, median of %d rounds, tree = this process and its decoders\n",
                kCount, kRounds);
    std::printf("%-6s %14s %14s %14s %14s %8s %8s\n", "", "here wall us", "here cpu us", "decoder wall", "decoder cpu",
                "wall x", "cpu x");
    for (const auto& [name, format] : {std::pair{"PNG", FIF_PNG}, std::pair{"JPEG", FIF_JPEG}}) {
        const std::vector<BYTE> bytes = Encoded(format);
        const std::string path = (folder.Path() / (std::string("small.") + name)).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Add(path, 50, false);  // decoders started and warm
        std::vector<double> hereWall, hereCpu, wall, cpu;
        for (int round = 0; round < kRounds; ++round) {
            const Cost here = Add(path, kCount, true);
            const Cost there = Add(path, kCount, false);
            hereWall.push_back(here.wallMicro);
            hereCpu.push_back(here.cpuMicro);
            wall.push_back(there.wallMicro);
            cpu.push_back(there.cpuMicro);
        }
        std::printf("%-6s %14.1f %14.1f %14.1f %14.1f %8.2f %8.2f   extra %.0f us wall, %.0f us cpu\n", name,
                    Median(hereWall), Median(hereCpu), Median(wall), Median(cpu), Median(wall) / Median(hereWall),
                    Median(cpu) / Median(hereCpu), Median(wall) - Median(hereWall), Median(cpu) - Median(hereCpu));
    }

    // The parts of a request on their own.
    const double pixelFile = MicroEach(kCount, [] { ::close(decoder::PixelFile(decoder::ReplyFileBytes({}))); });
    const std::vector<BYTE> png = Encoded(FIF_PNG);
    const double header = MicroEach(kCount, [&] {
        TFreeBitmap::Header out;
        TFreeBitmap::ReadHeader(png.data(), DWORD(png.size()), out);
    });
    std::printf("parts: a reply's memory file made and closed %.1f us; a header round trip %.1f us\n", pixelFile,
                header);

    // What decoders hold after 12-megapixel artworks, and once idle.
    const std::vector<BYTE> photo = Photo12Mp();
    const std::string photoPath = (folder.Path() / "photo.jpg").string();
    std::ofstream(photoPath, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < 3; ++i) {
                    Picture picture(nullptr);
                    picture.LoadFromFile(photoPath);
                }
            });
        for (std::thread& w : workers)
            w.join();
    }
    const long busyKb = DecodersResidentKb();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long idleKb = DecodersResidentKb();
    std::printf("decoders (%zu) resident after 12 MP artworks: %ld KiB; after a second idle: %ld KiB; this process: %ld KiB\n",
                decoder::testing::Running().size(), busyKb, idleKb, ResidentKb(::getpid()));
    // The strip's thumbnails of the same photo, read from its file.
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                const int file = ::open(photoPath.c_str(), O_RDONLY | O_CLOEXEC);
                TPictureRequest request;
                request.scaled = QSize(160, 120);
                request.upright = request.srgb = true;
                for (int i = 0; i < 10; ++i)
                    ReadReceivedPictureFile(file, photo.size(), request);
                ::close(file);
            });
        for (std::thread& w : workers)
            w.join();
    }
    const long thumbnailsKb = DecodersResidentKb();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("decoders resident after 40 thumbnails: %ld KiB; after a second idle: %ld KiB\n", thumbnailsKb,
                DecodersResidentKb());
    return 0;
}
