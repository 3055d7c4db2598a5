#pragma once
// A received template file taken the whole way a user takes it: imported
// (or, when the import refuses it, read as the user's own), then a small
// portfolio styled by it written as a folder of pages and as a
// PDF. Shared by the fuzz target and the test that replays the inputs it
// once failed on. The input is the whole file.
//
// No address that the folder's pages and style sheets make a browser load
// may lead out of the folder, and nothing may be left that the browser
// fills in after every check (a custom property, var(), @property);
// FolderAddresses.h reads them apart from the program's own style-sheet
// code. Time and memory are the fuzzer's limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FolderAddresses.h"
#include "fuzz/KeptUserTemplates.h"
#include "fuzz/SeedBmp.h"
#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/TemplateLibrary.h"
#include "output/HTMLGenerator.h"
#include "output/PDFGenerator.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/MemoryStream.h"

// Only inputs up to this size go on to the PDF: under the sanitizers its
// two pages cost about three times what the two folders of pages do (some
// 0.3 s against 0.1 s), which would leave the pages' own path a run or two
// a second. Every shipped template and every hostile seed is below it.
inline constexpr size_t kTemplateExportPdfBytes = 8192;

// The portfolio the template styles: an artist and one artwork, so that
// both page skeletons are used, and no web address or e-mail, so that
// every address in the pages is the skeleton's or the template's.
inline void FillTemplateExportPortfolio(Portfolio& portfolio)
{
    portfolio.SetName("Ana & Bo");
    auto picture = std::make_unique<Picture>(&portfolio);
    TMemoryStream bmp;
    const std::string bytes = SeedBmp(6, 4, 1);
    bmp.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    bmp.SetPosition(0);
    if (!picture->LoadFromStream(bmp))
        std::abort();
    picture->SetTitle("Dawn");
    portfolio.AddPicture(picture.release());
}

// folder: where the received file is written.
inline void RunTemplateExportHarness(const uint8_t* data, size_t size, const std::string& folder)
{
    const std::string received = folder + "/received.vtp";
    {
        TMemoryStream file;
        file.WriteBuffer(data, int64_t(size));
        file.SaveToFile(received);
    }
    const KeptUserTemplates kept;
    TemplateLibrary library;
    const int before = library.GetCount();
    // A file the import refuses may still reach the pages written by hand
    // into the user's own template file, which is read without the
    // import's checks of what a template carries.
    if (!library.Import(received))
        library.LoadFile(received, false);
    if (library.GetCount() == before)
        return;

    Portfolio portfolio;
    FillTemplateExportPortfolio(portfolio);
    portfolio.SetTemplate(library.GetTemplate(library.GetCount() - 1));
    try {
        // The folder a user previews or burns, and the one the PDF's
        // pages are laid out from.
        for (const bool forPdf : {false, true}) {
            HTMLGenerator pages(&portfolio);
            pages.SetForPdf(forPdf);
            if (!pages.Generate())
                continue;
            const std::string leaving = folder_addresses::FirstAddressLeaving(pages.GetOutputFolder());
            if (!leaving.empty()) {
                std::fprintf(stderr, "an address leads out of the %s folder: %s\n", forPdf ? "PDF's" : "portfolio",
                             leaving.c_str());
                std::abort();
            }
        }
        if (size <= kTemplateExportPdfBytes) {
            PDFGenerator pdf(&portfolio);
            if (pdf.Generate()) {
                TMemoryStream file;
                file.LoadFromFile(pdf.GetOutputFolder() + PDFGenerator::GetOutputFileName());
                if (file.GetSize() < 5 || std::string(reinterpret_cast<const char*>(file.Memory()), 5) != "%PDF-")
                    std::abort();
            }
        }
    } catch (const Exception&) {
        // no temp folder to be had: not the template's doing
    }
}
