// The PDF of 50 small artworks with a shipped template, beside the same PDF
// with a template as large as its bounds let it be (its style sheet just
// under the bound, every field full, a selector nested as deep as
// accepted, a data: picture at its bound): what a page costs more when its
// style sheet is large. Rounds alternate between the two templates, and
// the median of each is shown with their ratio. Run it pinned
// (taskset -c 4 for one core, taskset -c 4-7 for four).
//
// VELMORA_BENCH_ARTWORKS (50) and VELMORA_BENCH_ROUNDS (5) change the run;
// VELMORA_BENCH_PHOTOS=1 makes the artworks 12 MP photographs rather than
// small pictures of one colour.
#include "bench/PhotoImage.h"
#include "bench/RegisterPdfComponent.h"
#include "bench/WorkFolder.h"

#include "model/Options.h"
#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/Template.h"
#include "model/TemplateLibrary.h"
#include "output/PDFGenerator.h"
#include "tests/support/TemplateAtItsBounds.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

int Setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : fallback;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The shipped template, grown to every bound a received template may reach.
Template* TemplateAtItsBounds(const Template* shipped)
{
    Template* tpl = TemplateLibrary::Instance()->CopyTemplate("At Its Bounds", shipped);
    if (!tpl || tpl->GetStyleCount() < 3)
        return nullptr;
    GrowToItsBounds(tpl);
    if (!tpl->CheckBounds().empty())
        return nullptr;
    return tpl;
}

struct Sample {
    double wall = 0, cpu = 0;
};

Sample Generate(Portfolio& portfolio)
{
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    PDFGenerator generator(&portfolio);
    if (!generator.Generate()) {
        std::fprintf(stderr, "the PDF generator failed: %s\n", generator.GetErrorText().c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpu};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WorkFolder env("velmora-pdf-template-bench");
    env.HoldUserFolders(true);
    QApplication app(argc, argv);
    if (!RegisterPdfComponent())
        return 1;
    const int count = Setting("VELMORA_BENCH_ARTWORKS", 50);
    const int rounds = Setting("VELMORA_BENCH_ROUNDS", 5);

    TemplateLibrary* library = TemplateLibrary::Instance();
    library->Load();
    const Template* shipped = library->FindTemplate("Gallery White");
    Template* bounds = shipped ? TemplateAtItsBounds(shipped) : nullptr;
    if (!bounds) {
        std::fprintf(stderr, "no template at its bounds could be made\n");
        return 1;
    }
    Portfolio portfolio;
    portfolio.SetName("Bench Artist");
    const bool photos = Setting("VELMORA_BENCH_PHOTOS", 0) == 1;
    for (int i = 0; i < count; ++i) {
        QImage image = photos ? PhotoImage(4000, 3000, i) : QImage(640, 480, QImage::Format_RGB32);
        if (!photos)
            image.fill(QColor::fromHsv(i * 7 % 360, 120, 200));
        const std::string path = (env.Path() / ("artwork" + std::to_string(i) + ".jpg")).string();
        auto picture = std::make_unique<Picture>(&portfolio);
        if (!image.save(QString::fromStdString(path), "JPG", 90) || !picture->LoadFromFile(path)) {
            std::fprintf(stderr, "cannot make artwork %d\n", i);
            return 1;
        }
        picture->SetTitle("Artwork " + std::to_string(i + 1));
        portfolio.AddPicture(picture.release());
    }

    std::vector<double> shippedWall, shippedCpu, boundsWall, boundsCpu;
    for (int r = 0; r < rounds; ++r) {
        portfolio.SetTemplate(const_cast<Template*>(shipped));
        const Sample a = Generate(portfolio);
        portfolio.SetTemplate(bounds);
        const Sample b = Generate(portfolio);
        shippedWall.push_back(a.wall);
        shippedCpu.push_back(a.cpu);
        boundsWall.push_back(b.wall);
        boundsCpu.push_back(b.cpu);
        std::printf("round %d: shipped %.3f s (cpu %.3f), at its bounds %.3f s (cpu %.3f)\n", r + 1, a.wall, a.cpu,
                    b.wall, b.cpu);
    }
    std::printf("%d %s, median of %d: shipped template %.3f s (cpu %.3f), template at its bounds %.3f s "
                "(cpu %.3f): ratio %.2f (cpu %.2f)\n",
                count, photos ? "12 MP photographs" : "small artworks", rounds, Median(shippedWall), Median(shippedCpu), Median(boundsWall), Median(boundsCpu),
                Median(boundsWall) / Median(shippedWall), Median(boundsCpu) / Median(shippedCpu));
    portfolio.SetTemplate(nullptr);
    library->RemoveTemplate(bounds);
    TemplateLibrary::FreeInstance();
    Options::FreeInstance();
    return 0;
}
