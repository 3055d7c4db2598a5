// The PDF generator against a recording document registered in the test
// hive under the component's ProgID, and against the real component with the
// files checked by poppler and qpdf tools.
#include "output/PDFGenerator.h"
#include "output/HTMLGenerator.h"
#include "output/ProgressThread.h"
#include "output/TForm15.h"
#include "output/Form1.h"
#include "output/TForm10.h"

#include "FreeImage/FreeWinBitmap.h"
#include "model/Options.h"
#include "model/Picture.h"
#include "model/PictureSizes.h"
#include "model/Portfolio.h"
#include "model/Style.h"
#include "model/Template.h"
#include "model/TemplateLibrary.h"
#include "platform/com/ComRuntime.h"
#include "platform/pdf/PDFInterfaces.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/output/GeneratorTestSupport.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemplateAtItsBounds.h"

#include <QApplication>
#include <QBuffer>
#include <QTimer>
#include <QWebEngineView>
#include <QLabel>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The name holds '&', '<' and '>' so the tests can tell the two forms apart: the pages must hold
// it escaped, while the document info, pdfinfo and pdftotext must show it plain.
const char* const kArtist = "Ana & Bo <Studio>";

// A plain substring test: an empty part is always found, because find returns 0 for it.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Splits on '\n' with getline, so text ending in a newline gives no trailing empty line, and any
// '\r' stays at the end of its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// rfind(prefix, 0) looks only at position 0, so this counts the lines that start with prefix.
// "~Page" therefore counts page releases, while "Page" alone would match none of them.
int Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

// Runs the registration tool silently (/s), adding /u to unregister, with the module path in
// single quotes. The ASSERT only leaves this helper, so a failed registration is reported but the
// calling test goes on.
void Register(const char* module, bool unregister = false)
{
    std::string out;
    ASSERT_EQ(RunCommand(std::string(REGSVR_TOOL) + (unregister ? " /u" : "") + " /s '" + module + "' 2>&1", &out), 0)
        << out;
}

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
public:
    // Remembers whether the variable existed, and its old value, before overwriting it. setenv's
    // last argument 1 replaces any value already there.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the old value, or removes the variable if it had none. A variable set to an empty
    // string still counts as set, so Run's default "" arguments leave the fake's variables present
    // but empty.
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a string
    // literal.
    const char* name_;
    std::string old_;
    // Separates "was unset" from "was set to an empty string", which the destructor must restore
    // differently.
    bool had_ = false;
};

// A picture whose JPEG size depends strongly on the quality.
std::string NoisyImage(const TempDir& dir, const std::string& name, int w, int h, int seed)
{
    // RGB32 is used so that setPixel takes a plain qRgb value with no palette.
    QImage image(w, h, QImage::Format_RGB32);
    // Seeded per call, so a given seed always gives the same picture, while different seeds (one
    // per artwork) give different ones.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A random offset in 0..79 per pixel adds fine detail that JPEG keeps at high quality
            // and throws away at low quality. This is what makes the size comparison in
            // ArtworkImagesAreJpegAndFollowTheSetting show a clear order.
            const int v = static_cast<int>(rng() % 80);
            // Each channel wraps at 256. For example, x = 250 with v = 10 gives red (250 + 10) %
            // 256 = 4.
            image.setPixel(x, y, qRgb((x + v) % 256, (y + 2 * v) % 256, (x + y + v) % 256));
        }
    const std::string path = dir / name;
    // EXPECT rather than ASSERT, so the path is still returned and the caller's LoadFromFile
    // reports the failure as well.
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    return path;
}

// Loads the singleton library only when it holds no templates, so repeated calls across tests do
// not load it again.
Template* ShippedTemplate(const std::string& name)
{
    TemplateLibrary* library = TemplateLibrary::Instance();
    if (library->GetCount() == 0)
        library->Load();
    return library->FindTemplate(name);
}

// Artworks take these titles in turn by i % 4. The tests look for them in the drawn HTML and in
// pdftotext output, in that order, so artwork 0 is "Red Field".
const char* const kTitles[] = {"Red Field", "Harbour at Dusk", "Blue Study", "Quiet Morning"};

// The fixture portfolio: contact details, a statement text and file, a CV,
// and artworks with captions.
struct FixturePortfolio {
    // Declared before portfolio, so it is destroyed after it: the source files stay on disk for as
    // long as the portfolio that names them exists.
    TempDir sources;
    Portfolio portfolio;

    explicit FixturePortfolio(int artworks, const std::string& templateName = "Gallery White")
    {
        portfolio.SetTemplate(ShippedTemplate(templateName));
        portfolio.SetName(kArtist);
        portfolio.SetEmail("ana@example.org");
        portfolio.SetStatementText("I paint rivers at night.");
        // Write returns the path of the file it made. The spaces in "My Statement.doc" and "CV
        // 2024.pdf" carry through to the attachment names the tests check.
        EXPECT_TRUE(portfolio.AttachStatementFile(sources.Write("docs/My Statement.doc", "statement bytes")));
        portfolio.SetUseStatementFile(true);
        EXPECT_TRUE(portfolio.AttachCVFile(sources.Write("docs/CV 2024.pdf", "cv bytes")));
        portfolio.SetUseCVFile(true);
        // Every artwork is 240 x 180 pixels. Later tests find the artwork in pdfimages output by
        // exactly that size on page 2.
        for (int i = 0; i < artworks; ++i) {
            auto picture = std::make_unique<Picture>(&portfolio);
            EXPECT_TRUE(picture->LoadFromFile(NoisyImage(sources, "art" + std::to_string(i) + ".png", 240, 180, i)));
            picture->SetTitle(kTitles[i % 4]);
            picture->SetMedia("Oil on canvas");
            picture->SetDimensions("40 x 30 cm");
            // release hands the picture to the portfolio, so the unique_ptr must not delete it as
            // well.
            portfolio.AddPicture(picture.release());
        }
    }
};

// Execute does nothing: the job is never started and serves only as the owner of the progress
// window and as the progress sink the generator reports to.
class IdleJob : public ProgressThread {
public:
    IdleJob() : ProgressThread("Export...", true) {}

protected:
    void Execute() override {}
};

// Drives the generator against the recording document. The recording and
// the progress the job's window shows go into one log, in the order they
// happen.
class PDFGeneratorFakeTest : public ::testing::Test {
protected:
    // Registering the fake module makes the component's ProgID resolve to the recording document.
    // Compression 37 is a value the expected log can recognise as "SetCompression 37".
    void SetUp() override
    {
        Register(FAKE_PDF_MODULE);
        Options::Instance()->SetPdfCompression(37);
    }

    // The file is opened in append mode on each call, so progress lines fall between the recording
    // document's own lines in the order the two happen.
    void AppendLog(const std::string& line)
    {
        std::ofstream out(log_ / "calls.log", std::ios::app);
        out << line << '\n';
    }
    // Reads the whole log again on each call. Tests that loop over cases delete calls.log first,
    // because appending would otherwise mix the runs.
    std::vector<std::string> Log() const { return Lines(ReadFileBytes(log_ / "calls.log")); }

    // Runs Generate with a progress window attached; the fake's behaviour
    // is set by fail and remove.
    bool Run(PDFGenerator& generator, const std::string& fail = "", const std::string& remove = "")
    {
        // These variables exist only for the duration of Generate. They point the recording
        // document at the log folder and tell it which call to fail and which file to remove.
        ScopedEnv dir("VELMORA_FAKE_PDF_DIR", log_.Path().string());
        ScopedEnv failing("VELMORA_FAKE_PDF_FAIL", fail);
        ScopedEnv removing("VELMORA_FAKE_PDF_REMOVE", remove);
        IdleJob job;
        TForm15* form = job.ProgressForm();
        // The maximum is read at each change, so a line such as "progress 3/6" records the number
        // of steps declared at that moment. The lambda holds form by reference, and form lives as
        // long as job, which ends with Run.
        QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
            AppendLog("progress " + std::to_string(value) + "/" + std::to_string(form->BarMaximum()));
        });
        // The sink is cleared after Generate because job is destroyed when Run returns, and the
        // generator must not keep a pointer to it.
        generator.SetProgressSink(&job);
        const bool ok = generator.Generate();
        generator.SetProgressSink(nullptr);
        return ok;
    }

    // The log with the generator's folder written as <out> and the inner
    // generator's (the base folder of the first page drawn) as <inner>.
    std::vector<std::string> Normalised(const PDFGenerator& generator, std::string* inner = nullptr)
    {
        // The first DrawHtml line names the front page's base folder, which is the inner
        // generator's folder. Later DrawHtml lines name its Data/ subfolder.
        std::vector<std::string> lines = Log();
        const std::string drawPrefix = "DrawHtml -1 -1 -1 -1 1 ";
        std::string innerFolder;
        for (const std::string& line : lines)
            if (line.rfind(drawPrefix, 0) == 0) {
                innerFolder = line.substr(drawPrefix.size());
                break;
            }
        if (inner)
            *inner = innerFolder;
        const std::string out = generator.GetOutputFolder();
        for (std::string& line : lines) {
            // The empty check is needed because find("") matches at 0 and would insert "<inner>"
            // at the start of every line. Only the first occurrence is replaced: "DrawHtml -1 -1
            // -1 -1 1 /w/7/Data/" with inner "/w/7/" becomes "DrawHtml -1 -1 -1 -1 1
            // <inner>Data/".
            if (!innerFolder.empty() && line.find(innerFolder) != std::string::npos)
                line.replace(line.find(innerFolder), innerFolder.size(), "<inner>");
            if (line.find(out) != std::string::npos)
                line.replace(line.find(out), out.size(), "<out>");
        }
        return lines;
    }

    // What stands in the working folder besides the generator's own folder.
    std::vector<std::string> Leftovers(const PDFGenerator& generator) const
    {
        std::vector<std::string> names;
        // The output folder ends with a separator, so parent_path drops only that separator and
        // names the generator's folder itself. The same holds at the other parent_path calls on
        // GetOutputFolder.
        const fs::path own = fs::path(generator.GetOutputFolder()).parent_path();
        // Only directories are counted, so a leftover file in the working folder would not show up
        // here.
        for (const auto& entry : fs::directory_iterator(root_.Working()))
            if (entry.path() != own && entry.is_directory())
                names.push_back(entry.path().filename().string());
        return names;
    }

    // root_ supplies the working folder that Leftovers scans. log_ is a separate folder that the
    // recording document also writes into.
    TempRoot root_;
    TempDir log_;
};

TEST_F(PDFGeneratorFakeTest, CallsOptionsProgressAndReleasesInOrder)
{
    FixturePortfolio f(2);
    PDFGenerator generator(&f.portfolio);
    // A PDFGenerator reports the PDF kind through the shared PortfolioGenerator interface.
    EXPECT_EQ(generator.GetKind(), PortfolioGenerator::kPdf);
    ASSERT_TRUE(Run(generator));

    std::string inner;
    // The calls made for each page, in order. The last two read the page size that the drawn HTML
    // later holds as 777 x 1111.
    const std::vector<std::string> page = {"GetCurrentPage", "SetPageOption2 2", "SetPageOption1 0", "GetPageHeight",
                                           "GetPageWidth"};
    std::vector<std::string> expected = {
        "Create",
        "progress 1/6",
        "SetOutputFile <out>portfolio.pdf",
        "SetDocumentOption1 0",
        "SetDocumentOption2 1",
        "SetDocumentOption5 0",
        "SetDocumentOption6 1",
        "SetDocumentOption10 1",
        "SetDocumentOption11 0",
        "SetDocumentOption7 0",
        "SetDocumentOption9 0",
        "SetDocumentOption4 1",
        "SetDocumentOption8 1",
        "SetDocumentOption3 1",
        "SetCompression 37",
        "GetDocumentInfo",
        // The plain name, although the pages hold it escaped.
        "SetAuthor Ana & Bo <Studio>",
        "SetTitle The Portfolio of Ana & Bo <Studio>",
        "~Info",
        "BeginDocument",
        "progress 2/6",
        "AttachFile <out>My Statement.doc | Statement File",
        "progress 3/6",
        "AttachFile <out>CV 2024.pdf | CV File",
        "progress 4/6",
    };
    // The front page goes on the page BeginDocument made.
    expected.insert(expected.end(), page.begin(), page.end());
    // The front page is drawn from the inner folder's root, and each artwork page from its Data/
    // subfolder, as the lines that follow show.
    expected.insert(expected.end(), {"DrawHtml -1 -1 -1 -1 1 <inner>", "~Page", "progress 5/6", "AddPage"});
    expected.insert(expected.end(), page.begin(), page.end());
    expected.insert(expected.end(), {"DrawHtml -1 -1 -1 -1 1 <inner>Data/", "~Page", "progress 6/6", "AddPage"});
    expected.insert(expected.end(), page.begin(), page.end());
    // 2 + 1 + 1 + 3 steps declared: the last artwork and EndDocument make
    // steps 7 and 8, past the full bar.
    expected.insert(expected.end(), {"DrawHtml -1 -1 -1 -1 1 <inner>Data/", "~Page", "EndDocument", "~Document"});
    // Normalised also hands back the inner folder through its second argument, so the checks below
    // can look at it on disk.
    EXPECT_EQ(Normalised(generator, &inner), expected);

    // The inner pages were rendered from their own folder, which is gone.
    ASSERT_FALSE(inner.empty());
    // A folder of its own for the inner generator: once it is deleted, the portfolio's own folder,
    // holding the PDF and the attachment copies, must still stand.
    EXPECT_NE(inner, generator.GetOutputFolder());
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_TRUE(Leftovers(generator).empty());

    // draw-N.html is the HTML that the N-th DrawHtml received, counting from 1. "%PDF_PAGE_"
    // absent means every size placeholder was replaced.
    const std::string front = ReadFileBytes(log_ / "draw-1.html");
    EXPECT_TRUE(Has(front, "height:1111px;width:777px;")) << "page size comes from the document";
    EXPECT_FALSE(Has(front, "%PDF_PAGE_"));
    EXPECT_TRUE(Has(front, "Ana &amp; Bo &lt;Studio&gt;"));
    EXPECT_TRUE(Has(front, "attached inside this PDF"));
    EXPECT_TRUE(Has(ReadFileBytes(log_ / "draw-2.html"), "Red Field"));
    EXPECT_TRUE(Has(ReadFileBytes(log_ / "draw-3.html"), "Harbour at Dusk"));

    // Attached from copies beside the PDF, holding the portfolio's bytes.
    EXPECT_EQ(ReadFileBytes(log_ / "attach-1"), "statement bytes");
    EXPECT_EQ(ReadFileBytes(log_ / "attach-2"), "cv bytes");
    EXPECT_EQ(ReadFileBytes(generator.GetOutputFolder() + "My Statement.doc"), "statement bytes");
    EXPECT_TRUE(fs::exists(generator.GetOutputFolder() + PDFGenerator::GetOutputFileName()));
}

TEST_F(PDFGeneratorFakeTest, StepsFollowPicturesStatementAndCV)
{
    // attachments is the number of AttachFile calls expected. A flagged statement without data
    // gives none.
    struct Case {
        int pictures;
        bool useStatement;
        bool statementHasData;
        bool useCV;
        int attachments;
    };
    const Case cases[] = {
        {0, false, false, false, 0},
        {2, true, true, false, 1},
        // Flagged but empty: nothing attached or copied, the step still counts.
        {1, true, false, true, 1},
        {3, true, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictures) + " pictures, statement " + std::to_string(c.useStatement) +
                     "/" + std::to_string(c.statementHasData) + ", CV " + std::to_string(c.useCV));
        // Each case starts from an empty log, because AppendLog and the recording document both
        // append.
        fs::remove(log_ / "calls.log");
        FixturePortfolio f(c.pictures);
        // Clear empties the statement's data while leaving the use flag as the case sets it.
        if (!c.statementHasData)
            f.portfolio.GetStatementData()->Clear();
        f.portfolio.SetUseStatementFile(c.useStatement);
        f.portfolio.SetUseCVFile(c.useCV);
        PDFGenerator generator(&f.portfolio);
        ASSERT_TRUE(Run(generator));

        // The bools add as 0 or 1, and the bar's maximum is declared - 1. For {3, true, true,
        // true}: 3 + 1 + 1 + 3 = 8, so the lines run "progress 1/7" to "progress 7/7". For {0,
        // false, false, false}: 3 declared, so only 1/2 and 2/2.
        const int declared = c.pictures + c.useStatement + c.useCV + 3;
        std::vector<std::string> progress;
        for (const std::string& line : Log())
            if (line.rfind("progress ", 0) == 0)
                progress.push_back(line);
        std::vector<std::string> expected;
        for (int step = 1; step <= declared - 1; ++step)
            expected.push_back("progress " + std::to_string(step) + "/" + std::to_string(declared - 1));
        EXPECT_EQ(progress, expected);

        const std::vector<std::string> log = Log();
        EXPECT_EQ(Count(log, "AttachFile"), c.attachments);
        // One more DrawHtml than pictures for the front page, but AddPage only once per picture,
        // since the front page uses the page BeginDocument made.
        EXPECT_EQ(Count(log, "DrawHtml"), c.pictures + 1);
        EXPECT_EQ(Count(log, "AddPage"), c.pictures);
        // The copy beside the PDF exists only when the statement is both used and holds data.
        EXPECT_EQ(fs::exists(generator.GetOutputFolder() + "My Statement.doc"), c.useStatement && c.statementHasData);
    }
}

TEST_F(PDFGeneratorFakeTest, MissingPageFileAndMissingPageAreSkipped)
{
    {
        SCOPED_TRACE("the page file of picture 1 disappears");
        FixturePortfolio f(3);
        PDFGenerator generator(&f.portfolio);
        // The recording document removes Data/001.html, the page file of the second artwork. That
        // page is then neither drawn nor added, while the third artwork is still drawn as draw-3.
        ASSERT_TRUE(Run(generator, "", "Data/001.html"));
        const std::vector<std::string> log = Log();
        EXPECT_EQ(Count(log, "AddPage"), 2);
        EXPECT_EQ(Count(log, "DrawHtml"), 3);
        EXPECT_EQ(Count(log, "EndDocument"), 1);
        EXPECT_TRUE(Has(ReadFileBytes(log_ / "draw-2.html"), "Red Field"));
        EXPECT_TRUE(Has(ReadFileBytes(log_ / "draw-3.html"), "Blue Study"));
        // Still declared + 1 steps, so the bar ends full.
        EXPECT_EQ(log[log.size() - 1], "~Document");
        // 3 pictures + statement + CV + 3 = 8 declared, a maximum of 7, and the skipped page still
        // counts as a step.
        EXPECT_EQ(Count(log, "progress 7/7"), 1);
    }
    {
        SCOPED_TRACE("the document hands out no page for picture 0");
        fs::remove(log_ / "calls.log");
        FixturePortfolio f(2);
        PDFGenerator generator(&f.portfolio);
        // The suffix selects the numbered call. The first GetCurrentPage serves the front page, so
        // #2 is the one for artwork 0, whose page is then neither drawn nor released.
        ASSERT_TRUE(Run(generator, "GetCurrentPage#2"));
        const std::vector<std::string> log = Log();
        EXPECT_EQ(Count(log, "DrawHtml"), 2);
        // Two releases, for the front page and artwork 1: only pages the document actually handed
        // out are released.
        EXPECT_EQ(Count(log, "~Page"), 2);
        EXPECT_TRUE(Has(ReadFileBytes(log_ / "draw-2.html"), "Harbour at Dusk"));
        EXPECT_EQ(Count(log, "EndDocument"), 1);
    }
}

TEST_F(PDFGeneratorFakeTest, FailuresOfTheDocument)
{
    struct Case {
        const char* fail;
        bool result;
        const char* absent; // a call that must not have been made
    };
    // absent is the call that must not follow the failure. For example, a failing first DrawHtml
    // (the front page) stops the run before any AddPage.
    const Case cases[] = {
        {"EndDocument", false, nullptr},
        {"DrawHtml#2", false, "EndDocument"},
        {"DrawHtml#1", false, "AddPage"},
        {"GetDocumentInfo", false, "BeginDocument"},
        {"BeginDocument", false, "DrawHtml"},
        {"AddPage#1", false, "EndDocument"},
        // A refused attachment is not worth losing the portfolio for.
        {"AttachFile", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        fs::remove(log_ / "calls.log");
        FixturePortfolio f(2);
        PDFGenerator generator(&f.portfolio);
        EXPECT_EQ(Run(generator, c.fail), c.result);
        const std::vector<std::string> log = Log();
        if (c.absent) {
            EXPECT_EQ(Count(log, c.absent), 0);
        }
        // ASSERT first, since back() on an empty log is undefined.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "~Document") << "the document is released";
        // Every page obtained is released exactly once, whichever call failed.
        EXPECT_EQ(Count(log, "~Page"), Count(log, "GetCurrentPage"));
        EXPECT_TRUE(Leftovers(generator).empty()) << "the inner folder is deleted";
    }
}

// The user is told which page to look at, and why when the component
// says.
TEST_F(PDFGeneratorFakeTest, PageThatCannotBeDrawnIsNamed)
{
    // words is the reason the recording document gives for the failed draw. With no words, the
    // message ends at the page's name.
    const struct {
        const char* fail;
        const char* words;
        const char* text;
    } cases[] = {
        {"DrawHtml#1", "", "Failed to draw the front page."},
        {"DrawHtml#3", "", "Failed to draw the page of artwork 2 (\"Harbour at Dusk\")."},
        {"DrawHtml#1", "The page could not be parsed.", "Failed to draw the front page. The page could not be parsed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fail) + " " + c.words);
        ScopedEnv words("VELMORA_FAKE_PDF_DRAW_ERROR", c.words);
        FixturePortfolio f(3);
        PDFGenerator generator(&f.portfolio);
        EXPECT_FALSE(Run(generator, c.fail));
        EXPECT_EQ(generator.GetErrorText(), c.text);
    }
}

// A picture the component drew a page without: an artwork's fails the run,
// any other file is named and the PDF made, with the component's own words
// for why where it has them (its reader read the file; the program's look
// at the header may find nothing wrong).
TEST_F(PDFGeneratorFakeTest, PictureLeftOutOfAPageIsNamed)
{
    // The component's own reason, which the program adds to its message followed by a full stop.
    const char* limit = "its picture of 10000 x 10000 pixels is larger than the 128 MB the PDF's picture reader takes";
    const struct {
        const char* file;
        const char* why;
        bool made;
        std::string text;
    } cases[] = {
        {"Images/art.jpg", "", false, "Failed to draw the front page. The picture 'Images/art.jpg' cannot be read."},
        {"Images/art.jpg", limit, false,
         "Failed to draw the front page. The picture 'Images/art.jpg' cannot be read: " + std::string(limit) + "."},
        {"Data/001.html", "", true,
         "The file \"Data/001.html\", which the template \"Gallery White\" names as a picture, was left out of the "
         "PDF."},
        {"Data/ForwardOn.png", limit, true,
         "The picture \"ForwardOn.png\" of the template \"Gallery White\" was left out: " + std::string(limit) + "."},
        {"Data/ForwardOn.png", "", true,
         "The picture \"ForwardOn.png\" of the template \"Gallery White\" was left out: the PDF component could not "
         "read it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.why);
        ScopedEnv leftOut("VELMORA_FAKE_PDF_LEFT_OUT", c.file);
        ScopedEnv why("VELMORA_FAKE_PDF_LEFT_OUT_WHY", c.why);
        FixturePortfolio f(2);
        PDFGenerator generator(&f.portfolio);
        EXPECT_EQ(Run(generator), c.made);
        // A made PDF reports through the notice, a failed run through the error text.
        EXPECT_EQ(c.made ? generator.GetNoticeText() : generator.GetErrorText(), c.text);
    }
}

TEST_F(PDFGeneratorFakeTest, WithoutTheLibraryNothingIsGenerated)
{
    enum class Broken { NotRegistered, ModuleMissing };
    for (Broken broken : {Broken::NotRegistered, Broken::ModuleMissing}) {
        SCOPED_TRACE(broken == Broken::NotRegistered ? "not registered" : "module missing");
        // Each iteration starts unregistered. For ModuleMissing, a class is then registered under
        // the component's ProgID whose module file does not exist.
        Register(FAKE_PDF_MODULE, true);
        if (broken == Broken::ModuleMissing) {
            ClassRegistration reg{MakeGuid("{0C9E8F61-4A2D-4B7E-9D15-6E3F2A8B4C70}"), "Gone", "",
                                  kPDFDocumentProgID};
            ASSERT_EQ(RegisterInprocServer(reg, (root_.Path() / "no-such-module.so").string()), S_OK);
        }
        fs::remove(log_ / "calls.log");
        FixturePortfolio f(2);
        auto generator = std::make_unique<PDFGenerator>(&f.portfolio);
        // Output folder names are hexadecimal numbers taken in turn, so the next generator's
        // folder tells whether any generator was made in between.
        const std::string own = fs::path(generator->GetOutputFolder()).parent_path().filename().string();
        EXPECT_FALSE(Run(*generator));
        EXPECT_TRUE(Log().empty()) << "no progress, no document";

        // No inner generator was made: the next folder number follows ours.
        HTMLGenerator next(&f.portfolio);
        const std::string after = fs::path(next.GetOutputFolder()).parent_path().filename().string();
        // For example, own "1f" gives after "20": 0x1f + 1 = 0x20. Any generator made inside the
        // failed run would have taken that number.
        EXPECT_EQ(std::stoul(after, nullptr, 16), std::stoul(own, nullptr, 16) + 1);
    }
}

// ShowResult with viewers made of shell scripts.
class PDFGeneratorViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The viewer command is static and shared by every generator, so it is saved here and
        // restored in TearDown.
        old_ = PDFGenerator::GetViewerCommand();
        generator_ = std::make_unique<PDFGenerator>(&portfolio_);
        pdf_ = generator_->GetOutputFolder() + PDFGenerator::GetOutputFileName();
        std::ofstream(pdf_) << "%PDF-1.4 portfolio";
    }
    void TearDown() override { PDFGenerator::SetViewerCommand(old_); }

    std::string Script(const std::string& relative, const std::string& body)
    {
        const std::string path = tools_ / relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body;
        // permissions replaces the mode by default, leaving rwx for the owner only, which is
        // enough for the script to run.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    TempRoot root_;
    TempDir tools_;
    Portfolio portfolio_;
    // Declared after portfolio_, so the generator is destroyed before the portfolio it points to.
    std::unique_ptr<PDFGenerator> generator_;
    std::string pdf_;
    std::string old_;
};

TEST_F(PDFGeneratorViewerTest, FirstGeneratorTakesTheViewerFromTheSettings)
{
    // An empty command makes the next generator take the viewer from the settings.
    PDFGenerator::SetViewerCommand("");
    PDFGenerator another(&portfolio_);
    EXPECT_EQ(PDFGenerator::GetViewerCommand(), Options::Instance()->GetPdfViewerCommand());
    EXPECT_FALSE(PDFGenerator::GetViewerCommand().empty());
}

TEST_F(PDFGeneratorViewerTest, ViewerGetsThePathAsOneArgumentAndIsWaitedFor)
{
    const std::string out = tools_ / "out";
    // The file must still be there when the viewer looks, and the generator
    // must not return before the viewer has ended.
    const std::string viewer = Script("my viewer/view $1.sh",
                                      "printf '%s\\n' \"$@\" > '" + out + ".args'\n"
                                      "[ -f \"$3\" ] && echo present > '" + out + ".seen'\n"
                                      "sleep 0.3\n"
                                      "echo done > '" + out + ".done'\n");
    PDFGenerator::SetViewerCommand("\"" + viewer + "\" --page 1");
    ASSERT_TRUE(generator_->ShowResult());
    // Three lines: the two words from the command, then the PDF's path as one argument, even if
    // that path holds spaces.
    EXPECT_EQ(ReadFileBytes(out + ".args"), "--page\n1\n" + pdf_ + "\n");
    EXPECT_EQ(ReadFileBytes(out + ".seen"), "present\n");
    EXPECT_EQ(ReadFileBytes(out + ".done"), "done\n");
}

TEST_F(PDFGeneratorViewerTest, LauncherGetsAPrivateCopyThatOutlivesTheGenerator)
{
    const std::string out = tools_ / "opened";
    // The fake launcher records its first argument and exits with FAKE_OPEN_STATUS, or 0 if that
    // is unset.
    Script("bin/xdg-open", "printf '%s' \"$1\" > '" + out + "'\nexit \"${FAKE_OPEN_STATUS:-0}\"\n");
    // Put in front of PATH, so "xdg-open" finds the fake launcher first.
    ScopedEnv path("PATH", (tools_.Path() / "bin").string() + ":" + std::getenv("PATH"));
    PDFGenerator::SetViewerCommand("xdg-open");

    ASSERT_TRUE(generator_->ShowResult());
    const std::string copy = ReadFileBytes(out);
    ASSERT_FALSE(copy.empty());
    // The launcher got a copy inside the viewed folder, not the generator's own file.
    EXPECT_EQ(copy.rfind(PDFGenerator::GetViewedFolder(), 0), 0u) << copy;
    // Destroying the generator must leave the copy intact, since a viewer may open it after
    // ShowResult returns.
    generator_.reset();
    EXPECT_EQ(ReadFileBytes(copy), "%PDF-1.4 portfolio");
    struct stat st{};
    ASSERT_EQ(::stat(fs::path(copy).parent_path().c_str(), &st), 0);
    // The copy's folder must be rwx for the owner only, and the file must have no group or other
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // A launcher that found no viewer: failure, and no copy left behind.
    generator_ = std::make_unique<PDFGenerator>(&portfolio_);
    std::ofstream(generator_->GetOutputFolder() + PDFGenerator::GetOutputFileName()) << "%PDF-1.4 second";
    // Exit status 3 plays a launcher that found no viewer.
    ScopedEnv status("FAKE_OPEN_STATUS", "3");
    EXPECT_FALSE(generator_->ShowResult());
    const std::string second = ReadFileBytes(out);
    // Each ShowResult makes a copy of its own. The failed one's folder goes, while the copy from
    // the successful call stays.
    EXPECT_NE(second, copy);
    EXPECT_FALSE(fs::exists(fs::path(second).parent_path()));
    EXPECT_TRUE(fs::exists(copy)) << "an earlier copy may still be open";
}

TEST_F(PDFGeneratorViewerTest, NoViewerOrOneThatCannotStart)
{
    // An empty command, one of blanks only, and a quoted path to a file that does not exist: none
    // of them may report success.
    for (const std::string& command : {std::string(), std::string("   "), "'" + (tools_ / "no such viewer") + "'"}) {
        SCOPED_TRACE(command);
        PDFGenerator::SetViewerCommand(command);
        EXPECT_FALSE(generator_->ShowResult());
    }
}

// The real component, found through the test hive.
class PDFGeneratorComponentTest : public ::testing::Test {
protected:
    // Registers the real component, so these tests go through the test hive to a real PDF writer.
    void SetUp() override { Register(QUORVEX_PDF_MODULE); }

    std::string Shell(const std::string& command)
    {
        std::string out;
        // 2>&1 puts the tool's errors in the failure message. The output is returned even when the
        // command fails.
        EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << command << "\n" << out;
        return out;
    }

    // Total size in bytes of the JPEG images pdfimages lists.
    double JpegBytes(const std::string& file)
    {
        double total = 0;
        int images = 0;
        for (const std::string& line : Lines(Shell("pdfimages -list '" + file + "'"))) {
            std::stringstream row(line);
            std::vector<std::string> cells;
            for (std::string cell; row >> cell;)
                cells.push_back(cell);
            // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
            if (cells.size() != 16 || cells[2] != "image" || cells[8] != "jpeg")
                continue;
            const std::string& size = cells[14];
            // The last character is a unit and is always cut off. For example, "12.5K" gives 12.5
            // * 1024 = 12800, and "512B" gives 512 * 1.
            const double scale = size.back() == 'K' ? 1024.0 : size.back() == 'M' ? 1048576.0 : 1.0;
            total += std::stod(size.substr(0, size.size() - 1)) * scale;
            ++images;
        }
        EXPECT_GT(images, 0) << file;
        return total;
    }

    TempRoot root_;
    TempDir out_;
};

TEST_F(PDFGeneratorComponentTest, FixturePortfolioBecomesACompletePdf)
{
    // Three artworks and the front page make the 4 pages checked below.
    FixturePortfolio f(3, "Midnight");
    Options::Instance()->SetPdfCompression(80);
    PDFGenerator generator(&f.portfolio);
    ASSERT_TRUE(generator.Generate());
    const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
    ASSERT_TRUE(fs::exists(file));

    const std::string info = Shell("pdfinfo -enc UTF-8 '" + file + "'");
    auto field = [&](const std::string& name) {
        std::smatch m;
        // Captures the rest of the line after "Name:" and its blanks. "(none)" marks a field
        // pdfinfo did not print.
        return std::regex_search(info, m, std::regex(name + R"(:\s+([^\n]*))")) ? m[1].str() : "(none)";
    };
    EXPECT_EQ(field("Pages"), "4");
    EXPECT_EQ(field("Author"), kArtist);
    EXPECT_EQ(field("Title"), std::string("The Portfolio of ") + kArtist);

    const std::string list = Shell("qpdf --list-attachments --verbose '" + file + "'");
    EXPECT_TRUE(Has(list, "My Statement.doc ->")) << list;
    EXPECT_TRUE(Has(list, "description: Statement File")) << list;
    EXPECT_TRUE(Has(list, "CV 2024.pdf ->")) << list;
    EXPECT_TRUE(Has(list, "description: CV File")) << list;
    // The attachment is written out and compared with the bytes the fixture wrote, to show that
    // the embedded content is the file's and not just its name.
    Shell("qpdf --show-attachment='CV 2024.pdf' '" + file + "' > '" + (out_ / "cv.out") + "'");
    EXPECT_EQ(ReadFileBytes(out_ / "cv.out"), "cv bytes");

    const std::string text = Shell("pdftotext -enc UTF-8 '" + file + "' -");
    EXPECT_TRUE(Has(text, kArtist)) << text;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Has(text, kTitles[i])) << kTitles[i] << "\n" << text;

    // The template's page colour fills the front page up to its corner.
    const std::uint32_t colour = f.portfolio.GetTemplate()->GetBackgroundColor();
    // Red sits in the low byte, then green, then blue.
    const QColor expected(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // A white expected colour would pass on a page with no background at all.
    ASSERT_NE(expected, QColor(Qt::white));
    Shell("pdftoppm -r 96 -f 1 -l 1 -png '" + file + "' '" + (out_ / "front") + "'");
    const QImage front(QString::fromStdString(out_ / "front-1.png"));
    ASSERT_FALSE(front.isNull());
    // The two points are 5 pixels in from the top left and from the bottom right, so the colour
    // must fill the page to its edges.
    for (QPoint at : {QPoint(5, 5), QPoint(front.width() - 6, front.height() - 6)})
        EXPECT_EQ(QColor(front.pixel(at)).name(), expected.name()) << at.x() << "," << at.y();
}

// Lines of a page as pdftotext lays them out, blanks squeezed.
std::vector<std::string> LaidOutLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::string line : Lines(text)) {
        // Runs of blanks become one space, so the checks do not depend on how -layout pads
        // columns. Lines of blanks only are dropped.
        line = std::regex_replace(line, std::regex("\\s+"), " ");
        if (line.find_first_not_of(' ') != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// The line holding part, or empty.
std::string LineWith(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (Has(line, part))
            return line;
    return {};
}

TEST_F(PDFGeneratorComponentTest, CaptionAndAddressLinesStayApartInEveryTemplate)
{
    TemplateLibrary* library = TemplateLibrary::Instance();
    if (library->GetCount() == 0)
        library->Load();
    FixturePortfolio f(1);
    // The address holds a Windows line break, which must still split it into two lines on the
    // front page.
    f.portfolio.SetAddress("1 Quay Street\r\nLondon");
    // Every template in the library: a caption or address part set side by side would share a
    // laid-out line with its neighbour.
    for (int t = 0; t < library->GetCount(); ++t) {
        Template* chosen = library->GetTemplate(t);
        SCOPED_TRACE(chosen->GetName());
        f.portfolio.SetTemplate(chosen);
        PDFGenerator generator(&f.portfolio);
        ASSERT_TRUE(generator.Generate());
        const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
        const auto front = LaidOutLines(Shell("pdftotext -layout -enc UTF-8 -f 1 -l 1 '" + file + "' -"));
        const auto page = LaidOutLines(Shell("pdftotext -layout -enc UTF-8 -f 2 -l 2 '" + file + "' -"));
        const std::string title = LineWith(page, kTitles[0]);
        ASSERT_FALSE(title.empty());
        EXPECT_FALSE(Has(title, "Oil on canvas")) << title;
        EXPECT_FALSE(LineWith(page, "Oil on canvas").empty());
        EXPECT_FALSE(Has(LineWith(page, "Oil on canvas"), "40 x 30 cm"));
        EXPECT_FALSE(LineWith(page, "40 x 30 cm").empty());
        const std::string street = LineWith(front, "1 Quay Street");
        ASSERT_FALSE(street.empty());
        EXPECT_FALSE(Has(street, "London")) << street;
        EXPECT_FALSE(LineWith(front, "London").empty());
    }
}

TEST_F(PDFGeneratorComponentTest, AttachmentsWithNamesTooLongOrAlikeAreAllEmbedded)
{
    FixturePortfolio f(1);
    // 90 letters of three bytes each: legal on Windows, 270 bytes here.
    std::string longName;
    // 90 x 3 = 270 bytes. Both attachments below must be named in 255 bytes or fewer.
    for (int i = 0; i < 90; ++i)
        longName += "\xE5\xB1\xB1";
    // Windows-style paths in two different folders, ending in the same file name.
    f.portfolio.SetStatementFile("C:\\docs\\" + longName + ".doc");
    // Both documents under one name: neither copy may replace the other.
    f.portfolio.SetCVFile("D:\\" + longName + ".doc");
    PDFGenerator generator(&f.portfolio);
    ASSERT_TRUE(generator.Generate());
    const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
    std::vector<std::string> names;
    for (const std::string& line : Lines(Shell("qpdf --list-attachments '" + file + "'")))
        if (const size_t arrow = line.find(" -> "); arrow != std::string::npos)
            names.push_back(line.substr(0, arrow));
    ASSERT_EQ(names.size(), 2u);
    // The copies must be stored under different names, and both contents must come back.
    EXPECT_NE(names[0], names[1]);
    std::vector<std::string> contents;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(fs::path(name).extension(), ".doc");
        Shell("qpdf --show-attachment='" + name + "' '" + file + "' > '" + (out_ / "attached.out") + "'");
        contents.push_back(ReadFileBytes(out_ / "attached.out"));
    }
    // Sorted because qpdf's listing order is not what the test checks.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"cv bytes", "statement bytes"}));
}

TEST_F(PDFGeneratorComponentTest, TextsHoldingThePageSizePlaceholdersShowAsTyped)
{
    FixturePortfolio f(1);
    // The user's own text holds the placeholder names and '%' signs, which must reach the PDF
    // exactly as typed.
    f.portfolio.SetName("Ana 100% %PDF_PAGE_WIDTH%");
    f.portfolio.GetPicture(0)->SetTitle("%PDF_PAGE_HEIGHT% at 50%");
    PDFGenerator generator(&f.portfolio);
    ASSERT_TRUE(generator.Generate());
    const std::string text =
        Shell("pdftotext -enc UTF-8 '" + generator.GetOutputFolder() + PDFGenerator::GetOutputFileName() + "' -");
    EXPECT_TRUE(Has(text, "Ana 100% %PDF_PAGE_WIDTH%")) << text;
    EXPECT_TRUE(Has(text, "%PDF_PAGE_HEIGHT% at 50%")) << text;
}

// Qt's reader refuses pictures above its allocation limit: such an artwork
// is drawn from a smaller decode rather than left off its page.
TEST_F(PDFGeneratorComponentTest, ArtworkLargerThanTheReaderTakesIsDrawn)
{
    FixturePortfolio f(0);
    auto picture = std::make_unique<Picture>(&f.portfolio);
    {
        // 6000 x 6000 pixels at 4 bytes each is 144,000,000 bytes.
        QImage huge(6000, 6000, QImage::Format_RGB32);
        huge.fill(QColor(0, 140, 140));
        const std::string path = f.sources / "huge.bmp";
        ASSERT_TRUE(huge.save(QString::fromStdString(path), "BMP"));
        // Kept at its size, as with the "don't resize" setting.
        const int setting = Options::Instance()->GetPictureSize();
        // The last size setting is used for the load, and the old setting is put back right after,
        // so later tests see the settings unchanged.
        Options::Instance()->SetPictureSize(kPictureSizeCount - 1);
        const bool loaded = picture->LoadFromFile(path);
        Options::Instance()->SetPictureSize(setting);
        ASSERT_TRUE(loaded);
        picture->SetFileName("huge.png");
    }
    f.portfolio.AddPicture(picture.release());
    PDFGenerator generator(&f.portfolio);
    ASSERT_TRUE(generator.Generate());
    const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
    Shell("pdftoppm -r 48 -f 2 -l 2 -singlefile -png '" + file + "' '" + (out_ / "huge") + "'");
    const QImage page(QString::fromStdString(out_ / "huge.png"));
    ASSERT_FALSE(page.isNull());
    // The artwork is a 600-pixel square in the middle of the page.
    const QColor centre = page.pixelColor(page.width() / 2, page.height() / 3);
    EXPECT_LT(std::abs(centre.red() - 0) + std::abs(centre.green() - 140) + std::abs(centre.blue() - 140), 30)
        << centre.name().toStdString();
}

// cairo makes no image with a side over 32,767 pixels, and JPEG holds none
// over 65,500: panoramas kept at their size are drawn from a copy narrow
// enough, in their own proportions.
TEST_F(PDFGeneratorComponentTest, PanoramaWiderThanTheDrawingLibraryTakesIsDrawn)
{
    // 40000 is over the 32,767 limit only. 70000 is over the JPEG limit as well.
    const QSize sizes[] = {{40000, 300}, {70000, 1000}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        FixturePortfolio f(0);
        auto picture = std::make_unique<Picture>(&f.portfolio);
        {
            QImage panorama(size, QImage::Format_RGB32);
            panorama.fill(QColor(200, 90, 20));
            const std::string path = f.sources / "panorama.png";
            ASSERT_TRUE(panorama.save(QString::fromStdString(path), "PNG"));
            const int setting = Options::Instance()->GetPictureSize();
            Options::Instance()->SetPictureSize(kPictureSizeCount - 1);
            const bool loaded = picture->LoadFromFile(path);
            Options::Instance()->SetPictureSize(setting);
            ASSERT_TRUE(loaded);
            // Confirms the picture kept its full width at load, so the narrowing is the PDF side's
            // doing.
            ASSERT_EQ(picture->GetBitmap()->GetWidth(), size.width());
        }
        f.portfolio.AddPicture(picture.release());
        PDFGenerator generator(&f.portfolio);
        ASSERT_TRUE(generator.Generate()) << generator.GetErrorText();
        const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
        const std::string info = Shell("pdfinfo '" + file + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nPages:\s+2\n)"))) << info;
        std::smatch m;
        const std::string list = Shell("pdfimages -f 2 -l 2 -list '" + file + "'");
        // Captures the width and height of the first image on page 2 from the listing's page, num,
        // type, width and height columns.
        ASSERT_TRUE(std::regex_search(list, m, std::regex(R"(\n\s*2\s+\d+\s+image\s+(\d+)\s+(\d+))"))) << list;
        const int width = std::stoi(m[1]), height = std::stoi(m[2]);
        EXPECT_LE(width, 32767);
        EXPECT_GE(width, 32000);
        // The allowed error is 1% of the ratio. For 40000 x 300, the ratio is 133.3 with a
        // tolerance of 1.33, and a width of 32767 means a height of about 246.
        EXPECT_NEAR(double(width) / height, double(size.width()) / size.height(), 0.01 * size.width() / size.height());
    }
}

// A template's background may be as large as any picture the program
// takes (100 megapixels) in a few kilobytes: a plain grey PNG at 1 or 8
// bits. The pages show it, and so does the PDF, drawn from a smaller copy,
// with nothing left out and nothing said.
TEST_F(PDFGeneratorComponentTest, HundredMegapixelBackgroundIsDrawn)
{
    TempDir templates;
    TemplateLibrary* library = TemplateLibrary::Instance();
    if (library->GetCount() == 0)
        library->Load();
    for (const int bits : {1, 8}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit grey");
        const std::string picture = hostile::BandedGreyPng(10000, 10000, bits, 5000);
        // 512 << 10 = 524,288 bytes: a few kilobytes on disk for 10000 x 10000 = 100 megapixels.
        ASSERT_LT(picture.size(), size_t{512} << 10);
        const std::string name = "Large Ground " + std::to_string(bits);
        ASSERT_TRUE(library->LoadFile(
            templates.Write("large.vtp", hostile::TemplateFileWithBackground(name, "ground.png", picture)), false));
        Template* large = library->FindTemplate(name);
        ASSERT_NE(large, nullptr);
        // The template must have kept its background: an empty list means none of its files were
        // refused.
        ASSERT_EQ(large->RefusedFiles(), "");
        FixturePortfolio f(1);
        f.portfolio.SetTemplate(large);
        PDFGenerator generator(&f.portfolio);
        ASSERT_TRUE(generator.Generate()) << generator.GetErrorText();
        EXPECT_EQ(generator.GetNoticeText(), "");
        const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
        Shell("qpdf --check '" + file + "'");
        const std::string info = Shell("pdfinfo '" + file + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nPages:\s+2\n)"))) << info;
        // The document holds the background as a picture of 16 megapixels,
        // the most a page draws (4000 x 4000 of this square).
        const std::string objects = Shell("qpdf --qdf --object-streams=disable '" + file + "' -");
        // The lazy [^>]*? keeps the match inside one dictionary, so Height and Width belong to the
        // same image object.
        const std::regex image(R"(/Height (\d+)[^>]*?/Subtype /Image[^>]*?/Width (\d+))");
        bool drawnSmaller = false;
        for (auto it = std::sregex_iterator(objects.begin(), objects.end(), image); it != std::sregex_iterator(); ++it)
            drawnSmaller = drawnSmaller || ((*it)[1] == "4000" && (*it)[2] == "4000");
        EXPECT_TRUE(drawnSmaller);
        // The front page's top left corner shows the background's dark
        // square, in grey.
        Shell("pdftoppm -r 24 -f 1 -l 1 -singlefile -png '" + file + "' '" + (out_ / "large") + "'");
        const QImage page(QString::fromStdString(out_ / "large.png"));
        ASSERT_FALSE(page.isNull());
        const QColor corner = page.pixelColor(2, 2);
        EXPECT_LT(corner.red(), 90) << corner.name().toStdString();
        // Equal red and blue mark a grey pixel, and red under 90 the dark square.
        EXPECT_EQ(corner.red(), corner.blue());
        // The library is a singleton shared by every test, so each template loaded here is removed
        // again.
        library->RemoveTemplate(large);
    }
}

// A template written by hand may name as a picture a file the PDF cannot
// draw: a drawing, a WEBP, an icon (its own, or the program's through its
// CSS), a text, or a PNG whose header reads but whose data does not. The
// PDF is made without it, and the run names the picture, the template and
// why; the artwork is still drawn.
TEST_F(PDFGeneratorComponentTest, TemplatePictureThePdfCannotDrawIsLeftOutAndNamed)
{
    // A header the picture intake takes, image data no decoder does.
    std::string header;
    hostile::Put32(header, 40);
    hostile::Put32(header, 30);
    header += std::string{8, 2, 0, 0, 0};
    // The header chunk reads, but its data chunk holds text that is not deflate data, so decoding
    // fails after the header is accepted.
    const std::string damaged = std::string("\x89PNG\r\n\x1a\n", 8) + hostile::PngChunk("IHDR", header) +
                                hostile::PngChunk("IDAT", "not deflate data") + hostile::PngChunk("IEND", "");
    // picture is the name the notice must give, appendCss is extra CSS for the template, files are
    // files shipped with it, and why is the expected reason.
    struct Row {
        std::string what, picture, appendCss;
        std::vector<std::pair<std::string, std::string>> files;
        std::string why;
    };
    std::vector<Row> rows;
    for (const hostile::BackgroundBomb& kind : hostile::UndrawableBackgrounds())
        rows.push_back({kind.what, kind.fileName, "", {{kind.fileName, kind.bytes}}, kind.refusal});
    rows.push_back({"PNG whose data does not decode", "damaged.png", "", {{"damaged.png", damaged}},
                    "it is damaged or cut short"});
    // The icon is reached only through the CSS and no file is shipped, so the template itself
    // names no picture.
    rows.push_back({"the program's own icon through the CSS", "autorun.ico", "background:url(autorun.ico);", {},
                    "it is not a picture in a format the program reads (JPEG, PNG, GIF, BMP or TIFF)"});
    TempDir templates;
    TemplateLibrary* library = TemplateLibrary::Instance();
    if (library->GetCount() == 0)
        library->Load();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "By Hand " + row.picture;
        // Only a row without extra CSS names its picture in the template.
        const bool named = row.appendCss.empty();
        ASSERT_TRUE(library->LoadFile(
            templates.Write("hand.vtp", hostile::HandWrittenTemplateFile(name, named ? row.picture : "",
                                                                         row.appendCss, row.files)),
            false));
        Template* byHand = library->FindTemplate(name);
        ASSERT_NE(byHand, nullptr);
        FixturePortfolio f(1);
        f.portfolio.SetTemplate(byHand);
        PDFGenerator generator(&f.portfolio);
        ASSERT_TRUE(generator.Generate()) << generator.GetErrorText();
        EXPECT_EQ(generator.GetNoticeText(),
                  "The picture \"" + row.picture + "\" of the template \"" + name + "\" was left out: " + row.why + ".");
        const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
        EXPECT_TRUE(std::regex_search(Shell("pdfinfo '" + file + "'"), std::regex(R"(\nPages:\s+2\n)")));
        Shell("qpdf --check '" + file + "'");
        bool artwork = false;
        for (const std::string& line : Lines(Shell("pdfimages -list '" + file + "'")))
            artwork = artwork || std::regex_search(line, std::regex(R"(^\s*2\s+\d+\s+image\s+240\s+180\s)"));
        EXPECT_TRUE(artwork) << "the artwork is drawn";
        library->RemoveTemplate(byHand);
    }
}

// A template that came another way than the import (a file written by
// hand into the user's own) may hold a picture the picture intake refuses:
// the export still finishes, in bounded time and memory, with the picture
// left out of every page and named in what the run reports.
TEST_F(PDFGeneratorComponentTest, RefusedPictureOfAHandWrittenTemplateIsLeftOutAndNamed)
{
    TempDir templates;
    TemplateLibrary* library = TemplateLibrary::Instance();
    if (library->GetCount() == 0)
        library->Load();
    for (const hostile::BackgroundBomb& bomb : hostile::BackgroundBombs()) {
        SCOPED_TRACE(bomb.what);
        const std::string name = std::string("Written by hand ") + bomb.fileName;
        ASSERT_TRUE(library->LoadFile(
            templates.Write(name + ".vtp", hostile::TemplateFileWithBackground(name, bomb.fileName, bomb.bytes)),
            false));
        Template* received = library->FindTemplate(name);
        ASSERT_NE(received, nullptr);
        FixturePortfolio f(1);
        f.portfolio.SetTemplate(received);
        // An empty refusal means the intake takes the file, so no notice is allowed. A non-empty
        // one must appear in the notice, with the picture and template names.
        const bool refused = *bomb.refusal != '\0';
        const std::string file = out_ / (std::string(bomb.fileName) + ".pdf");
        const BoundedResult result = RunBounded(
            [&] {
                PDFGenerator generator(&f.portfolio);
                // The child's result: 0 is a PDF made and reported as expected, 1 a failed
                // Generate, and 2 a notice that does not match.
                if (!generator.Generate())
                    return 1;
                const std::string& notice = generator.GetNoticeText();
                const bool named = notice.find(std::string("picture \"") + bomb.fileName + "\"") != std::string::npos &&
                                   notice.find("\"" + name + "\"") != std::string::npos &&
                                   notice.find(bomb.refusal) != std::string::npos;
                if (named != refused || (!refused && !notice.empty()))
                    return 2;
                // Copied out to out_, where the checks after the child run can read it.
                fs::copy_file(generator.GetOutputFolder() + PDFGenerator::GetOutputFileName(), file);
                return 0;
            },
            int64_t{2} << 30, 120);
        ASSERT_TRUE(result.finished) << "crashed, ran out of memory or still working at the deadline";
        EXPECT_EQ(result.value, 0);
        // 512 * 1024 kB is 512 MB.
        EXPECT_LT(result.grewKb, 512 * 1024) << "memory grew by " << result.grewKb << " kB";
        const std::string info = Shell("pdfinfo '" + file + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nPages:\s+2\n)"))) << info;
        bool artwork = false;
        for (const std::string& line : Lines(Shell("pdfimages -list '" + file + "'")))
            artwork = artwork || std::regex_search(line, std::regex(R"(^\s*2\s+\d+\s+image\s+240\s+180\s)"));
        EXPECT_TRUE(artwork) << "the artwork is drawn";
        library->RemoveTemplate(received);
    }
}

// A received template's CSS may name any file of the machine: a device, a
// FIFO, a huge file, a sheet importing itself or the user's own pictures.
// Each gives a PDF in bounded time and memory (the generation runs in a
// capped child process), holding only the artwork's picture.
TEST_F(PDFGeneratorComponentTest, ReceivedTemplateCssReachesNothingOutsideThePortfolio)
{
    TempDir outside;
    QImage privatePicture(300, 300, QImage::Format_RGB32);
    privatePicture.fill(QColor(255, 0, 255));
    // A magenta picture outside the portfolio. Finding that colour on a page would show the CSS
    // reached it.
    const std::string secret = outside / "private.png";
    ASSERT_TRUE(privatePicture.save(QString::fromStdString(secret)));
    const std::string fifo = outside / "pipe";
    // 0600 makes a FIFO for the owner only. Opening it for reading waits until a writer comes,
    // which never happens here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = outside.Write("big.css", "");
    // The file's length is set to 2 << 30 bytes without writing any of it.
    ASSERT_EQ(::truncate(big.c_str(), int64_t{2} << 30), 0);
    // The shipped sheet imports itself under its own name and through Data/.
    const std::string loop = "@import url(loop.css); @import url(Data/loop.css); .x { color: red; }";

    struct Case {
        const char* what;
        std::string appendCss;
    };
    const std::vector<Case> cases = {
        {"nothing outside", "padding:1px;"},
        {"device as import", "} @import url(/dev/zero); .x {"},
        {"FIFO as import", "} @import url(file://" + fifo + "); .x {"},
        {"2 GiB file as import", "} @import '" + big + "'; .x {"},
        {"template sheet importing itself", "} @import url(loop.css); @import url(Data/loop.css); .x {"},
        {"private picture", "background-image:url(" + secret + ");"},
        {"private picture by file URL", "background-image:url(file://" + secret + ");"},
        {"FIFO as picture", "background-image:url(\"file://" + fifo + "\");"},
    };
    TempDir templates;
    // Page, width and height of each picture of the first case's document,
    // which names nothing outside.
    std::vector<std::string> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        ReceivedTemplate received(templates, "Received " + std::to_string(i), c.appendCss, "",
                                  {{"loop.css", loop}});
        ASSERT_NE(received.Get(), nullptr);
        FixturePortfolio f(1);
        f.portfolio.SetTemplate(received.Get());
        const std::string file = out_ / ("case" + std::to_string(i) + ".pdf");
        const BoundedResult result = RunBounded(
            [&] {
                PDFGenerator generator(&f.portfolio);
                if (!generator.Generate())
                    return 1;
                fs::copy_file(generator.GetOutputFolder() + PDFGenerator::GetOutputFileName(), file);
                return 0;
            },
            int64_t{2} << 30, 120);
        ASSERT_TRUE(result.finished) << "crashed, ran out of memory or still waiting at the deadline";
        ASSERT_EQ(result.value, 0);
        EXPECT_LT(result.grewKb, 512 * 1024) << "memory grew by " << result.grewKb << " kB";
        std::vector<std::string> pictures;
        for (const std::string& line : Lines(Shell("pdfimages -list '" + file + "'"))) {
            std::smatch m;
            if (std::regex_search(line, m, std::regex(R"(^\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+))")))
                pictures.push_back(m[1].str() + " " + m[2].str() + "x" + m[3].str());
        }
        if (i == 0) {
            expected = pictures;
            // The baseline must at least hold the artwork on page 2.
            EXPECT_NE(std::find(expected.begin(), expected.end(), "2 240x180"), expected.end());
        }
        EXPECT_EQ(pictures, expected);
        // Backgrounds are drawn as patterns, which pdfimages does not list.
        for (int page : {1, 2}) {
            const std::string number = std::to_string(page);
            Shell("pdftoppm -r 48 -f " + number + " -l " + number + " -singlefile -png '" + file + "' '" +
                  (out_ / "shown") + "'");
            const QImage shown(QString::fromStdString(out_ / "shown.png"));
            ASSERT_FALSE(shown.isNull());
            for (int y = 0; y < shown.height(); y += 4)
                for (int x = 0; x < shown.width(); x += 4) {
                    const QColor c(shown.pixel(x, y));
                    // 255 - red + green + 255 - blue is 0 for pure magenta (255, 0, 255) and 255
                    // for white. A sum of 24 or less means a pixel close to the private picture's
                    // colour. Every fourth pixel in each direction is checked.
                    ASSERT_GT(255 - c.red() + c.green() + 255 - c.blue(), 24)
                        << "the private picture on page " << page << " at " << x << "," << y;
                }
        }
    }
}

// A template as large as its bounds let it be: its sheet just under the
// bound, fields full, a selector nested as deep as accepted and a data:
// picture at its bound. Both exports finish in bounded time and memory.
TEST_F(PDFGeneratorComponentTest, TemplateAtItsBoundsExportsHtmlAndPdf)
{
    TemplateLibrary* library = TemplateLibrary::Instance();
    // A copy of a shipped template, so growing it leaves the shipped one untouched. It must have
    // at least five styles to grow.
    Template* tpl = library->CopyTemplate("At Its Bounds", ShippedTemplate("Gallery White"));
    ASSERT_NE(tpl, nullptr);
    ASSERT_GE(tpl->GetStyleCount(), 5);
    const std::string deep = GrowToItsBounds(tpl);
    // The built sheet must come within 1 KB of its bound, or the test would not exercise the bound
    // at all.
    EXPECT_GT(tpl->BuildCss("\\").size(), Template::kMaxStyleSheetBytes - 1024);
    ASSERT_EQ(tpl->CheckBounds(), "");

    FixturePortfolio f(2);
    f.portfolio.SetTemplate(tpl);
    // HTML first, then PDF, each in its own capped child with 300 seconds.
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf ? "PDF" : "HTML");
        const BoundedResult result = RunBounded(
            [&] {
                std::unique_ptr<PortfolioGenerator> generator;
                if (pdf)
                    generator = std::make_unique<PDFGenerator>(&f.portfolio);
                else
                    generator = std::make_unique<HTMLGenerator>(&f.portfolio);
                if (!generator->Generate())
                    return 1;
                const std::string out = out_ / (pdf ? "bounds.pdf" : "bounds.html");
                // Copied to out_ so the checks after the child can read the results.
                fs::copy_file(generator->GetOutputFolder() + (pdf ? PDFGenerator::GetOutputFileName() : "portfolio.html"),
                              out);
                return 0;
            },
            int64_t{2} << 30, 300);
        ASSERT_TRUE(result.finished) << "crashed, ran out of memory or still working at the deadline";
        ASSERT_EQ(result.value, 0);
        EXPECT_LT(result.grewKb, 512 * 1024) << "memory grew by " << result.grewKb << " kB";
    }
    // The HTML must hold the deepest selector as grown.
    EXPECT_TRUE(Has(ReadFileBytes(out_ / "bounds.html"), deep + " {"));
    const std::string info = Shell("pdfinfo '" + (out_ / "bounds.pdf") + "'");
    // The front page and two artworks make 3 pages.
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+3\n)"))) << info;
    library->RemoveTemplate(tpl);
}

// A template made on a system that takes longer names may name its
// background over 255 bytes: the file is written cut, and the pages name
// it as written, so the background shows.
TEST_F(PDFGeneratorComponentTest, BackgroundWithANameTooLongShows)
{
    QImage teal(40, 40, QImage::Format_RGB32);
    teal.fill(QColor(0, 128, 128));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(teal.save(&buffer, "PNG"));
    }
    // 296 + 4 = 300 bytes, over the 255 a file name takes here.
    const std::string name = std::string(296, 'p') + ".png";
    TempDir templates;
    // The template's background is named by that long name, and the file under it holds the teal
    // PNG.
    ReceivedTemplate received(templates, "Long Background", "", name, {{name, png.toStdString()}});
    ASSERT_NE(received.Get(), nullptr);
    FixturePortfolio f(1);
    f.portfolio.SetTemplate(received.Get());
    PDFGenerator generator(&f.portfolio);
    ASSERT_TRUE(generator.Generate()) << generator.GetErrorText();
    const std::string file = generator.GetOutputFolder() + PDFGenerator::GetOutputFileName();
    for (int page : {1, 2}) {
        const std::string stem = out_ / ("page" + std::to_string(page));
        Shell("pdftoppm -r 48 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile -png '" +
              file + "' '" + stem + "'");
        const QImage shown(QString::fromStdString(stem + ".png"));
        ASSERT_FALSE(shown.isNull());
        // The picture went through JPEG: near, not exact.
        const QColor corner(shown.pixel(3, 3));
        // The allowed channel sum of 12 covers JPEG's changes to the colour, while a missing
        // background would be far off.
        EXPECT_LT(std::abs(corner.red() - 0) + std::abs(corner.green() - 128) + std::abs(corner.blue() - 128), 12)
            << "page " << page << ": " << corner.name().toStdString();
    }
}

// Artwork images sit away from the page's corner: they once came out blank
// when the component placed images at twice their offset.
TEST_F(PDFGeneratorComponentTest, ArtworkImagesAreJpegAndFollowTheSetting)
{
    FixturePortfolio f(2);
    // Each PDF is copied out under its quality setting, so all three can be measured after their
    // generators are gone.
    auto generate = [&](int setting) {
        Options::Instance()->SetPdfCompression(setting);
        PDFGenerator generator(&f.portfolio);
        EXPECT_TRUE(generator.Generate());
        const std::string copy = out_ / ("q" + std::to_string(setting) + ".pdf");
        fs::copy_file(generator.GetOutputFolder() + PDFGenerator::GetOutputFileName(), copy);
        return copy;
    };
    const std::string file = generate(80);
    const std::string images = Shell("pdfimages -list '" + file + "'");
    for (int page = 2; page <= 3; ++page)
        EXPECT_TRUE(std::regex_search(images, std::regex("\\n\\s*" + std::to_string(page) + R"(\s+\d+\s+image.*jpeg)")))
            << "page " << page << "\n" << images;

    // The noisy fixture artworks make the JPEG size follow the setting clearly: 95 > 60 > 10 in
    // bytes.
    const double high = JpegBytes(generate(95));
    const double middle = JpegBytes(generate(60));
    const double low = JpegBytes(generate(10));
    EXPECT_LT(middle, high);
    EXPECT_LT(low, middle);
}

TEST_F(PDFGeneratorComponentTest, TwoJobsAtOnce)
{
    FixturePortfolio f(3);
    Options::Instance()->SetPdfCompression(80);
    PDFGenerator first(&f.portfolio);
    // Both generators share one portfolio and run at the same time on two threads.
    PDFGenerator second(&f.portfolio);
    bool firstOk = false;
    bool secondOk = false;
    std::thread a([&] { firstOk = first.Generate(); });
    std::thread b([&] { secondOk = second.Generate(); });
    a.join();
    b.join();
    ASSERT_TRUE(firstOk);
    ASSERT_TRUE(secondOk);
    for (const PDFGenerator* generator : {&first, &second}) {
        const std::string file = generator->GetOutputFolder() + PDFGenerator::GetOutputFileName();
        const std::string text = Shell("pdftotext -enc UTF-8 '" + file + "' -");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Has(text, kTitles[i])) << file;
        // pdfinfo pads the value to a fixed column, so this is the exact "Pages" line for 4 pages.
        EXPECT_TRUE(Has(Shell("pdfinfo '" + file + "'"), "Pages:           4"));
    }
}

} // namespace

// A job the way the program runs one: on its worker thread, with its
// progress window, the HTML generator showing its result in the preview
// window through a synchronised call onto the main thread, then the PDF
// generator with the real component.
class PreviewAndExportJob : public ProgressThread {
public:
    explicit PreviewAndExportJob(Portfolio* portfolio) : ProgressThread("Preview...", true), portfolio_(portfolio) {}
    ~PreviewAndExportJob() override
    {
        // The destructor does not return until WaitFor does, so the thread is not left running
        // against the destroyed members.
        Terminate();
        WaitFor();
    }

    // Results written by Execute on the worker thread and read by the test after WaitFor.
    bool generated = false;
    bool shown = false;
    std::string folder;
    bool exported = false;
    std::string pdf;

protected:
    void Execute() override
    {
        ShowProgressForm();
        SetStatus("Generating Portfolio...");
        {
            // The HTML generator lives only in this block, so it is gone before the PDF generator
            // starts. shown is tried only when generation worked.
            HTMLGenerator html(portfolio_);
            html.SetProgressSink(this);
            generated = html.Generate();
            folder = html.GetOutputFolder();
            shown = generated && html.ShowResult();
        }
        PDFGenerator generator(portfolio_);
        generator.SetProgressSink(this);
        exported = generator.Generate();
        if (exported) {
            // Copied under TMPDIR, since the generator's folder may go with the generator.
            pdf = (fs::path(std::getenv("TMPDIR")) / "exported.pdf").string();
            fs::copy_file(generator.GetOutputFolder() + PDFGenerator::GetOutputFileName(), pdf,
                          fs::copy_options::overwrite_existing);
        }
        // The test checks this text on the progress window after the job ends.
        SetStatus("Finished.");
        HideProgressForm();
    }

private:
    Portfolio* portfolio_;
};

TEST_F(PDFGeneratorComponentTest, JobThreadPreviewsThePagesAndExportsThePdf)
{
    FixturePortfolio f(2, "Midnight");
    QWidget mainWindow;
    mainWindow.show();
    RegisterForm1(&mainWindow);
    PreviewAndExportJob job(&f.portfolio);

    // The user looks at the preview and closes it.
    QUrl previewed;
    bool mainWindowDisabled = false;
    QTimer driver;
    // Every 50 ms, the timer looks for a visible preview window that has loaded a URL. It records
    // that URL and whether the main window was disabled at that moment, then closes the preview as
    // a user would.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<TForm10*>(widget);
                preview && preview->isVisible() && !preview->WebBrowser1->url().isEmpty()) {
                previewed = preview->WebBrowser1->url();
                mainWindowDisabled = !mainWindow.isEnabled();
                preview->accept();
            }
    });
    driver.start(50);
    job.Start();
    job.WaitFor();
    driver.stop();
    // Registration is undone before mainWindow goes out of scope.
    RegisterForm1(nullptr);

    EXPECT_TRUE(job.generated);
    EXPECT_TRUE(job.shown);
    // The preview must show the address built from the HTML generator's folder.
    EXPECT_EQ(previewed, TForm10::PortfolioAddress(job.folder));
    EXPECT_TRUE(mainWindowDisabled) << "the progress window keeps the main window disabled";
    // Enabled again once the job has ended and its progress window is hidden.
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(job.ProgressForm()->Label1->text(), "Finished.");
    ASSERT_TRUE(job.exported);
    const std::string info = Shell("pdfinfo '" + job.pdf + "'");
    // Two artworks and the front page make 3 pages.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+3\\n"))) << info;
}
