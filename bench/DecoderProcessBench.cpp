// Pictures decoded in the decoder processes beside the same pictures
// decoded in this process, as the program did before, alternating runs:
// 30 camera JPEGs of 12 megapixels as artworks (on 1 and on 4 threads),
// the strip's thumbnails of 250 such pictures in files, a portfolio file
// of 20 such artworks opened (on as many threads as the open uses), and a
// tiny picture, whose time is all round trip. Each run counts the CPU of
// the whole process tree (this process and its decoders, cpu_s per
// round) and the tree's highest resident memory (peak_rss_mib). Prints
// the ratios of time, of the tree's CPU and of its peak at the end, and
// what one 12-megapixel artwork adds to the memory of the program (peak
// and after, in a process of its own) and of its decoders, beside the
// bitmap's own size.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FreeImage/FreeBitmap.h"
#include "FreeImage/FreeMemoryIO.h"
#include "bench/BenchTemplate.h"
#include "bench/Photo12Mp.h"
#include "bench/RatioReporter.h"
#include "bench/TreeUsage.h"
#include "bench/WorkFolder.h"
#include "controls/TImageLoaderThread.h"
#include "controls/TSmoothImageListBox.h"
#include "controls/TThumbnailWorkers.h"
#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/Template.h"
#include "model/TemplateLibrary.h"
#include "platform/picture/DecoderPool.h"
#include "platform/rtl/MemoryStream.h"

namespace {

const std::vector<BYTE>& Photo()
{
    static const std::vector<BYTE> photo = Photo12Mp();
    return photo;
}

const std::vector<BYTE>& Tiny()
{
    static const std::vector<BYTE> tiny = [] {
        TFreeBitmap bitmap(FIT_BITMAP, 1, 1, 24);
        TFreeMemoryIO memory;
        BYTE* data = nullptr;
        DWORD size = 0;
        bitmap.SaveToMemory(FIF_PNG, memory) && memory.Acquire(&data, &size);
        return std::vector<BYTE>(data, data + size);
    }();
    return tiny;
}

// The CPU of the process tree per round and its highest memory, over the
// rounds of one run.
class TreeCounters {
public:
    explicit TreeCounters(benchmark::State& state) : state_(state), cpu_(tree_usage::CpuSeconds()) {}
    ~TreeCounters()
    {
        const double rounds = double(std::max<benchmark::IterationCount>(state_.iterations(), 1));
        state_.counters["cpu_s"] = (tree_usage::CpuSeconds() - cpu_) / rounds;
        state_.counters["peak_rss_mib"] = peak_.Stop();
    }

private:
    benchmark::State& state_;
    double cpu_;
    tree_usage::PeakMemory peak_;
};

// `count` pictures decoded on `threads` threads, each as an artwork is.
void Artworks(benchmark::State& state, bool here, const std::vector<BYTE>& picture, int count)
{
    decoder::testing::SetDecodedHere(here);
    const int threads = int(state.range(0));
    const TreeCounters counters(state);
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = t; i < count; i += threads) {
                    TFreeBitmap bitmap;
                    if (!bitmap.LoadFromMemory(picture.data(), DWORD(picture.size())))
                        std::abort();
                }
            });
        for (std::thread& w : workers)
            w.join();
    }
    decoder::testing::SetDecodedHere(false);
}

constexpr int kPortfolioArtworks = 20;
std::filesystem::path g_folder;

// 250 camera pictures in files, ten different ones each written 25 times.
const std::vector<std::string>& CameraFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        for (int seed = 0; seed < 10; ++seed) {
            const std::vector<BYTE> photo = seed == 0 ? Photo() : Photo12Mp(seed);
            for (int copy = 0; copy < 25; ++copy) {
                const std::string name = "camera-" + std::to_string(seed) + "-" + std::to_string(copy) + ".jpg";
                paths.push_back((g_folder / name).string());
                std::ofstream(paths.back(), std::ios::binary)
                    .write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
            }
        }
        return paths;
    }();
    return files;
}

// The strip's thumbnails of the camera files, made as the strip makes
// them: by its workers, one per usable core, each fitted into a 160 x 120
// cell.
void Thumbnails(benchmark::State& state, bool here)
{
    const std::vector<std::string>& files = CameraFiles();
    decoder::testing::SetDecodedHere(here);
    QObject context;
    size_t made = 0;
    TThumbnailWorkers workers(&context, [&made](TThumbnailWorkers::TResults& results) {
        for (const TThumbnailDone& done : results)
            if (done.Result.Outcome != TThumbnailResult::Loaded)
                std::abort();
        made += results.size();
    });
    const auto token = std::make_shared<int>();
    const TreeCounters counters(state);
    for (auto _ : state) {
        made = 0;
        for (const std::string& file : files) {
            TThumbnailTask task;
            task.Token = token;
            task.Job.Location = file;
            task.Job.AreaWidth = 160;
            task.Job.AreaHeight = 120;
            task.Job.Fit = [](int& w, int& h, int boxHeight, int boxWidth, int imageHeight, int imageWidth) {
                TSmoothImageListBox::FitAspectSize(true, true, w, h, boxWidth, boxHeight, imageWidth, imageHeight);
            };
            workers.Queue(std::move(task));
        }
        while (made < files.size()) {
            workers.WaitForResult();
            workers.Drain();
        }
    }
    decoder::testing::SetDecodedHere(false);
}

// A portfolio file of 20 different camera pictures, saved once, as the
// program saves one.
const std::string& PortfolioFile()
{
    static const std::string path = [] {
        Portfolio portfolio;
        portfolio.SetTemplate(LoadBenchTemplate(g_folder));
        portfolio.SetFileName((g_folder / "photos.pfo").string());
        portfolio.SetName("Benchmark artist");
        for (int i = 0; i < kPortfolioArtworks; ++i) {
            const std::vector<BYTE> photo = i == 0 ? Photo() : Photo12Mp(i);
            TMemoryStream bytes;
            bytes.WriteBuffer(photo.data(), int64_t(photo.size()));
            bytes.SetPosition(0);
            auto picture = std::make_unique<Picture>(&portfolio);
            if (!picture->Adopt(Picture::Decode(bytes)))
                std::abort();
            picture->SetTitle("Artwork " + std::to_string(i));
            portfolio.AddPicture(picture.release());
        }
        if (!portfolio.Save())
            std::abort();
        return portfolio.GetFileName(false);
    }();
    return path;
}

void OpenPortfolio(benchmark::State& state, bool here)
{
    PortfolioFile();
    decoder::testing::SetDecodedHere(here);
    const TreeCounters counters(state);
    for (auto _ : state) {
        Portfolio opened;
        opened.SetFileName(PortfolioFile());
        if (!opened.Load() || opened.GetPictureCount() != kPortfolioArtworks)
            std::abort();
    }
    decoder::testing::SetDecodedHere(false);
}

using tree_usage::ProcKb;

long DecodersPssKb()
{
    long sum = 0;
    for (const pid_t pid : decoder::testing::Running())
        sum += ProcKb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
    return sum;
}

// Run as "--held-once here|decoder" in a process of its own: one 12 MP
// artwork loaded after a small one (which starts a decoder), and what the
// load added, in KiB: the bitmap's size, the program's peak and resident
// memory and proportional share, and the decoders' share.
int HeldOnce(bool here)
{
    decoder::testing::SetDecodedHere(here);
    TFreeBitmap warm;
    if (!warm.LoadFromMemory(Tiny().data(), DWORD(Tiny().size())))
        return 1;
    const std::vector<BYTE> photo = Photo();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rss = ProcKb("/proc/self/status", "VmRSS:");
    const long pss = ProcKb("/proc/self/smaps_rollup", "Pss:");
    const long decoders = DecodersPssKb();
    TFreeBitmap bitmap;
    if (!bitmap.LoadFromMemory(photo.data(), DWORD(photo.size())))
        return 1;
    const long bitmapKb = long(size_t(bitmap.GetScanWidth()) * size_t(bitmap.GetHeight()) >> 10);
    std::printf("%ld %ld %ld %ld %ld\n", bitmapKb, ProcKb("/proc/self/status", "VmHWM:") - rss,
                ProcKb("/proc/self/status", "VmRSS:") - rss, ProcKb("/proc/self/smaps_rollup", "Pss:") - pss,
                DecodersPssKb() - decoders);
    return 0;
}

void PrintHeldOnce()
{
    // By its full path: opening a portfolio moves the working folder.
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::printf("one 12 MP artwork: not measured (this program's path is unknown)\n");
        return;
    }
    for (const char* way : {"here", "decoder"}) {
        const std::string command = "'" + std::string(self) + "' --held-once " + way;
        FILE* child = ::popen(command.c_str(), "r");
        long bitmap = 0, peak = 0, rss = 0, pss = 0, decoders = 0;
        const bool read = child && std::fscanf(child, "%ld %ld %ld %ld %ld", &bitmap, &peak, &rss, &pss, &decoders) == 5;
        if (child)
            ::pclose(child);
        if (!read || bitmap <= 0) {
            std::printf("one 12 MP artwork, %s: not measured\n", way);
            continue;
        }
        std::printf("one 12 MP artwork, %-7s bitmap %ld KiB; program peak %.2f x, resident %.2f x, "
                    "Pss %.2f x; decoders' Pss %+.2f x\n",
                    way, bitmap, double(peak) / bitmap, double(rss) / bitmap, double(pss) / bitmap,
                    double(decoders) / bitmap);
    }
}

void Here30(benchmark::State& s) { Artworks(s, true, Photo(), 30); }
void Decoder30(benchmark::State& s) { Artworks(s, false, Photo(), 30); }
void HereTiny(benchmark::State& s) { Artworks(s, true, Tiny(), 1); }
void DecoderTiny(benchmark::State& s) { Artworks(s, false, Tiny(), 1); }
void HereThumbnails(benchmark::State& s) { Thumbnails(s, true); }
void DecoderThumbnails(benchmark::State& s) { Thumbnails(s, false); }
void HerePortfolio(benchmark::State& s) { OpenPortfolio(s, true); }
void DecoderPortfolio(benchmark::State& s) { OpenPortfolio(s, false); }

}  // namespace

BENCHMARK(Here30)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Decoder30)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HereThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecoderThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HerePortfolio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecoderPortfolio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HereTiny)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DecoderTiny)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--held-once") == 0) {
        QGuiApplication app(argc, argv);
        return HeldOnce(std::strcmp(argv[2], "here") == 0);
    }
    QGuiApplication app(argc, argv);
    WorkFolder folder("velmora-decoder-bench");
    g_folder = folder.Path();
    folder.HoldUserFolders();
    std::printf("the camera JPEG: %zu bytes\n", Photo().size());
    Tiny();
    CameraFiles();
    // Runs of the two ways alternate, so that a machine whose load changes
    // meanwhile weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=3";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* decoder, const char* here) {
        const double d = reporter.Median(decoder), h = reporter.Median(here);
        const double dc = reporter.MedianCounter(decoder, "cpu_s"), hc = reporter.MedianCounter(here, "cpu_s");
        const double dm = reporter.MedianCounter(decoder, "peak_rss_mib"), hm = reporter.MedianCounter(here, "peak_rss_mib");
        std::printf("%-22s time %.3f x (%.2f against %.2f), tree CPU %.3f x (%.2f s against %.2f s), "
                    "tree peak resident %.2f x (%.0f MiB against %.0f MiB)\n",
                    decoder, h > 0 ? d / h : 0.0, d, h, hc > 0 ? dc / hc : 0.0, dc, hc, hm > 0 ? dm / hm : 0.0, dm, hm);
    };
    ratio("Decoder30/1", "Here30/1");
    ratio("Decoder30/4", "Here30/4");
    ratio("DecoderThumbnails", "HereThumbnails");
    ratio("DecoderPortfolio", "HerePortfolio");
    const double trip = reporter.Median("DecoderTiny/1") - reporter.Median("HereTiny/1");
    std::printf("round trip beyond the decode: %.0f us\n", trip);
    PrintHeldOnce();
    return 0;
}
