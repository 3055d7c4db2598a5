// Pictures decoded in the decoder processes beside the same pictures
// decoded in this process, as the program did before, alternating runs:
// 30 camera JPEGs of 12 megapixels as artworks (on 1 and on 4 threads),
// 50 strip thumbnails of them, and a tiny picture, whose time is all round
// trip. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <cstdio>
#include <thread>
#include <vector>

#include "FreeImage/FreeBitmap.h"
#include "FreeImage/FreeMemoryIO.h"
#include "bench/Photo12Mp.h"
#include "bench/RatioReporter.h"
#include "controls/ReceivedPictureReader.h"
#include "platform/picture/DecoderPool.h"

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

// `count` pictures decoded on `threads` threads, each as an artwork is.
void Artworks(benchmark::State& state, bool here, const std::vector<BYTE>& picture, int count)
{
    decoder::testing::SetDecodedHere(here);
    const int threads = int(state.range(0));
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

void Thumbnails(benchmark::State& state, bool here)
{
    decoder::testing::SetDecodedHere(here);
    const QByteArray file(reinterpret_cast<const char*>(Photo().data()), qsizetype(Photo().size()));
    for (auto _ : state)
        for (int i = 0; i < 50; ++i) {
            TReceivedPictureReader reader(file);
            if (reader.ReadShown(QSize(160, 120)).isNull())
                std::abort();
        }
    decoder::testing::SetDecodedHere(false);
}

void Here30(benchmark::State& s) { Artworks(s, true, Photo(), 30); }
void Decoder30(benchmark::State& s) { Artworks(s, false, Photo(), 30); }
void HereTiny(benchmark::State& s) { Artworks(s, true, Tiny(), 1); }
void DecoderTiny(benchmark::State& s) { Artworks(s, false, Tiny(), 1); }
void HereThumbnails(benchmark::State& s) { Thumbnails(s, true); }
void DecoderThumbnails(benchmark::State& s) { Thumbnails(s, false); }

}  // namespace

BENCHMARK(Here30)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Decoder30)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HereThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(DecoderThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HereTiny)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DecoderTiny)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Photo();
    Tiny();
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
        std::printf("%-34s %.3f x (%.2f against %.2f)\n", decoder, h > 0 ? d / h : 0.0, d, h);
    };
    ratio("Decoder30/1", "Here30/1");
    ratio("Decoder30/4", "Here30/4");
    ratio("DecoderThumbnails", "HereThumbnails");
    const double trip = reporter.Median("DecoderTiny/1") - reporter.Median("HereTiny/1");
    std::printf("round trip beyond the decode: %.0f us\n", trip);
    return 0;
}
