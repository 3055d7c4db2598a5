// Saving and opening a portfolio, side by side with what the machine does
// without the archive: the same bitmaps written as plain files by as many
// threads as the archiver has workers (each file synced, as the save syncs
// its one file), the same bitmaps written into one file by one thread and
// synced (the save's own output is one file too), and the plain files read
// and decoded by Qt's reader on as many threads. Two sets of artworks
// (PFO_BENCH_SETS=photo,smooth picks them):
//   photo   20 camera-like photographs of 4000 x 3000: noisy pictures
//           through a JPEG encoder and decoded again as a camera's file is,
//           whose bitmaps deflate by a few percent only;
//   smooth  50 synthetic bitmaps of 2400 x 1600, gradients with a little
//           noise, which deflate to about half.
// Each set runs in two rows: all cores (the archiver's default workers, the
// peer on as many threads), and one core (the whole process pinned to one
// processor, one worker on both sides). Prints the time per artwork, the
// CPU of the whole process, the ratios save/plain write (files of their
// own, and one file), open/plain read-and-decode and a save right after an
// open/a save right after adding the same artworks from their files (each
// the save of a portfolio made just before it), the peak memory of an open
// (measured in a process of its own) beside the decoded size of the
// artworks, and the peak memory a save adds to the opened portfolio on one
// worker and on all, beside the largest artwork.
//
// PFO_BENCH_ARTWORKS=N runs every set with N artworks, PFO_BENCH_SIZE=WxH
// with other dimensions. Opening needs the decoded artworks to fit in the
// load budget, half of the machine's memory (PortfolioArchive::MaxLoadSize).
#include <benchmark/benchmark.h>
#include "bench/BenchTemplate.h"
#include "bench/RatioReporter.h"
#include "bench/WorkFolder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FreeImage/FreeWinBitmap.h"
#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/Template.h"
#include "model/TemplateLibrary.h"
#include "platform/rtl/MemoryStream.h"
#include "zip/TZAWorkerPool.h"
#include "zip/ZACompression.h"

namespace {

constexpr const char* kSave = "PortfolioSave";
constexpr const char* kOpen = "PortfolioOpen";
constexpr const char* kSaveAfterOpen = "PortfolioSaveAfterOpen";
constexpr const char* kSaveAfterAdd = "PortfolioSaveAfterAdd";
constexpr const char* kPlain = "PlainFilesWrite";
constexpr const char* kPlainOne = "PlainOneFileWrite";
constexpr const char* kPlainOpen = "PlainFilesReadDecode";

struct ArtworkSet {
    std::string name;
    int artworks;
    int width;
    int height;
};

ArtworkSet g_set;
std::filesystem::path g_folder;
std::unique_ptr<Portfolio> g_portfolio;

void PutLE(std::vector<uint8_t>& out, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out[at + size_t(i)] = uint8_t((value >> (8 * i)) & 0xFF);
}

uint32_t XorShift(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A 24-bit BMP that compresses to about half: smooth gradients with a
// little noise.
void MakeSmoothBmp(TMemoryStream& stream, int seed)
{
    const int w = g_set.width, h = g_set.height;
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bmp(54 + stride * size_t(h));
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLE(bmp, 2, uint32_t(bmp.size()), 4);
    PutLE(bmp, 10, 54, 4);
    PutLE(bmp, 14, 40, 4);
    PutLE(bmp, 18, uint32_t(w), 4);
    PutLE(bmp, 22, uint32_t(h), 4);
    PutLE(bmp, 26, 1, 2);
    PutLE(bmp, 28, 24, 2);
    PutLE(bmp, 34, uint32_t(stride * size_t(h)), 4);
    uint32_t noise = 2463534242u + uint32_t(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = bmp.data() + 54 + stride * size_t(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(XorShift(noise) & 7) - 4;
            *p++ = uint8_t((x / 16 + seed * 9 + n) & 0xFF);
            *p++ = uint8_t((y / 12 + x / 40 + n) & 0xFF);
            *p++ = uint8_t(((x + y) / 28 + seed * 5 + n) & 0xFF);
        }
    }
    stream.Clear();
    stream.WriteBuffer(bmp.data(), int64_t(bmp.size()));
    stream.SetPosition(0);
}

// A camera's file: a scene of broad gradients under the sensor noise of a
// high ISO in every channel, encoded as a camera encodes (JPEG, quality 92).
void MakeCameraJpeg(TMemoryStream& stream, int seed)
{
    const int w = g_set.width, h = g_set.height;
    QImage image(w, h, QImage::Format_RGB888);
    uint32_t noise = 2463534242u + uint32_t(seed) * 7919u;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint32_t r = XorShift(noise);
            const int n[3] = {int(r & 127) - 64, int((r >> 7) & 127) - 64, int((r >> 14) & 127) - 64};
            const int base[3] = {60 + (x * 120 / w) + seed * 3 % 40, 40 + (y * 150 / h),
                                 90 + ((x + y) * 100 / (w + h))};
            for (int c = 0; c < 3; ++c)
                *p++ = uint8_t(std::clamp(base[c] + n[c], 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(image)) {
        std::fprintf(stderr, "the photograph %d does not encode\n", seed);
        std::exit(1);
    }
    stream.Clear();
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
}

void BuildPortfolio()
{
    static Template* const bench = LoadBenchTemplate(g_folder);
    g_portfolio = std::make_unique<Portfolio>();
    g_portfolio->SetTemplate(bench);
    g_portfolio->SetFileName((g_folder / (g_set.name + ".pfo")).string());
    g_portfolio->SetName("Benchmark artist");
    // Made and decoded on the workers, adopted here in order.
    std::vector<Picture::Decoded> decoded(size_t(g_set.artworks));
    RunOnWorkers(decoded.size(), [&decoded](size_t i) {
        TMemoryStream source;
        if (g_set.name == "photo")
            MakeCameraJpeg(source, int(i));
        else
            MakeSmoothBmp(source, int(i));
        decoded[i] = Picture::Decode(source);
    });
    for (int i = 0; i < g_set.artworks; ++i) {
        auto picture = std::make_unique<Picture>(g_portfolio.get());
        if (!picture->Adopt(std::move(decoded[size_t(i)]))) {
            std::fprintf(stderr, "artwork %d does not decode\n", i);
            std::exit(1);
        }
        picture->SetTitle("Artwork " + std::to_string(i));
        g_portfolio->AddPicture(picture.release());
    }
}

// What deflate at the save's level leaves of the artworks' bitmaps.
double DeflateRatio()
{
    uint64_t in = 0, out = 0;
    for (int i = 0; i < std::min(3, g_portfolio->GetPictureCount()); ++i) {
        TMemoryStream bmp;
        g_portfolio->GetPicture(i)->SaveToStream(bmp);
        std::vector<uint8_t> packed;
        DeflateWhole(bmp.Memory(), size_t(bmp.GetSize()), 1, packed);
        in += uint64_t(bmp.GetSize());
        out += packed.size();
    }
    return in ? double(out) / double(in) : 0;
}

void PerArtwork(benchmark::State& state)
{
    // Inverted rate of artworks: the wall time of one artwork.
    state.counters["per_artwork"] = benchmark::Counter(
        g_set.artworks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Save(benchmark::State& state)
{
    for (auto _ : state) {
        if (!g_portfolio->Save()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    PerArtwork(state);
}

// The portfolio's file, saved first when no row has saved it yet; false,
// the row skipped, when it cannot be.
bool Saved(benchmark::State& state)
{
    if (!std::filesystem::exists(g_portfolio->GetFileName(false)) && !g_portfolio->Save()) {
        state.SkipWithError("save failed");
        return false;
    }
    return true;
}

// The portfolio as File > Open leaves it, or null when it does not open.
std::unique_ptr<Portfolio> AsOpened()
{
    auto opened = std::make_unique<Portfolio>();
    opened->SetFileName(g_portfolio->GetFileName(false));
    if (!opened->Load() || opened->GetPictureCount() != g_set.artworks)
        return nullptr;
    return opened;
}

void BM_Open(benchmark::State& state)
{
    if (!Saved(state))
        return;
    for (auto _ : state) {
        if (!AsOpened()) {
            state.SkipWithError("open failed");
            return;
        }
    }
    PerArtwork(state);
}

// The portfolio as adding the artworks from their files leaves it: the same
// bitmaps, each with the hash of the file it came from.
std::unique_ptr<Portfolio> AsAdded()
{
    auto added = std::make_unique<Portfolio>();
    added->SetTemplate(g_portfolio->GetTemplate());
    added->SetName(g_portfolio->GetName(false));
    for (int i = 0; i < g_portfolio->GetPictureCount(); ++i) {
        const Picture* source = g_portfolio->GetPicture(i);
        Picture::Decoded decoded;
        decoded.image = std::make_unique<TFreeWinBitmap>();
        decoded.image->Assign(source->GetBitmap());
        decoded.hash = source->GetHash();
        auto picture = std::make_unique<Picture>(added.get());
        if (!picture->Adopt(std::move(decoded)))
            return nullptr;
        picture->SetTitle(source->GetTitle(false));
        added->AddPicture(picture.release());
    }
    return added;
}

// Memory as large as a save's file, written into the page cache and let go
// at once: the next pages the system hands out are ones used a moment ago.
// Where the host takes back memory a process lets go (a virtual machine's
// free page reporting), the first write into memory it took back costs up
// to ten times a write into memory just used, and which of the two a save
// meets depends on what ran before it, not on the save.
void RecyclePageCache(int64_t bytes)
{
    const std::filesystem::path scratch = g_folder / "recycled.bin";
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::vector<uint8_t> piece(size_t{1} << 20, 0x5A);
    for (int64_t at = 0; at < bytes; at += int64_t(piece.size()))
        if (::write(fd, piece.data(), piece.size()) != ssize_t(piece.size()))
            break;
    ::close(fd);
    std::filesystem::remove(scratch);
}

// File > Save of a portfolio made by `make`, saved to a file of its own;
// only the save is timed. Before each save the portfolio of the one before
// is let go, a new one made and the page cache recycled, whichever way the
// portfolio is made, so that the two ways are compared from the same start.
void SaveOfMade(benchmark::State& state, std::unique_ptr<Portfolio> (*make)(), const char* file)
{
    if (!Saved(state))
        return;
    std::unique_ptr<Portfolio> made;
    for (auto _ : state) {
        state.PauseTiming();
        made.reset();
        made = make();
        if (made)
            made->SetFileName((g_folder / (g_set.name + file)).string());
        RecyclePageCache(int64_t(std::filesystem::file_size(g_portfolio->GetFileName(false))));
        state.ResumeTiming();
        if (!made || !made->Save()) {
            state.SkipWithError("making the portfolio or its save failed");
            return;
        }
    }
    made.reset();
    PerArtwork(state);
}

// File > Save right after File > Open.
void BM_SaveAfterOpen(benchmark::State& state) { SaveOfMade(state, AsOpened, "-again.pfo"); }
// File > Save of artworks just added: the save an open's is measured against.
void BM_SaveAfterAdd(benchmark::State& state) { SaveOfMade(state, AsAdded, "-added.pfo"); }

std::filesystem::path PlainFile(int i)
{
    return g_folder / "plain" / (g_portfolio->GetPicture(i)->GetID() + ".bmp");
}

// The same bitmaps the portfolio stores, each written to a file of its own
// and synced, by the workers.
void BM_Plain(benchmark::State& state)
{
    std::filesystem::create_directories(g_folder / "plain");
    for (auto _ : state) {
        RunOnWorkers(size_t(g_portfolio->GetPictureCount()), [](size_t i) {
            TMemoryStream bmp;
            g_portfolio->GetPicture(int(i))->SaveToStream(bmp);
            const int fd = ::open(PlainFile(int(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const bool ok = fd >= 0 && ::write(fd, bmp.Memory(), size_t(bmp.GetSize())) == bmp.GetSize() &&
                            ::fsync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!ok)
                std::abort();
        });
    }
    PerArtwork(state);
}

// The same bitmaps one after another in one file, as a save without the
// archive would write them: each read where it lies (as the save reads it),
// written in order by one thread, the file synced once.
void BM_PlainOne(benchmark::State& state)
{
    const std::filesystem::path path = g_folder / "plain-one.bin";
    std::vector<uint8_t> piece(size_t{1} << 20);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        for (int i = 0; ok && i < g_portfolio->GetPictureCount(); ++i) {
            const std::unique_ptr<TStream> bmp = g_portfolio->GetPicture(i)->BmpFile();
            ok = bmp != nullptr;
            for (int64_t n; ok && (n = bmp->Read(piece.data(), int64_t(piece.size()))) > 0;)
                ok = ::write(fd, piece.data(), size_t(n)) == n;
        }
        ok = ok && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            std::abort();
    }
    std::filesystem::remove(path);
    PerArtwork(state);
}

// Those files read and decoded by Qt's reader on the workers, every picture
// kept until all are decoded, as an open keeps them.
void BM_PlainOpen(benchmark::State& state)
{
    if (!std::filesystem::exists(PlainFile(g_portfolio->GetPictureCount() - 1))) {
        state.SkipWithError("the plain files were not written");
        return;
    }
    for (auto _ : state) {
        std::vector<QImage> pictures(size_t(g_portfolio->GetPictureCount()));
        RunOnWorkers(pictures.size(), [&pictures](size_t i) {
            QImageReader reader(QString::fromStdString(PlainFile(int(i)).string()), "bmp");
            pictures[i] = reader.read();
            if (pictures[i].isNull())
                std::abort();
        });
    }
    PerArtwork(state);
}

// Kilobytes from /proc/self/status ("VmRSS:" now, "VmHWM:" the peak).
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Run as "--open-peak FILE" in a process of its own: opens the file and
// prints the decoded size of its artworks and the peak resident memory the
// open added, both in KiB.
int OpenPeak(const char* path)
{
    Portfolio opened;
    opened.SetFileName(path);
    const long before = StatusKb("VmRSS:");
    if (!opened.Load())
        return 1;
    const long peak = StatusKb("VmHWM:");
    int64_t decoded = 0;
    for (int i = 0; i < opened.GetPictureCount(); ++i) {
        const TFreeWinBitmap* image = opened.GetPicture(i)->GetBitmap();
        decoded += int64_t(image->GetScanWidth()) * image->GetHeight();
    }
    std::printf("%lld %ld\n", static_cast<long long>(decoded >> 10), peak - before);
    return 0;
}

// Run as "--save-peak FILE WORKERS TEMPLATES" in a process of its own:
// opens the file with the bench's template file loaded, then saves it to
// another with that many workers, and prints the largest artwork's bitmap
// and the peak resident memory the save added above the opened portfolio,
// both in KiB.
int SavePeak(const char* path, int workers, const char* templates)
{
    TemplateLibrary::Instance()->LoadFile(templates, false);
    Portfolio opened;
    opened.SetFileName(path);
    if (!opened.Load())
        return 1;
    int64_t largest = 0;
    for (int i = 0; i < opened.GetPictureCount(); ++i) {
        const TFreeWinBitmap* image = opened.GetPicture(i)->GetBitmap();
        largest = std::max(largest, int64_t(image->GetScanWidth()) * image->GetHeight());
    }
    opened.SetFileName(std::string(path) + ".again");
    SetDefaultArchiverWorkers(workers);
    // The peak from here on is the save's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    if (!opened.Save())
        return 1;
    const long peak = StatusKb("VmHWM:");
    std::remove((std::string(path) + ".again").c_str());
    std::printf("%lld %ld\n", static_cast<long long>(largest >> 10), peak - before);
    return 0;
}

// Runs this program again with the arguments, its output in the work
// folder; what it printed, or "" when it failed.
std::string RunSelf(const char* self, const std::vector<std::string>& args)
{
    const std::string out = (g_folder / "peak.txt").string();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 1);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream result(out);
    std::stringstream text;
    text << result.rdbuf();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text.str() : std::string();
}

void PrintSavePeaks(const char* self)
{
    for (const int workers : {1, DefaultArchiverWorkers()}) {
        long long largestKb = 0, peakKb = 0;
        std::istringstream result(RunSelf(self, {"--save-peak", g_portfolio->GetFileName(false), std::to_string(workers),
                                                 (g_folder / "bench.vtp").string()}));
        if ((result >> largestKb >> peakKb) && largestKb > 0)
            std::printf("save peak memory above the opened portfolio on %d workers: %.1f MiB, %.2fx the largest "
                        "artwork (%.1f MiB)\n",
                        workers, peakKb / 1024.0, double(peakKb) / double(largestKb), largestKb / 1024.0);
        else
            std::printf("save peak memory on %d workers: the open or the save failed\n", workers);
    }
}

void PrintOpenPeak(const char* self)
{
    long long decodedKb = 0, peakKb = 0;
    std::istringstream result(RunSelf(self, {"--open-peak", g_portfolio->GetFileName(false)}));
    if ((result >> decodedKb >> peakKb) && decodedKb > 0)
        std::printf("open peak memory %.1f MiB for %.1f MiB of decoded artworks: %.2fx\n", peakKb / 1024.0,
                    decodedKb / 1024.0, double(peakKb) / double(decodedKb));
    else
        std::printf("open peak memory: the open failed\n");
}

// One row: the four runs under the current affinity and worker count,
// then their ratios.
void RunRow(const std::string& row, int workers)
{
    SetDefaultArchiverWorkers(workers);
    // Wall time per artwork; the CPU column is that of every thread of the
    // process, which on a shared machine shows the work apart from the wait.
    auto timed = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);
    };
    const std::string prefix = g_set.name + "/" + row + "/";
    // The peers first: the open needs nothing of them, and each side then
    // starts from a page cache the other filled alike.
    timed(benchmark::RegisterBenchmark((prefix + kPlain).c_str(), BM_Plain));
    timed(benchmark::RegisterBenchmark((prefix + kPlainOne).c_str(), BM_PlainOne));
    timed(benchmark::RegisterBenchmark((prefix + kSave).c_str(), BM_Save));
    timed(benchmark::RegisterBenchmark((prefix + kPlainOpen).c_str(), BM_PlainOpen));
    timed(benchmark::RegisterBenchmark((prefix + kOpen).c_str(), BM_Open));
    timed(benchmark::RegisterBenchmark((prefix + kSaveAfterAdd).c_str(), BM_SaveAfterAdd));
    timed(benchmark::RegisterBenchmark((prefix + kSaveAfterOpen).c_str(), BM_SaveAfterOpen));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    SetDefaultArchiverWorkers(0);

    const double save = reporter.Time(prefix + kSave), open = reporter.Time(prefix + kOpen),
                 plain = reporter.Time(prefix + kPlain), plainOne = reporter.Time(prefix + kPlainOne),
                 plainOpen = reporter.Time(prefix + kPlainOpen), again = reporter.Time(prefix + kSaveAfterOpen),
                 added = reporter.Time(prefix + kSaveAfterAdd);
    const int n = g_set.artworks;
    if (save > 0 && plain > 0 && plainOne > 0)
        std::printf("%s, %s (%d workers), per artwork: save %.1f ms, plain write %.1f ms: ratio %.2f; "
                    "plain write into one file %.1f ms: ratio %.2f\n",
                    g_set.name.c_str(), row.c_str(), workers, save / n, plain / n, save / plain, plainOne / n,
                    save / plainOne);
    if (added > 0 && again > 0)
        std::printf("%s, %s (%d workers), per artwork: save after an open %.1f ms, fresh save (after adding the "
                    "artworks) %.1f ms: ratio %.2f\n",
                    g_set.name.c_str(), row.c_str(), workers, again / n, added / n, again / added);
    if (open > 0 && plainOpen > 0)
        std::printf("%s, %s (%d workers), per artwork: open %.1f ms, Qt read and decode %.1f ms: ratio %.2f\n",
                    g_set.name.c_str(), row.c_str(), workers, open / n, plainOpen / n, open / plainOpen);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--open-peak") == 0)
        return OpenPeak(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--save-peak") == 0)
        return SavePeak(argv[2], std::atoi(argv[3]), argv[4]);
    std::vector<ArtworkSet> sets;
    {
        std::stringstream names(std::getenv("PFO_BENCH_SETS") ? std::getenv("PFO_BENCH_SETS") : "photo,smooth");
        std::string name;
        while (std::getline(names, name, ',')) {
            if (name == "photo")
                sets.push_back({name, 20, 4000, 3000});
            else if (name == "smooth")
                sets.push_back({name, 50, 2400, 1600});
            else if (!name.empty())
                std::fprintf(stderr, "no set named %s (photo, smooth)\n", name.c_str());
        }
    }
    for (ArtworkSet& set : sets) {
        if (const char* count = std::getenv("PFO_BENCH_ARTWORKS"))
            set.artworks = std::max(1, std::atoi(count));
        if (const char* size = std::getenv("PFO_BENCH_SIZE")) {
            int w = 0, h = 0;
            if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
                set.width = w;
                set.height = h;
            }
        }
    }
    WorkFolder folder("velmora-pfo-bench");
    g_folder = folder.Path();
    folder.HoldUserFolders();
    benchmark::Initialize(&argc, argv);

    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &all))
        ++first;
    for (const ArtworkSet& set : sets) {
        g_set = set;
        BuildPortfolio();
        std::printf("\n== %s: %d artworks of %dx%d, bitmaps deflate to %.2f\n", set.name.c_str(), set.artworks,
                    set.width, set.height, DeflateRatio());
        RunRow("all cores", DefaultArchiverWorkers());
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // Every thread made from here on inherits the one processor.
        sched_setaffinity(0, sizeof one, &one);
        RunRow("one core", 1);
        sched_setaffinity(0, sizeof all, &all);
        PrintOpenPeak(argv[0]);
        PrintSavePeaks(argv[0]);
        g_portfolio.reset();
        std::filesystem::remove_all(g_folder / "plain");
    }
    benchmark::Shutdown();
    return 0;
}
