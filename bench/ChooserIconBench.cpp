// One icon of the picture chooser from a 12-megapixel camera JPEG with a
// 160 x 120 thumbnail of its own in its EXIF block: the program's read,
// which takes that thumbnail, beside the same read of the picture itself
// (DCT-scaled while it decodes) and beside Qt's reader asked for the icon
// size, the peer that decodes the same picture the plainest way.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include "app/ScreenPixmap.h"
#include "bench/Photo12Mp.h"

namespace {

const QSize kIcon(96, 96);

// The photo with an EXIF block naming a JPEG thumbnail, as cameras write it.
const QByteArray& CameraJpeg()
{
    static const QByteArray file = [] {
        const std::vector<BYTE> photo = Photo12Mp();
        QByteArray main(reinterpret_cast<const char*>(photo.data()), qsizetype(photo.size()));
        QImage thumbnail;
        thumbnail.loadFromData(main);
        QByteArray small;
        QBuffer out(&small);
        out.open(QIODevice::WriteOnly);
        thumbnail.scaled(160, 120).save(&out, "JPG", 80);
        QByteArray tiff("II*\0\x08\0\0\0", 8);
        const auto put = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                tiff.append(char((value >> (8 * i)) & 0xFF));
        };
        put(0, 2);  // the first directory holds no entry
        put(14, 4);
        put(2, 2);
        for (const auto [tag, value] : {std::pair{0x0201u, 44u}, std::pair{0x0202u, uint32_t(small.size())}}) {
            put(tag, 2);
            put(4, 2);
            put(1, 4);
            put(value, 4);
        }
        put(0, 4);
        tiff.append(small);
        QByteArray segment("\xFF\xE1", 2);
        const int length = 2 + 6 + int(tiff.size());
        segment.append(char(length >> 8)).append(char(length & 0xFF)).append(QByteArray("Exif\0\0", 6)).append(tiff);
        return main.insert(2, segment);
    }();
    return file;
}

void BM_ProgramIconFromTheCameraThumbnail(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadFittedScreenImage(CameraJpeg(), kIcon, true));
}
BENCHMARK(BM_ProgramIconFromTheCameraThumbnail)->Unit(benchmark::kMillisecond);

void BM_ProgramIconFromThePicture(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadFittedScreenImage(CameraJpeg(), kIcon, false));
}
BENCHMARK(BM_ProgramIconFromThePicture)->Unit(benchmark::kMillisecond);

void BM_PeerQtReaderAtIconSize(benchmark::State& state)
{
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(CameraJpeg());
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setScaledSize(QSize(96, 72));
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_PeerQtReaderAtIconSize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
