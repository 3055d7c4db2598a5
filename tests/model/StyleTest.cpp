/*
 * Checks how a Style turns its fields into one CSS rule with ToCss, and how it stores colours,
 * writes itself to XML and reads itself back, and copies another style. Most cases build a Style
 * from a selector, set some fields or the free AppendCss text, call ToCss with a path prefix, and
 * compare the whole rule exactly, spaces and the CRLF ending included. The prefix decides how a
 * background file is addressed: with a single backslash the name gets a Data/ folder, with
 * backslash-Data-backslash it stands alone, and with "/" no image is written at all. One CssExtent
 * can be passed through several ToCss calls, so that nesting left open by one style is closed
 * before the next style is read.
 */
#include <gtest/gtest.h>

#include "model/Style.h"
#include "platform/xml/XMLDocument.h"

namespace {

// One row of the golden table: a label printed when the row fails, a function that fills in a
// fresh Style, the prefix handed to ToCss, and the exact rule expected back.
struct CssCase {
    const char* label;
    // A plain function pointer, so every lambda in the table must capture nothing.
    void (*setup)(Style&);
    const char* prefix;
    const char* expected;
};

// The expected texts show the order in which ToCss writes declarations: family, size, colour,
// style and weight, alignment, background image, repeat, background colour, then AppendCss as
// given. An empty field writes nothing, and a rule with no declarations still has two spaces
// between its braces.
const CssCase cssCases[] = {
    {"only a name", [](Style&) {}, "\\", ".title {  }\r\n"},
    {"every field, front page",
     [](Style& s) {
         // FriendlyName is never written, so the expected rule below has no trace of it.
         s.FriendlyName = "Label is never written";
         s.FontFamily = "Georgia, serif";
         // The size is divided by 16 and written with two decimals: 13 / 16 = 0.8125, which
         // becomes 0.81em.
         s.FontSize = "13";
         // Colour text is written as #RRGGBB from its low three bytes, so 0x00FF0000 gives #FF0000
         // and 0x000000FF gives #0000FF.
         s.FontColor = "0x00FF0000";
         // Bold gives two declarations: font-style:normal and font-weight:bold.
         s.FontStyle = "Bold";
         s.TextAlign = "Center";
         s.BackgroundColor = "0x000000FF";
         s.BackgroundImage = "paper.jpg";
         // Horizontal maps to repeat-x. The other rows map Vertical to repeat-y, Tile to repeat
         // and Normal to no-repeat.
         s.BackgroundRepeat = "Horizontal";
         // The free CSS follows the last generated declaration directly, with no separator added
         // between them.
         s.AppendCss = "padding:4px;";
     },
     "\\",
     ".title { font-family:Georgia, serif;font-size:0.81em;color:#FF0000;"
     "font-style:normal;font-weight:bold;text-align:center;background:url(\"Data/paper.jpg\");"
     "background-repeat:repeat-x;background-color:#0000FF;padding:4px; }\r\n"},
    {"artwork page url has no folder",
     [](Style& s) { s.BackgroundImage = "paper.jpg"; }, "\\Data\\",
     ".title { background:url(\"paper.jpg\"); }\r\n"},
    {"other prefix: no image, repeat and colour stay",
     [](Style& s) {
         // With the "/" prefix the image declaration is left out entirely, while repeat and colour
         // still appear; 0x00102030 is written as #102030.
         s.BackgroundImage = "paper.jpg";
         s.BackgroundRepeat = "Tile";
         s.BackgroundColor = "0x00102030";
     },
     "/", ".title { background-repeat:repeat;background-color:#102030; }\r\n"},
    {"styles and repeats compare exactly",
     [](Style& s) {
         // Style and repeat words match only in their exact case, so lower-case bold and tile
         // write nothing. Alignment is written in lower case whatever case it was given, so
         // JUSTIFY becomes justify.
         s.FontStyle = "bold";
         s.BackgroundRepeat = "tile";
         s.TextAlign = "JUSTIFY";
     },
     "\\", ".title { text-align:justify; }\r\n"},
    {"normal and italic",
     [](Style& s) {
         // Italic sets the style to italic and the weight to normal. As a repeat, Normal gives
         // no-repeat.
         s.FontStyle = "Italic";
         s.BackgroundRepeat = "Normal";
     },
     "\\", ".title { font-style:italic;font-weight:normal;background-repeat:no-repeat; }\r\n"},
    {"vertical repeat, normal style",
     [](Style& s) {
         // Normal writes normal for both style and weight, so every accepted style word sets both
         // declarations.
         s.FontStyle = "Normal";
         s.BackgroundRepeat = "Vertical";
     },
     "\\", ".title { font-style:normal;font-weight:normal;background-repeat:repeat-y; }\r\n"},
    // Hand-edited or imported values that do not convert lose only their
    // own declaration; the page still gets the rest of the rule.
    {"bad font size and colours are left out",
     [](Style& s) {
         // large is not a number, red is neither hex nor decimal text, and 0xZZ has no hex digits.
         // Each of those three declarations is missing, while family and alignment remain.
         s.FontFamily = "Arial";
         s.FontSize = "large";
         s.FontColor = "red";
         s.BackgroundColor = "0xZZ";
         s.TextAlign = "Left";
     },
     "\\", ".title { font-family:Arial;text-align:left; }\r\n"},
    {"decimal colour text and the top byte",
     [](Style& s) {
         // Colour text without the 0x prefix is read as a decimal number, then written the same
         // way as hex text.
         s.FontColor = "16711680";      // 0xFF0000
         // Of 0xFF00FF00 only the low three bytes, 00FF00, reach the rule.
         s.BackgroundColor = "0xFF00FF00"; // top byte ignored
     },
     "\\", ".title { color:#FF0000;background-color:#00FF00; }\r\n"},
    {"fractional size in either separator",
     [](Style& s) { s.FontSize = "12,5"; }, "\\", ".title { font-size:0.78em; }\r\n"},
    // An imported template's fields go into the page's style element: no
    // "<" may end it and start markup or script.
    {"no field ends the style element",
     [](Style& s) {
         // The family holding a closing style tag is dropped as a whole declaration, which leaves
         // the gap after the opening brace.
         s.FontFamily = "Arial</style><script>alert(1)</script>";
         // Inside a url the < is percent-encoded as %3C, so the name no longer contains a closing
         // tag.
         s.BackgroundImage = "x</STYLE>.png";
         // The free CSS keeps only what comes before its own <. Its } closes the rule, and no
         // further closing brace is added after it.
         s.AppendCss = "color:red}</style ><img src=x onerror=alert(2)>";
     },
     "\\", ".title {  background:url(\"Data/x%3C/STYLE%3E.png\");color:red} \r\n"},
    {"quote in an image name cannot end the url",
     [](Style& s) { s.BackgroundImage = "a\"b.png"; }, "\\Data\\",
     ".title { background:url(\"a%22b.png\"); }\r\n"},
};

TEST(StyleCss, GoldenRules)
{
    for (const auto& c : cssCases) {
        // Each row gets a new Style, so no field set by an earlier row carries over.
        Style style(".title");
        c.setup(style);
        // The label streamed after the check names the failing row in the test output.
        EXPECT_EQ(style.ToCss(c.prefix), c.expected) << c.label;
    }
}

// A received template's CSS may name any file of the machine or of the
// web; a page keeps only the addresses of its own portfolio folder, in
// every spelling a browser reads.
TEST(StyleCss, AddressesLeavingThePortfolioAreTakenOut)
{
    // Each piece is a dot, the CSS escape for a tab, a space ending that escape, then ./ — once a
    // URL reader drops the tab, the piece reads as ../, so thirty of them climb far above any
    // folder.
    const std::string climb30 = [] {
        std::string out;
        for (int i = 0; i < 30; ++i)
            out += ".\\9 ./";
        return out;
    }();
    // The same climb, spelled with the escape for a line feed, which a URL reader drops as well.
    const std::string newlineClimb30 = [] {
        std::string out;
        for (int i = 0; i < 30; ++i)
            out += ".\\a ./";
        return out;
    }();
    // The base64 run alone is kMaxDataAddressBytes long, so with its prefix the address is past
    // the bound and must become none.
    const std::string bigData = "url(data:image/png;base64," + std::string(kMaxDataAddressBytes, 'A') + ")";
    // A case is the free CSS, the prefix for ToCss, and the text expected between the braces.
    struct Case {
        std::string appendCss;
        const char* prefix;
        // The loop adds the selector, the braces and the CRLF around this text.
        std::string expected; // what stands after ".t { "
    };
    // The rows come in groups. Addresses that leave the folder become none, whether written
    // plainly, escaped, percent-encoded, or with control characters. @import, @charset, custom
    // properties, var(), env(), attr() and the at-rules a template does not need are removed,
    // leaving spaces behind. Every < is written as the escape \3C followed by a space. Addresses
    // inside the folder are kept, quoted and in one normalized form.
    const Case cases[] = {
        {"background:url(/home/u/private.png) no-repeat;", "\\", "background:none no-repeat;"},
        {"background:url( 'file:///home/u/p.png' );", "\\", "background:none;"},
        {"background:url(\"http://tracker.example/p.gif\");", "\\", "background:none;"},
        {"background:URL(C:\\Users\\p.png);", "\\", "background:none;"},
        {"background:url(C|/p.png);", "\\", "background:url(\"C%7C/p.png\");"},
        {"background:url(//host/p.png);", "\\", "background:none;"},
        {"background:url(\\\\host\\p.png);", "\\", "background:none;"},
        {"background:url(../p.png);", "\\", "background:none;"},
        {"background:url(../../p.png);", "\\Data\\", "background:none;"},
        {"background:url(Data/../../p.png);", "\\", "background:none;"},
        {"background:url(%2e%2e/p.png);", "\\", "background:none;"},
        {"background:url(.%2E/p.png);", "\\", "background:none;"},
        {"background:url(..%2fp.png);", "\\", "background:none;"},
        {"background:url(..%5cp.png);", "\\", "background:none;"},
        {"background:\\75 rl(/etc/x.png);", "\\", "background:none;"},
        {"background:u\\72l(\\2f etc/x.png);", "\\", "background:none;"},
        {"background:url(\"\\2f etc/x.png\");", "\\", "background:none;"},
        // Inside an unquoted url( there are no comments: the first ")"
        // ends it, and what follows is read again.
        {"} a{background:url(/*)}div{background:url(http://host/t.gif)}/* */ .u {", "\\",
         "} a{background:none}div{background:none}/* */ .u {"},
        {"background:url(/*/../etc/passwd);", "\\", "background:none;"},
        // A URL reader drops tab, LF and CR anywhere, C0 controls and
        // spaces at the ends.
        {"background:url(\"ht\\9 tp://host/x.gif\");", "\\", "background:none;"},
        {"background:url(\"fi\\9 le:///etc/passwd\");", "\\", "background:none;"},
        {"background:url(\"" + climb30 + "etc/passwd\");", "\\Data\\", "background:none;"},
        {"background:url(\"" + newlineClimb30 + "etc/passwd\");", "\\Data\\", "background:none;"},
        {"background:url(\"\\1 /abs/secret.png\");", "\\", "background:none;"},
        {"background:url(\"\\1 http://host/x.gif\");", "\\", "background:none;"},
        // DEL is no C0 control: the reader keeps it, as part of a name.
        {"background:url(\"\\7f /abs/secret.png\");", "\\", "background:url(\"%7F/abs/secret.png\");"},
        // CR LF is one line end: the backslash before it continues the string.
        {"content:\"x\\\r\n\"; background:url(/abs/secret.png);", "\\",
         "content:\"x\\\n\"; background:none;"},
        // A bare CR or FF ends a string, and what follows is read as rules.
        {"content:\"x\r;background:url(/abs/secret.png);", "\\", " background:none;"},
        {"content:\"x\f;background:url(/abs/secret.png);", "\\", " background:none;"},
        {"background:src(\"/abs/secret.png\");", "\\", "background:none;"},
        {"background:src(\"Data/a.png\");", "\\", "background:url(\"Data/a.png\");"},
        {"background:src(\"Data/a.png\" var(--x));", "\\", "background:none;"},
        {"background:-webkit-image-set(\"/etc/x.png\" 1x);", "\\", "background:-webkit-image-set(none 1x);"},
        {"background:image-set(url(Data/a.png) 1x, \"/etc/x.png\" 2x);", "\\",
         "background:image-set(url(\"Data/a.png\") 1x, none 2x);"},
        {"background:cross-fade(\"http://host/a.png\", \"Data/b.png\");", "\\",
         "background:cross-fade(none, \"Data/b.png\");"},
        {"} @font-face{font-family:F;src:url(\"\\1 /abs/f.ttf\") format(\"truetype\")} .u{", "\\",
         "} @font-face{font-family:F;src:none format(\"truetype\")} .u{"},
        {"cursor:url(/abs/c.png),auto; border-image:url(/abs/b.png) 30; mask-image:url(/abs/m.png);", "\\",
         "cursor:none,auto; border-image:none 30; mask-image:none;"},
        {"background:url(a b.png);", "\\", "background:none;"},
        {"} @import url(/dev/zero); .u { color:red;", "\\", "}   .u { color:red;"},
        {"} @import \"file:///tmp/fifo\" screen; .u {", "\\", "}   .u {"},
        {"} @IMPORT '/dev/zero'; .u {", "\\", "}   .u {"},
        {"} @\\69mport url(/dev/zero); .u {", "\\", "}   .u {"},
        {"} @import url(\"Data/own.png\"); .u {", "\\", "}   .u {"},
        {"} @import url(\"data:text/css,a{b:url(/etc/x)}\"); .u {", "\\", "}   .u {"},
        // An @import with a block is none; its conditions load nothing.
        {"} @import url(x.css) supports(display:grid;) { .v{} } .u {", "\\Data\\", "}   .u {"},
        {"} @import url(x.css) supports(display:grid) screen and (min-width:400px); .u {", "\\Data\\",
         "} @import url(\"x.css\") supports(display:grid) screen and (min-width:400px); .u {"},
        {"} @charset \"iso-2022-jp\"; .u {", "\\", "}   .u {"},
        // A "<", escaped or not, is written as the escape that reads as
        // the same character, so that the page's style element stays whole.
        {"content:\"\\<b\"; font-family:a\\<b;", "\\", "content:\"\\3C b\"; font-family:a\\3C b;"},
        {"content:\"</style>\\\\<\";", "\\", "content:\"\\3C /style>\\\\\\3C \";"},
        {"} @media (width<600px) { a{color:red} } @media (width</**/style>) { a{color:red} } .u {", "\\",
         "} @media (width<600px) { a{color:red} } @media (width< /**/style>) { a{color:red} } .u {"},
        // What is dropped leaves a space: "u" and "rl(" never meet.
        {"} .a{color:red}u@import \"a\";rl(/etc/passwd){color:blue} .u {", "\\", "} .a{color:red}  .u {"},
        {"background:url(data:text/html,<b>);", "\\", "background:none;"},
        {"background:" + bigData + ";", "\\", "background:none;"},
        // The browser fills in custom properties, var(), env() and attr()
        // after every check: none of them is kept, and neither is an
        // at-rule a template does not need.
        {"--x:\"/abs/secret.png\";background-image:image-set(var(--x) 1x);", "\\", "  "},
        {"--x:\"/abs/secret.png\";background-image:-webkit-image-set(var(--x) 1x);", "\\", "  "},
        {"--x:\"/abs/secret.png\";background-image:cross-fade(var(--x), url(Data/a.png));", "\\", "  "},
        {"--x:\"/abs/secret.png\";background-image:image-set(var(--x) type(\"image/png\"));", "\\", "  "},
        {"--x:\"/abs/secret.png\";mask-image:image-set(var(--x) 1x);", "\\", "  "},
        {"--x:\"/abs/secret.png\";border-image-source:image-set(var(--x) 1x);", "\\", "  "},
        {"--x:\"/abs/secret.png\";} .t::before { content:image-set(var(--x) 1x)", "\\", " } .t::before {  "},
        {"} html{--x:\"/abs/secret.png\"} body{background-image:image-set(var(--x) 1x)} .u {", "\\",
         "} html{ } body{ } .u {"},
        {"--y:\"/abs/secret.png\";--x:var(--y);background-image:image-set(var(--x) 1x);", "\\", "   "},
        {"--x:\"\\2f abs\\2f secret.png\";background-image:image-set(var(--x) 1x);", "\\", "  "},
        {"--x:\"" + climb30 + "etc/passwd\";background-image:image-set(var(--x) 1x);", "\\Data\\", "  "},
        {"--r:\"http://127.0.0.1:9/v07.png\";background-image:image-set(var(--r) 1x);", "\\", "  "},
        {"\\2d\\2d x:\"/abs/secret.png\";background-image:image-set(var(\\2d\\2d x) 1x);", "\\", "  "},
        {"} @property --x { syntax: \"<string>\"; inherits: true; initial-value: \"/abs/secret.png\" } "
         "body{background-image:image-set(var(--x) 1x)} .u {",
         "\\", "}   body{ } .u {"},
        {"} @property --x { syntax: \"*\"; inherits: true; initial-value: \"/abs/secret.png\" } .u {", "\\",
         "}   .u {"},
        {"} --x:hover{color:red} a:--x{color:red} @media (--x: 1) { a{color:red} } .u {", "\\", "}       .u {"},
        {"background-image:image-set(env(x) 1x);font-family:attr(data-font);color:VAR(--c);", "\\", "   "},
        {"} @layer base { body{background:url(Data/a.png)} } @namespace svg url(http://host/); @page { margin:0 } .u {",
         "\\", "}       .u {"},
        {"color:red;background:foo(1);-webkit-mask-image:url(Data/a.png);colour:red;margin:0", "\\",
         "color:red;   margin:0"},
        {"} .a, .b > p:not(.c):nth-child(2n+1) [title~=\"x\"] { color:red !important } .u {", "\\",
         "} .a, .b > p:not(.c):nth-child(2n+1) [title~=\"x\"] { color:red !important } .u {"},
        {"width:calc(100% - 2 * 4px);background:linear-gradient(#fff, rgb(0 0 0 / 50%)) no-repeat;"
         "grid-template-columns:[a] repeat(2, minmax(0, 1fr));", "\\",
         "width:calc(100% - 2 * 4px);background:linear-gradient(#fff, rgb(0 0 0 / 50%)) no-repeat;"
         "grid-template-columns:[a] repeat(2, minmax(0, 1fr));"},
        {"} @font-face{font-family:\"F\";src:local(\"F\"), url(Data/f.woff2) format(\"woff2\");unicode-range:U+0-7F} .u {",
         "\\",
         "} @font-face{font-family:\"F\";src:local(\"F\"), url(\"Data/f.woff2\") format(\"woff2\");"
         "unicode-range:U+0-7F} .u {"},
        // What stays inside the folder is kept, in one form.
        {"background:url(Data/a.png);", "\\", "background:url(\"Data/a.png\");"},
        {"background:url(./Data/x/../a.png?v=2);", "\\", "background:url(\"Data/a.png\");"},
        {"background:url(../Images/a.png);", "\\Data\\", "background:url(\"../Images/a.png\");"},
        {"background:url( \"a b.png\" );", "\\Data\\", "background:url(\"a%20b.png\");"},
        {"background:url(Data/%252e%252e/a%20b.png);", "\\", "background:url(\"Data/%252e%252e/a%20b.png\");"},
        {"filter:url(#shadow);", "\\", "filter:url(\"#shadow\");"},
        {"background:url(data:image/png;base64,AAAA);", "\\", "background:url(\"data:image/png;base64,AAAA\");"},
        {"background:url(\"data:image/svg+xml,<svg/>\");", "\\",
         "background:url(\"data:image/svg+xml,\\3C svg/>\");"},
        {"} @import url(Data/extra.css); .u {", "\\", "} @import url(\"Data/extra.css\"); .u {"},
        {"content:\"/\"; font-family:\"../x\";", "\\", "content:\"/\"; font-family:\"../x\";"},
        {"/* url(/etc/x) */ color:red;", "\\", "/* url(/etc/x) */ color:red;"},
        {"background:myurl(/x);", "\\", " "},
        // Nothing the fields leave open can take what follows them.
        {"color:red;/* ", "\\", "color:red;/* */"},
        {"content:\"open", "\\", "content:\"open\""},
        {"content:\"end\\", "\\", "content:\"end\""},
        {"font-family:ab\\", "\\", "font-family:ab\\FFFD "},
        {"background:url(Data/a.png", "\\", "background:url(\"Data/a.png\")"},
    };
    // Each case runs on a fresh Style named .t, so only the free CSS differs from row to row.
    for (const Case& c : cases) {
        Style style(".t");
        style.AppendCss = c.appendCss;
        // The failure message names both the free CSS and the prefix, because the same kind of
        // text is checked under different prefixes.
        EXPECT_EQ(style.ToCss(c.prefix), ".t { " + c.expected + " }\r\n") << c.appendCss << " on " << c.prefix;
    }
    // The background field is a file name: one that climbs out goes too.
    Style style(".t");
    // The BackgroundImage field is checked too: three ../ steps from the Data folder leave the
    // portfolio, so the declaration becomes background:none instead of a url.
    style.BackgroundImage = "../../../home/u/private.png";
    EXPECT_EQ(style.ToCss("\\Data\\"), ".t { background:none; }\r\n");
}

// Whatever one style leaves open is closed with it: the next style's text
// is read as a rule of its own, never inside the function of another.
TEST(StyleCss, AStyleLeavesNothingOpenForTheNext)
{
    // first leaves a parenthesis open, and second has a selector that would complete it. A shared
    // CssExtent carries the nesting state from one ToCss call to the next.
    Style first(".a");
    first.AppendCss = "background:image-set(";
    Style second("\"/etc/secret.png\" 1x)");
    CssExtent extent;
    // The first call closes its own open image-set( before ending the rule, which gives the () in
    // the expected text.
    std::string css = first.ToCss("\\", extent);
    // The second selector starts with a quote and is never written as a selector; only a space and
    // CRLF remain of its rule.
    css += second.ToCss("\\", extent);
    EXPECT_EQ(css, ".a { background:image-set() }\r\n \r\n");
    // deepest is the deepest nesting seen across both calls: the rule brace plus the one open
    // parenthesis make 2.
    EXPECT_EQ(extent.deepest, 2);
}

// Each field is closed on its own: a font family or alignment that ends
// inside a string or a comment, or closes the rule and starts rules of its
// own, loses its own declaration at most, never the background, repeat,
// colour and free CSS after it, and no rule comes of it.
TEST(StyleCss, AFieldLeftOpenOrClosingTheRuleTakesNothingOfTheFieldsAfterIt)
{
    const std::string rest = "background:url(\"paper.png\");background-repeat:repeat;background-color:#FFFFFF;"
                             "width:100%; }\r\n";
    const struct {
        const char* fontFamily;
        const char* textAlign;
        std::string expected;
    } cases[] = {
        {"'Georgia", "", ".b { font-family:\"Georgia\";" + rest},
        {"\"Georgia", "", ".b { font-family:\"Georgia\";" + rest},
        {"Georgia /* the shop's own", "", ".b { font-family:Georgia /* the shop's own*/;" + rest},
        {"Georgia\\", "", ".b { font-family:Georgia\\FFFD ;" + rest},
        {"Georgia, url(", "", ".b {  " + rest},
        {"Georgia} .b{background:url(/etc/x.png)", "", ".b {  " + rest},
        {"Georgia;} h1 {color:red", "", ".b { font-family:Georgia; ;" + rest},
        {"Georgia", "left '", ".b { font-family:Georgia; " + rest},
        {"Georgia", "left} h1{color:red", ".b { font-family:Georgia; " + rest},
    };
    // Only the family and alignment vary between rows, so any damage to the fields after them
    // would show in the shared tail.
    for (const auto& c : cases) {
        Style style(".b");
        style.FontFamily = c.fontFamily;
        style.TextAlign = c.textAlign;
        style.BackgroundImage = "paper.png";
        style.BackgroundRepeat = "Tile";
        style.BackgroundColor = "0x00FFFFFF";
        style.AppendCss = "width:100%;";
        // The message names the family and alignment of the failing row.
        EXPECT_EQ(style.ToCss("\\Data\\"), c.expected) << c.fontFamily << " / " << c.textAlign;
    }
}

// A template made elsewhere may name its background longer than a file
// system takes: the page names it as the file is written, cut.
TEST(StyleCss, LongBackgroundNameIsCutAsItsFile)
{
    // 300 characters in all: 296 letters and .png.
    const std::string name = std::string(296, 'b') + ".png";
    Style style(".background");
    style.BackgroundImage = name;
    // The expected name is 255 characters long: the stem is cut to 251 letters and the .png is
    // kept.
    const std::string cut = std::string(251, 'b') + ".png";
    EXPECT_EQ(style.ToCss("\\Data\\"), ".background { background:url(\"" + cut + "\"); }\r\n");

    // A save and reload shows that the stored field itself holds the cut name, not only the CSS.
    TXMLDocument document;
    style.SaveToXml(document.AddChild("Styles"));
    Style loaded(".background");
    // The saved Style element is the child of the Styles root made just above.
    ASSERT_TRUE(loaded.LoadFromXml(document.DocumentElement().ChildNode("Style")));
    EXPECT_EQ(loaded.BackgroundImage, cut);
}

TEST(StyleCss, FontSizesRoundTiesToEven)
{
    // Each size is divided by 16 and rounded to two decimals, with ties going to the even digit:
    // 10 gives 0.625 → 0.62, 14 gives 0.875 → 0.88, 18 gives 1.125 → 1.12, 22 gives 1.375 → 1.38,
    // and 6 gives 0.375 → 0.38.
    const std::pair<const char*, const char*> sizes[] = {
        {"10", "0.62em"}, {"12", "0.75em"}, {"13", "0.81em"}, {"14", "0.88em"}, {"16", "1.00em"},
        {"18", "1.12em"}, {"24", "1.50em"}, {"6", "0.38em"},  {"96", "6.00em"}, {"22", "1.38em"},
    };
    // Every size gets a fresh style named p, so each rule holds only its font-size declaration.
    for (const auto& [size, em] : sizes) {
        Style style("p");
        style.FontSize = size;
        EXPECT_EQ(style.ToCss("\\"), std::string("p { font-size:") + em + "; }\r\n") << size;
    }
}

TEST(StyleCss, EmptyNameGivesNothing)
{
    // A style without a selector writes no rule at all, not even an empty one, whatever fields it
    // holds.
    Style style("");
    style.FontFamily = "Arial";
    style.BackgroundColor = "0x00FFFFFF";
    EXPECT_EQ(style.ToCss("\\"), "");
}

TEST(StyleColor, StoredFormSwapsRedAndBlue)
{
    Style style(".text");
    style.SetFontColor(255); // pure red in the GUI layout
    // In the GUI value red sits in the low byte, while the stored text has it in the third byte.
    // So 255 is stored as 0x00FF0000, and the CSS reads it as #FF0000.
    EXPECT_EQ(style.FontColor, "0x00FF0000");
    std::uint32_t color = 0;
    ASSERT_TRUE(style.GetFontColor(&color));
    EXPECT_EQ(color, 255u);
    EXPECT_EQ(style.ToCss("\\"), ".text { color:#FF0000; }\r\n");

    style.SetBackgroundColor(0x80123456u); // a system colour code: the top byte goes
    // 0x80123456 loses its top byte, and the bytes 12 34 56 are stored in reverse order as 56 34
    // 12.
    EXPECT_EQ(style.BackgroundColor, "0x00563412");
    ASSERT_TRUE(style.GetBackgroundColor(&color));
    // The getter swaps the bytes back, giving the GUI value without its top byte.
    EXPECT_EQ(color, 0x123456u);
}

TEST(StyleColor, GettersRefuseWithoutTouchingTheOutValue)
{
    Style style(".text");
    // 77 marks the out value; each refused call below must leave it as it is.
    std::uint32_t color = 77;
    // Empty colour fields are refused, as well as text that does not convert.
    EXPECT_FALSE(style.GetFontColor(&color));
    EXPECT_FALSE(style.GetBackgroundColor(&color));
    style.FontColor = "not a colour";
    EXPECT_FALSE(style.GetFontColor(&color));
    EXPECT_EQ(color, 77u);
    style.FontColor = "0x000000FF";
    // A null out pointer is refused, even though the text converts.
    EXPECT_FALSE(style.GetFontColor(nullptr));
    ASSERT_TRUE(style.GetFontColor(&color));
    // Reading 0x000000FF swaps red and blue, giving 0xFF0000.
    EXPECT_EQ(color, 0xFF0000u);
}

TEST(StyleXml, RoundTripKeepsEveryField)
{
    Style style(".heading");
    style.FriendlyName = "Headings & titles";
    style.FontFamily = "'Palatino Linotype', serif";
    style.FontSize = "18";
    style.FontColor = "0x008C4A2F";
    style.FontStyle = "Italic";
    style.TextAlign = "Right";
    style.BackgroundColor = "0x00FFFFFF";
    // The friendly name holds & and the image name holds <, so the writer must escape them and the
    // reader restore them.
    style.BackgroundImage = "paper <1>.png";
    style.BackgroundRepeat = "Tile";
    style.AppendCss = "margin:0 0 8px 0;";

    TXMLDocument document;
    IXMLNode root = document.AddChild("Styles");
    style.SaveToXml(root);
    TXMLDocument reread;
    // The document goes through saved text and a fresh parse, so the written form is checked, not
    // only the tree in memory.
    reread.LoadFromXML(document.SaveToXML());
    IXMLNode element = reread.DocumentElement().ChildNode("Style");
    ASSERT_FALSE(element.IsNull());

    Style loaded(".heading");
    ASSERT_TRUE(loaded.LoadFromXml(element));
    // Comparing the CSS covers every field that reaches the rule.
    EXPECT_EQ(loaded.ToCss("\\"), style.ToCss("\\"));
    EXPECT_EQ(loaded.FriendlyName, style.FriendlyName);
    // FriendlyName never reaches the CSS, so it is compared on its own.
    EXPECT_EQ(loaded.BackgroundImage, style.BackgroundImage);
}

TEST(StyleXml, EmptyFieldsWriteOnlyTheName)
{
    Style style(".spacer");
    TXMLDocument document;
    IXMLNode root = document.AddChild("Styles");
    style.SaveToXml(root);
    Style("").SaveToXml(root); // no selector: nothing to write

    // Only the .spacer style was written, and it holds a Name child alone, because empty fields
    // are left out of the XML.
    const auto children = root.ChildNodes();
    ASSERT_EQ(children.size(), 1u);
    const auto fields = children[0].ChildNodes();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].NodeName(), "Name");

    Style loaded(".spacer");
    // stale is set before loading, to show that a child missing from the XML clears the field
    // rather than leaving it as it was.
    loaded.FontFamily = "stale";
    ASSERT_TRUE(loaded.LoadFromXml(children[0]));
    EXPECT_EQ(loaded.FontFamily, ""); // a field the writer left out reads back empty
}

TEST(StyleXml, OtherNameIsRefusedAndNothingChanges)
{
    TXMLDocument document;
    // The element names .footer while the style is .Footer. Names compare by exact case, so this
    // load is refused.
    document.LoadFromXML("<Style><Name>.footer</Name><FontSize>10</FontSize></Style>");
    Style style(".Footer");
    style.FontSize = "12";
    EXPECT_FALSE(style.LoadFromXml(document.DocumentElement()));
    // The refused load leaves every field as it was before.
    EXPECT_EQ(style.FontSize, "12");
}

TEST(StyleCopy, KeepsTheTargetSelector)
{
    Style source(".title");
    source.FontFamily = "Arial";
    source.AppendCss = "margin:0;";
    Style target(".footer");
    target.TextAlign = "Left";
    // A null source is refused, and the target keeps its fields.
    EXPECT_FALSE(target.CopyFrom(nullptr));
    EXPECT_EQ(target.TextAlign, "Left");
    ASSERT_TRUE(target.CopyFrom(&source));
    // CopyFrom takes every field except the selector: the target keeps .footer, and its alignment
    // is replaced by the source's empty one.
    EXPECT_EQ(target.Name, ".footer");
    EXPECT_EQ(target.ToCss("\\"), ".footer { font-family:Arial;margin:0; }\r\n");
}

} // namespace
