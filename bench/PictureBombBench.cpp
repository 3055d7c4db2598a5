// The CPU a picture that costs far more than its pixels takes to load,
// beside a normal 12-megapixel photo: progressive JPEGs of 12 megapixels
// with 100 scans (the most taken) and 10,000 scans (refused), a PNG of 999
// compressed text chunks of 8 MB each, a TIFF of 16 x 16 pixels in one
// 65536 x 65536 tile, a PNG of 100 x 100 pixels followed by 256 MiB more of
// image data, a PNG of one pixel whose stream goes on with 15 GiB of zeros,
// a PNG whose colour profile has 40,000 tag entries naming one chain of
// 60,000 elements; and the same photo as a PNG, for what following a PNG's
// stream to its rows' end costs an honest one. Each row's CPU column is what
// one load of it costs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FreeImage/FreeBitmap.h"
#include "bench/Photo12Mp.h"
#include "FreeImage/FreeMemoryIO.h"
#include "tests/support/HostileProfiles.h"

namespace {

void Load(benchmark::State& state, const std::string& file, bool loads)
{
    for (auto _ : state) {
        TFreeBitmap bitmap;
        if (bitmap.LoadFromMemory(reinterpret_cast<const BYTE*>(file.data()), DWORD(file.size())) != loads)
            state.SkipWithError(loads ? "did not load" : "loaded");
        benchmark::DoNotOptimize(bitmap.AccessPixels());
    }
    state.counters["file_kb"] = double(file.size()) / 1024;
}

void BM_Photo12Mp(benchmark::State& state)
{
    static const std::vector<BYTE> photo = Photo12Mp();
    Load(state, std::string(photo.begin(), photo.end()), true);
}

void BM_ProgressiveJpeg12Mp100Scans(benchmark::State& state)
{
    static const std::string file = hostile::EmptyScansJpeg(4000, 3000, 98);
    Load(state, file, true);
}

void BM_ProgressiveJpeg12Mp10000Scans(benchmark::State& state)
{
    static const std::string file = hostile::EmptyScansJpeg(4000, 3000, 9998);
    Load(state, file, false);
}

void BM_Png999TextChunks(benchmark::State& state)
{
    static const std::string file = hostile::TextChunksPng(1000, 1000, 999, 8 << 20);
    Load(state, file, true);
}

void BM_TiffOneHugeTile(benchmark::State& state)
{
    static const std::string file = hostile::TileTiff(16, 65536, 1 << 20);
    Load(state, file, false);
}

void BM_PngImageDataAfterThePicture(benchmark::State& state)
{
    static const std::string file = [] {
        const uint32_t trailing = uint32_t{256} << 20;
        std::string png = hostile::PngStartWithTrailingImageData(100, 100, trailing, false);
        const std::string data(trailing, '\0');
        png += data;
        const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4),
                                reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
        hostile::Put32(png, uint32_t(crc));
        return png + hostile::PngChunk("IEND", "");
    }();
    Load(state, file, true);
}

void BM_PngStreamGoingOnAfterTheRows(benchmark::State& state)
{
    static const std::string file = hostile::PngWithRowsRunningOn(1, 1, false, 15 * 1024);
    Load(state, file, true);
}

void BM_PngProfileOfSharedElements(benchmark::State& state)
{
    static const std::string file =
        hostile::PngWithProfile(hostile::SharedElementsProfile(40000, 60000), 200, 60, 40);
    Load(state, file, true);
}

void BM_Photo12MpPng(benchmark::State& state)
{
    static const std::string file = [] {
        const std::vector<BYTE> photo = Photo12Mp();
        TFreeBitmap bitmap;
        TFreeMemoryIO memory;
        BYTE* data = nullptr;
        DWORD size = 0;
        if (!bitmap.LoadFromMemory(photo.data(), DWORD(photo.size())) || !bitmap.SaveToMemory(FIF_PNG, memory, 0) ||
            !memory.Acquire(&data, &size))
            return std::string();
        return std::string(reinterpret_cast<const char*>(data), size);
    }();
    Load(state, file, true);
}

}  // namespace

BENCHMARK(BM_Photo12Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressiveJpeg12Mp100Scans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressiveJpeg12Mp10000Scans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png999TextChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffOneHugeTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngImageDataAfterThePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngStreamGoingOnAfterTheRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngProfileOfSharedElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Photo12MpPng)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
