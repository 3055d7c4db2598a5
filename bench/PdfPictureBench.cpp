// What a page picture of the PDF costs, from its file to the surface the
// page is drawn with: a camera's 12-megapixel photo, and beside it what a
// received picture could ask: a 12-megapixel progressive JPEG of 100 scans
// (the most taken), the same of 10,000 scans and a JPEG claiming
// 65000 x 1600 pixels (both refused unread), a PNG of 999 compressed text
// chunks of 8 MB each (drawn without them). Also colour profiles: the
// largest taken (a grid of 88 points a side, 3.9 MB), and one whose grid
// holds 6.5 MB, ignored rather than built. Each row's CPU column is what
// one picture or one profile costs; read the hostile rows against the
// photo's and the largest profile's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Photo12Mp.h"
#include "platform/icm/SrgbTransform.h"
#include "platform/pdf/PdfImage.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/HostileProfiles.h"

namespace {

// A folder of its own under the temp folder, gone when the program ends.
struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-pdf-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::string Written(const std::string& name, const std::string& bytes)
{
    static const Folder folder;
    const std::string path = folder.path + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void Draw(benchmark::State& state, const std::string& path, bool drawn)
{
    for (auto _ : state) {
        PdfImageCache cache;
        if ((cache.Get(path, 80) != nullptr) != drawn)
            state.SkipWithError(drawn ? "left out" : "drawn");
    }
}

void BM_CameraPhoto12Mp(benchmark::State& state)
{
    static const std::string path = [] {
        const std::vector<BYTE> photo = Photo12Mp();
        return Written("photo.jpg", std::string(photo.begin(), photo.end()));
    }();
    Draw(state, path, true);
}

void BM_ProgressiveJpeg12Mp100Scans(benchmark::State& state)
{
    static const std::string path = Written("scans100.jpg", hostile::EmptyScansJpeg(4000, 3000, 98));
    Draw(state, path, true);
}

void BM_ProgressiveJpeg12Mp10000Scans(benchmark::State& state)
{
    static const std::string path = Written("scans10000.jpg", hostile::EmptyScansJpeg(4000, 3000, 9998));
    Draw(state, path, false);
}

void BM_JpegClaiming104Mp(benchmark::State& state)
{
    static const std::string path = Written("wide.jpg", hostile::WideClaimJpeg());
    Draw(state, path, false);
}

void BM_Png999TextChunks(benchmark::State& state)
{
    static const std::string path = Written("text.png", hostile::TextChunksPng(1000, 1000, 999, 8 << 20));
    Draw(state, path, true);
}

void Transform(benchmark::State& state, unsigned gridSide, bool built)
{
    const std::string text = hostile::IccProfile({{"A2B0", hostile::LutAtoBTag(gridSide)}});
    const std::vector<uint8_t> profile(text.begin(), text.end());
    for (auto _ : state) {
        const TSrgbTransform transform(profile, TSrgbTransform::TLayout::Rgb8);
        if (transform.IsValid() != built)
            state.SkipWithError(built ? "ignored" : "built");
    }
}

void BM_ProfileOf4MbGridTaken(benchmark::State& state) { Transform(state, 88, true); }

void BM_ProfileOf6MbGrid(benchmark::State& state) { Transform(state, 103, false); }

}  // namespace

BENCHMARK(BM_CameraPhoto12Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressiveJpeg12Mp100Scans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressiveJpeg12Mp10000Scans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegClaiming104Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png999TextChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileOf4MbGridTaken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileOf6MbGrid)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
