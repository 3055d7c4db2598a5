// Replays, through the fuzz targets' own harnesses, every input the
// portfolio and template targets once failed on (tests/output/
// fuzz-regressions/<target>/, kept there by scripts/fuzz.sh) and their kept
// corpora (fuzz/corpus/<target>/), so that a change that breaks on one of
// them fails here too, without clang or sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/FolderAddresses.h"
#include "fuzz/PortfolioFileHarness.h"
#include "fuzz/PortfolioXmlHarness.h"
#include "fuzz/TemplateExportHarness.h"
#include "fuzz/TemplateFileHarness.h"
#include "tests/output/GeneratorTestSupport.h"
#include "tests/support/FuzzReplay.h"
#include "tests/support/TempDir.h"

// Each portfolio file input goes through RunPortfolioFileHarness with one fixed path inside a
// private folder. TempRoot also points TMPDIR at its own folder for the test's length, so nothing
// the harness writes lands in the shared temp folder.
TEST(FuzzReplay, PortfolioFiles)
{
    TempRoot root;
    TempDir dir;
    // Every replayed input is handed this same path, so each run reuses one file name in dir
    // instead of making a new one.
    const std::string path = dir / "received.pfo";
    // Regression inputs are listed before the kept corpus. The check that the result is above zero
    // keeps a replay that finds nothing to run from passing.
    EXPECT_GT(ReplayKeptInputs({"tests/output/fuzz-regressions/portfolio_file", "fuzz/corpus/portfolio_file"},
                               [&](const uint8_t* data, size_t size) { RunPortfolioFileHarness(data, size, path); }),
              0);
}

TEST(FuzzReplay, PortfolioDescriptions)
{
    // The XML harness takes only the bytes, so it is passed directly and needs neither TempRoot
    // nor TempDir.
    EXPECT_GT(ReplayKeptInputs({"tests/output/fuzz-regressions/portfolio_xml", "fuzz/corpus/portfolio_xml"},
                               RunPortfolioXmlHarness), 0);
}

TEST(FuzzReplay, TemplateFiles)
{
    TempRoot root;
    TempDir dir;
    EXPECT_GT(ReplayKeptInputs({"tests/output/fuzz-regressions/template_file", "fuzz/corpus/template_file"},
                               [&](const uint8_t* data, size_t size) {
                                   // Template files are given the folder itself as their working
                                   // place, not a file path as the portfolio harness is.
                                   RunTemplateFileHarness(data, size, dir.Path().string());
                               }),
              0);
}

TEST(FuzzReplay, TemplateExports)
{
    TempRoot root;
    TempDir dir;
    // The PDF module is registered with the tool before any export input is replayed. A non-zero
    // exit ends the test here, before anything is replayed.
    ASSERT_EQ(RunCommand(std::string(REGSVR_TOOL) + " /s '" + QUORVEX_PDF_MODULE + "'"), 0);
    EXPECT_GT(ReplayKeptInputs({"tests/output/fuzz-regressions/template_export", "fuzz/corpus/template_export"},
                               [&](const uint8_t* data, size_t size) {
                                   RunTemplateExportHarness(data, size, dir.Path().string());
                               }),
              0);
}

namespace {

// Returns true as soon as one address fails folder_addresses::StaysInside at the given depth. An
// empty list gives false, so a sheet that yields no addresses never counts as leaving. Example
// from the table below: "../x.png" leaves at depth 0, while "../Data/x.png" stays at depth 1.
bool AnyLeaves(const std::vector<std::string>& addresses, int depth)
{
    for (const std::string& address : addresses)
        if (!folder_addresses::StaysInside(address, depth))
            return true;
    return false;
}

} // namespace

// The template export target judges folders by this reader: it has to find
// what a browser loads, read as a browser reads it, and pass what a sound
// page names.
TEST(FuzzReplay, FolderAddressReaderFindsWhatABrowserLoads)
{
    // Each row pairs a sheet with the depth it is judged at and whether any address it yields must
    // leave. Quoted strings, comments, a number glued to url(, data addresses and query or
    // fragment parts must yield nothing that leaves. Escapes, percent-encoding, backslashes, line
    // breaks that end a string, other functions such as image-set and @import must all be found.
    const struct {
        std::string css;
        int depth;
        bool leaves;
    } sheets[] = {
        {"a{background:url(Data/x.png)}", 0, false},
        {"a{background:url(\"../Data/x.png\")}", 1, false},
        {"a{background:url(  'Data/a%20b.png'  )}", 0, false},
        {"a{background:url(data:image/png;base64,AAAA)}", 0, false},
        {"a{background:url(x.png?/../../../y#/../..)}", 0, false},
        {"/* url(http://h/t.gif) */ a{}", 0, false},
        {"a{content:\"url(http://h/t.gif)\"}", 0, false},
        {"a{content:\"a\\\";background:url(http://h/t.gif)\"}", 0, false},
        {"a{width:5url(http://h/t.gif)}", 0, false},
        {"a{background:url(Data/x.png y)}", 0, false},
        {"a{background:url(../x.png)}", 0, true},
        {"a{background:url(//h/t.gif)}", 0, true},
        {"a{background:url(C:/x.png)}", 0, true},
        {"a{b:url(/*)}div{background:url(http://h/t.gif)}/* */", 0, true},
        {"a{background:url(\"ht\\9 tp://h/t.gif\")}", 0, true},
        {"a{background:url(\".\\9 ./.\\a ./x.png\")}", 1, true},
        {"a{background:url(\"\\1 /abs/secret.png\")}", 0, true},
        {"a{content:\"a\\\r\n\";background:url(http://h/t.gif)}", 0, true},
        {"a{content:\"a\r;background:url(http://h/t.gif);content:\"b\"}", 0, true},
        {"a{content:\"a\f;background:url(http://h/t.gif);content:\"b\"}", 0, true},
        {"a{background:src(\"http://h/t.gif\")}", 0, true},
        {"a{background:image-set(\"http://h/t.gif\" 1x)}", 0, true},
        {"@import \"http://h/x.css\";", 0, true},
        {"a{background:u\\72 l(http://h/t.gif)}", 0, true},
        {"a{background:URL(%2e%2E/x.png)}", 0, true},
        {"a{background:url(Data/..%2F..%2Fx.png)}", 0, true},
        {"a{background:url(..\\\\x.png)}", 0, true},
    };
    for (const auto& c : sheets) {
        SCOPED_TRACE(c.css);
        // Only the returned list is judged here. What the reader reports for later fill-ins is
        // checked in the second table.
        EXPECT_EQ(AnyLeaves(folder_addresses::CssAddresses(c.css), c.depth), c.leaves);
    }

    // What the browser fills in later can carry any address past the
    // reading above: the reader names whatever of it a sheet still holds.
    const struct {
        std::string css;
        bool late;
    } fillIns[] = {
        {"a{--x:\"/abs/secret.png\";background:image-set(var(--x) 1x)}", true},
        {"a{-\\2d x : 1}", true},
        {"a{background:image-set(VAR(--x) 1x)}", true},
        {"a{background:image-set(env(x) 1x)}", true},
        {"a{content:attr(title)}", true},
        {"@property --x{syntax:\"*\";inherits:true;initial-value:1}", true},
        {"a{color:red;margin:--x}", false},
        {"a{content:\"var(--x)\"}/* --x: var(--x) */", false},
        {"a:hover{color:red}", false},
    };
    for (const auto& c : fillIns) {
        SCOPED_TRACE(c.css);
        std::vector<std::string> late;
        // The returned addresses are ignored: only whether the second argument receives anything
        // is checked. A row with late set to false must leave the vector empty, so
        // custom-property-like text inside a plain value, a string or a comment must not count.
        folder_addresses::CssAddresses(c.css, &late);
        EXPECT_EQ(!late.empty(), c.late);
    }

    // Every page is judged at depth 0. Addresses inside a script string or an alt attribute must
    // not count. Unquoted attributes, entity-encoded dots, style attributes, a style element
    // closed as "</style >" and a sheet that runs on past "</styles>" must all be found.
    const struct {
        std::string html;
        bool leaves;
    } pages[] = {
        {"<a href=\"Data/000.html\"><img src=\"Data/ForwardOff.png\"></a><style>a{}</style>", false},
        {"<script>var a = '<img src=\"http://h/t.gif\">';</script><p>x</p>", false},
        {"<img alt=\"http://h/t.gif\" src=\"Data/x.png\">", false},
        {"<img src=\"../x.png\">", true},
        {"<IMG SRC=http://h/t.gif>", true},
        {"<div style=\"background:url(&quot;http://h/t.gif&quot;)\"></div>", true},
        {"<img src=\"&#x2e;&#46;/x.png\">", true},
        {"<style>a{background:url(http://h/t.gif)}</style >", true},
        {"<style>a{}</styles>b{background:url(/x.png)}</style>", true},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(AnyLeaves(folder_addresses::HtmlAddresses(c.html), 0), c.leaves);
    }
}
