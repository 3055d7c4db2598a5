// Writes the first seeds of the portfolio and template fuzz targets from
// what the program itself saves: a portfolio with every field, three
// artworks and three attachments, as a whole file, as its items in both
// versions, and as its description alone; and an exported user template.
//   fuzz_seeds <folder>   (writes <folder>/<target>/...)
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "fuzz/FuzzEnvironment.h"
#include "fuzz/PortfolioFileHarness.h"
#include "fuzz/SeedBmp.h"
#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/TemplateLibrary.h"
#include "output/PortfolioArchive.h"
#include "platform/rtl/MemoryStream.h"
#include "zip/TZipArchiver.h"
#include "zip/WideUtils.h"

namespace {

// Empties the stream, writes the bytes and rewinds it, so whoever reads it next starts at the
// first byte and finds nothing left over from earlier use.
void Fill(TMemoryStream& stream, const std::string& bytes)
{
    stream.Clear();
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
}

// Copies the stream's whole buffer whatever its position, which is why it works right after
// LoadFromFile or Extract.
std::string Bytes(TMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
}

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    // The target subfolders under the output folder may not exist yet, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    TMemoryStream stream;
    Fill(stream, bytes);
    stream.SaveToFile(path.string());
}

// The version 1 description of the same portfolio: the template attribute
// under its old name, and no web site, statement title or descriptions.
std::string AsVersion1(std::string xml)
{
    // The template attribute is renamed and the version changed before the three version 2
    // elements are dropped.
    xml = std::regex_replace(xml, std::regex("TemplateName="), "Template=");
    xml = std::regex_replace(xml, std::regex("Version=\"2\\.0\""), "Version=\"1.0\"");
    for (const char* element : {"WebsiteAddress", "StatementTitle", "Description"}) {
        const std::string name(element);
        // Removes each element with the blanks before it, whether self-closing or holding plain
        // text only, so "\n  <Description>x</Description>" goes whole.
        xml = std::regex_replace(xml, std::regex("\\s*<" + name + "(/>|>[^<]*</" + name + ">)"), "");
    }
    return xml;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        // 2 for a wrong command line; every other failure below returns 1.
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const FuzzEnvironment& environment = FuzzEnvironment::Instance();

    const std::string path = environment.File("seed.pfo");
    {
        Portfolio portfolio;
        portfolio.SetFileName(path);
        // The values hold "&", "<", quotes, CR LF and a %ARTISTNAME% word, so the seeds carry
        // those characters as the save writes them.
        portfolio.SetName("Ana & Bo <Studio>");
        portfolio.SetPhone("+1 555 0100");
        portfolio.SetEmail("ana@example.org");
        portfolio.SetAddress("1 Main St\r\nTown");
        portfolio.SetWebsiteAddress("www.example.org/?a=1&b=2");
        portfolio.SetStatementTitle("About \"me\"");
        portfolio.SetStatementText("Paint %ARTISTNAME% & <b>light</b>\r\nnext line");
        portfolio.SetUsePictureFile(true);
        portfolio.SetUseStatementFile(true);
        portfolio.SetUseCVFile(true);
        Fill(*portfolio.GetStatementData(), "statement text");
        portfolio.SetStatementFile("C:\\Users\\ana\\statement.txt");
        // The length 13 (eleven visible characters, a NUL and 0x01) keeps the bytes after the NUL,
        // which a plain literal would cut off.
        Fill(*portfolio.GetCVData(), std::string("%PDF-1.4 cv\0\x01", 13));
        portfolio.SetCVFile("cv.pdf");
        Fill(*portfolio.GetPictureData(), SeedBmp(3, 2, 7));
        portfolio.SetPictureFile("me.bmp");
        const int sizes[][2] = {{6, 4}, {1, 1}, {9, 2}};
        for (int i = 0; i < 3; ++i) {
            // The unique_ptr frees the picture if LoadFromStream fails; ownership passes to the
            // portfolio only at AddPicture.
            auto picture = std::make_unique<Picture>(&portfolio);
            TMemoryStream bmp;
            Fill(bmp, SeedBmp(sizes[i][0], sizes[i][1], i));
            if (!picture->LoadFromStream(bmp))
                return 1;
            picture->SetTitle("Dawn & dusk " + std::to_string(i));
            picture->SetMedia("Oil on linen");
            picture->SetDimensions("20 x 30 cm");
            picture->SetDescription(i == 1 ? "" : "Line one\r\nLine two");
            picture->SetFileName("/photos/" + std::to_string(i) + ".jpg");
            portfolio.AddPicture(picture.release());
        }
        // Saving inside the block means the portfolio object is gone before the saved file is read
        // back below.
        if (!portfolio.Save())
            return 1;
    }

    TMemoryStream file;
    file.LoadFromFile(path);
    // The first byte kPortfolioFuzzRaw marks this seed as the whole file rather than a list of
    // items.
    Write(out / "portfolio_file" / "saved-v2.pfo", std::string(1, char(kPortfolioFuzzRaw)) + Bytes(file));

    PortfolioFuzzItems items;
    {
        std::unique_ptr<TZipArchiver> archiver = PortfolioArchive::Open(path, 0);
        for (int i = 0; i < archiver->ItemCount(); ++i) {
            const std::string name = WideToUTF8(archiver->Item(i).FileName);
            TMemoryStream bytes;
            PortfolioArchive::Extract(*archiver, i, bytes);
            // Each archive item keeps its name, converted from the archive's wide form to UTF-8,
            // beside its extracted bytes.
            items.emplace_back(name, Bytes(bytes));
        }
        archiver->CloseArchive();
    }
    Write(out / "portfolio_file" / "items-v2", JoinPortfolioFuzzItems(0, items));
    PortfolioFuzzItems v1;
    for (const auto& [name, bytes] : items) {
        // The version 1 set leaves out the template item and gets the details through AsVersion1;
        // every other item is copied unchanged.
        if (name == PortfolioArchive::kTemplateItem)
            continue;
        v1.emplace_back(name, name == PortfolioArchive::kDetailsItem ? AsVersion1(bytes) : bytes);
        if (name == PortfolioArchive::kDetailsItem) {
            // The portfolio_xml seeds begin with one byte, 0 beside the version 2 details and 1
            // beside the rewritten version 1 details.
            Write(out / "portfolio_xml" / "details-v2.xml", std::string(1, '\0') + bytes);
            Write(out / "portfolio_xml" / "details-v1.xml", std::string(1, '\1') + AsVersion1(bytes));
        }
    }
    Write(out / "portfolio_file" / "items-v1", JoinPortfolioFuzzItems(kPortfolioFuzzV1, v1));

    // A user's template as the export writes it: a copy of a shipped one
    // with a picture of its own and extra CSS.
    TemplateLibrary* library = TemplateLibrary::Instance();
    // A copy of the default template; a null result ends the run with 1.
    Template* own = library->CopyTemplate("My template", library->GetDefaultTemplate());
    if (!own)
        return 1;
    const std::string picture = environment.File("back.bmp");
    Write(picture, SeedBmp(2, 2, 3));
    own->SetBackgroundImage(picture);
    own->SetBackgroundRepeat("Tile");
    // Only the first style gets the extra CSS, and only when the copy has any style.
    if (Style* style = own->GetStyleCount() ? own->GetStyle(0) : nullptr)
        style->AppendCss = "border:1px solid red;";
    const std::string exported = environment.File("export.vtp");
    if (!library->Save(exported))
        return 1;
    TMemoryStream templates;
    templates.LoadFromFile(exported);
    Write(out / "template_file" / "exported.vtp", Bytes(templates));
    // The copy is taken out of the library once its export has been saved to the seed folder.
    library->RemoveTemplate(own);
    return 0;
}
