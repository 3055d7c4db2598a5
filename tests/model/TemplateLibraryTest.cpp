/*
 * Checks the TemplateLibrary singleton: it loads the shipped templates from the file beside the
 * test program, merges the user's own file, imports received files, and saves. Each test starts
 * from a freed instance and an empty user folder. Instance builds the library and reads both
 * files, and FreeInstance writes the user's own templates back to the user file before the library
 * goes away. Failures leave a message in GetText, or, for the user file read at start, in
 * TakeSetAsideText, which hands it out once. The helpers build template XML as text and read saved
 * files back as pairs of name and Builtin text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "model/TemplateLibrary.h"
#include "platform/rtl/Base64.h"
#include "platform/xml/XMLDocument.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/HostileBackgrounds.h"
#include "tests/support/KilledSave.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The user folder lies under XDG_DATA_HOME; the fixture removes it before and after each test.
std::string UserFolder()
{
    return std::string(std::getenv("XDG_DATA_HOME")) + "/VelmoraCreator/Templates/";
}

std::string UserFile() { return UserFolder() + "templates.vtp"; }

// Builds one Template element as text. The name goes in unescaped, and Builtin is added only when
// given. The element also holds a .background style with colour 0x00102030, which
// GetBackgroundColor reads back as 0x302010. extra goes just before the closing tag.
std::string TemplateXml(const std::string& name, const char* builtin = nullptr, const std::string& extra = "")
{
    std::string xml = "<Template Version=\"2.0\"><Name>" + name + "</Name>";
    if (builtin)
        xml += std::string("<Builtin>") + builtin + "</Builtin>";
    return xml + "<Layout>Default</Layout><Styles><Style><Name>.background</Name>"
                 "<BackgroundColor>0x00102030</BackgroundColor></Style></Styles>" + extra + "</Template>";
}

// Wraps the given Template elements in a Templates root, in order.
std::string FileXml(const std::vector<std::string>& templates)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Templates>";
    for (const auto& t : templates)
        xml += t;
    return xml + "</Templates>\n";
}

// Names of the "Template" elements of a template file, with their Builtin text.
std::vector<std::pair<std::string, std::string>> SavedTemplates(const std::string& path)
{
    // Only Template elements count, in file order, so the vectors compared below also fix the
    // order the library writes.
    TXMLDocument document;
    document.LoadFromFile(path);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& node : document.ChildNode("Templates").ChildNodes())
        if (node.NodeName() == "Template")
            out.emplace_back(node.ChildNode("Name").Text(), node.ChildNode("Builtin").Text());
    return out;
}

int ShippedCount()
{
    TXMLDocument document;
    // The shipped file is found beside the running test program through /proc/self/exe, so the
    // count follows whatever file is installed there.
    document.LoadFromFile(fs::read_symlink("/proc/self/exe").parent_path() / "templates.vtp");
    int count = 0;
    for (const auto& node : document.DocumentElement().ChildNodes())
        count += node.NodeName() == "Template";
    return count;
}

// Every test starts from the shipped file and an empty user folder.
class TemplateLibraryTest : public ::testing::Test {
protected:
    // FreeInstance comes first, so a library left over by an earlier test writes its file before
    // the folder is removed.
    void SetUp() override
    {
        TemplateLibrary::FreeInstance();
        fs::remove_all(UserFolder());
    }
    // Freeing writes the user file, and removing the folder afterwards throws it away, so no test
    // sees another test's templates.
    void TearDown() override
    {
        TemplateLibrary::FreeInstance();
        fs::remove_all(UserFolder());
    }
    // Binary mode writes the text byte for byte, which the damaged-file checks compare against.
    void WriteUserFile(const std::string& text)
    {
        fs::create_directories(UserFolder());
        std::ofstream(UserFile(), std::ios::binary) << text;
    }
};

TEST_F(TemplateLibraryTest, ShippedTemplatesAreBuiltinAndComplete)
{
    TemplateLibrary* library = TemplateLibrary::Instance();
    // Instance returns the same object on each call until it is freed.
    ASSERT_EQ(library, TemplateLibrary::Instance());
    const int shipped = ShippedCount();
    ASSERT_GE(shipped, 3);
    ASSERT_EQ(library->GetCount(), shipped);
    // The default template is the first one in the list.
    EXPECT_EQ(library->GetDefaultTemplate(), library->GetTemplate(0));
    for (int i = 0; i < shipped; ++i) {
        const Template* item = library->GetTemplate(i);
        SCOPED_TRACE(item->GetName());
        EXPECT_TRUE(item->IsBuiltin());
        // Built-in templates cannot be removed.
        EXPECT_FALSE(library->RemoveTemplate(library->GetTemplate(i)));
        // Every template here has seven static files, and all of them are built-in.
        for (int f = 0; f < 7; ++f)
            EXPECT_TRUE(item->GetStaticFile(f)->IsBuiltin());
        ASSERT_NE(item->FindStyle(".background"), nullptr);
        // every value the shipped file holds converts: no declaration is lost
        for (int s = 0; s < item->GetStyleCount(); ++s) {
            const Style* style = item->GetStyle(s);
            std::uint32_t color;
            EXPECT_TRUE(style->FontColor.empty() || style->GetFontColor(&color)) << style->Name;
            EXPECT_TRUE(style->BackgroundColor.empty() || style->GetBackgroundColor(&color)) << style->Name;
            if (!style->FontSize.empty()) {
                EXPECT_NE(style->ToCss("\\").find("font-size:"), std::string::npos) << style->Name;
            }
            if (!style->BackgroundImage.empty()) {
                EXPECT_NE(item->FindStaticFile(style->BackgroundImage), nullptr) << style->Name;
            }
        }
        // Every shipped template must define each of these six classes.
        for (const char* cls : {".background", ".title", ".heading", ".text", ".footer", ".artwork"})
            EXPECT_NE(item->FindStyle(cls), nullptr) << cls;
    }
}

TEST_F(TemplateLibraryTest, UserTemplatesFollowAndNeverBecomeBuiltin)
{
    TemplateLibrary::Instance();
    const std::string shippedName = TemplateLibrary::Instance()->GetTemplate(0)->GetName();
    // The first instance only supplies a shipped name; it is freed before the user file is
    // written.
    TemplateLibrary::FreeInstance();

    // The user's file claims its templates are built-in and repeats a shipped name.
    WriteUserFile(FileXml({TemplateXml(shippedName, "false"), TemplateXml("Mine", "true"), TemplateXml("Ours")}));
    TemplateLibrary* library = TemplateLibrary::Instance();
    const int shipped = ShippedCount();
    // Three user templates, yet only two more entries: the one repeating a shipped name stays
    // hidden behind the shipped template.
    ASSERT_EQ(library->GetCount(), shipped + 2);
    EXPECT_TRUE(library->FindTemplate(shippedName)->IsBuiltin());
    EXPECT_EQ(library->GetTemplate(shipped)->GetName(), "Mine");
    EXPECT_EQ(library->GetTemplate(shipped + 1)->GetName(), "Ours");
    EXPECT_FALSE(library->FindTemplate("Mine")->IsBuiltin());
    EXPECT_FALSE(library->FindTemplate("Ours")->IsBuiltin());

    // At exit only the user's own templates are written back, the one whose
    // name a shipped template took included: it is hidden, not lost.
    TemplateLibrary::FreeInstance();
    // The hidden template is written last, after the ones the user sees, and Builtin is written as
    // false whatever the file claimed.
    EXPECT_EQ(SavedTemplates(UserFile()), (std::vector<std::pair<std::string, std::string>>{
                                              {"Mine", "false"}, {"Ours", "false"}, {shippedName, "false"}}));
    TemplateLibrary::Instance();
    // An exported file offers what the user sees, without the hidden copy.
    TempDir dir;
    // Save writes only what the list shows, so the hidden copy is left out of the export.
    ASSERT_TRUE(TemplateLibrary::Instance()->Save(dir / "export.vtp"));
    EXPECT_EQ(SavedTemplates(dir / "export.vtp"),
              (std::vector<std::pair<std::string, std::string>>{{"Mine", "false"}, {"Ours", "false"}}));
    TemplateLibrary::FreeInstance();
    EXPECT_EQ(SavedTemplates(UserFile()).size(), 3u) << "a second run keeps it too";
    // A file that loaded cleanly is never moved aside.
    EXPECT_FALSE(fs::exists(UserFile() + ".bad"));
}

TEST_F(TemplateLibraryTest, DamagedUserFileIsMovedAsideNotOverwritten)
{
    // One text is cut off inside an element, and the other has a root that is not Templates. Both
    // must end up byte for byte in .bad.
    for (const std::string& damaged : {std::string("<Templates><Template>"), std::string("<Other/>")}) {
        WriteUserFile(damaged);
        // Adding a template gives the library something to write at exit.
        TemplateLibrary::Instance()->AddTemplate("New");
        TemplateLibrary::FreeInstance();
        EXPECT_EQ(ReadFileBytes(UserFile() + ".bad"), damaged);
        EXPECT_EQ(SavedTemplates(UserFile()),
                  (std::vector<std::pair<std::string, std::string>>{{"New", "false"}}));
        fs::remove_all(UserFolder());
    }
}

TEST_F(TemplateLibraryTest, ImportAddsOnlyNewNames)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    const int before = library->GetCount();
    const std::string existing = library->GetTemplate(0)->GetName();
    // One template repeats the name at index 0, one is new, and a comment and a foreign element
    // follow. Only Imported is taken in.
    const auto path = dir.Write("import.vtp", FileXml({TemplateXml(existing), TemplateXml("Imported"),
                                                       "<!-- other nodes are skipped --><Other/>"}));
    ASSERT_TRUE(library->Import(path));
    // A successful import still leaves the text Template not found., so the test pins that message
    // as well.
    EXPECT_EQ(library->GetText(), "Template not found.");
    ASSERT_EQ(library->GetCount(), before + 1);
    Template* imported = library->GetTemplate(before);
    EXPECT_EQ(imported->GetName(), "Imported");
    // no "Builtin" child, yet an imported template is the user's own
    EXPECT_FALSE(imported->IsBuiltin());
    // The colour in the template's .background style reaches the template with red and blue
    // swapped.
    EXPECT_EQ(imported->GetBackgroundColor(), 0x302010u);
    EXPECT_TRUE(library->RemoveTemplate(imported));
    EXPECT_EQ(library->GetCount(), before);
}

TEST_F(TemplateLibraryTest, ImportFailuresChangeNothing)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    const int before = library->GetCount();
    // A missing file and a folder both give the load message. Broken XML gives the parser's reason
    // and position. A document type declaration is refused. A root other than Templates is not a
    // template file.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir / "missing.vtp", "Failed to load the template file '" + (dir / "missing.vtp") + "'"},
        {dir.Path().string(), "Failed to load the template file '" + dir.Path().string() + "'"},
        // A file that is not well-formed says why and where.
        {dir.Write("broken.vtp", "<Templates><Template>"),
         "The XML file '" + (dir / "broken.vtp") + "' is not well-formed: Start-end tags mismatch (line 1, column 21)."},
        {dir.Write("doctype.vtp", "<?xml version=\"1.0\"?>\n<!DOCTYPE Templates [<!ENTITY x \"y\">]>\n<Templates/>"),
         "The XML file '" + (dir / "doctype.vtp") + "' is not well-formed: Document type declarations are not "
         "accepted (line 2, column 11)."},
        {dir.Write("other.vtp", "<Other><Template><Name>X</Name></Template></Other>"), "The file '" + (dir / "other.vtp") + "' is not a template file: it holds no list of templates."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(library->Import(c.path)) << c.path;
        EXPECT_EQ(library->GetText(), c.error);
        EXPECT_EQ(library->GetCount(), before);
    }
    // The text is cleared first, to show that an empty list both succeeds and sets no message.
    library->SetText("");
    EXPECT_TRUE(library->Import(dir.Write("empty.vtp", "<Templates/>")));
    EXPECT_EQ(library->GetCount(), before);
    EXPECT_EQ(library->GetText(), "");
}

// A received template's pictures pass the picture intake at import: one
// holding a picture the intake refuses is not taken in, the message names
// the template, the picture and why, and the other templates of the file
// are imported all the same.
TEST_F(TemplateLibraryTest, ImportRefusesTemplatesWhosePicturesTheIntakeRefuses)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    // For each picture, an empty refusal text marks one the intake accepts; any other text is the
    // reason it gives.
    for (const hostile::BackgroundBomb& bomb : hostile::BackgroundBombs()) {
        SCOPED_TRACE(bomb.what);
        const int before = library->GetCount();
        std::string file = hostile::TemplateFileWithBackground("Received", bomb.fileName, bomb.bytes);
        // Two templates in one file: the good one first.
        file.insert(file.find("<Template "), TemplateXml("Good"));
        const bool refused = *bomb.refusal != '\0';
        // The import first runs through RunBounded with the bounds given, and must report that it
        // finished. The same file is then imported directly, to check the result and the message.
        const BoundedResult timed = RunBounded(
            [&] { return TemplateLibrary::Instance()->Import(dir.Write("received.vtp", file)) ? 1 : 0; },
            int64_t{1} << 30, 60);
        ASSERT_TRUE(timed.finished) << "still importing at the deadline";
        EXPECT_EQ(library->Import(dir / "received.vtp"), !refused);
        const std::string text = library->GetText();
        ASSERT_NE(library->FindTemplate("Good"), nullptr);
        // The refused template is missing, while Good is present in either case.
        EXPECT_EQ(library->FindTemplate("Received") != nullptr, !refused);
        if (refused) {
            EXPECT_NE(text.find("The template \"Received\" was not imported."), std::string::npos) << text;
            EXPECT_NE(text.find(std::string("\"") + bomb.fileName + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(bomb.refusal), std::string::npos) << text;
        }
        // Removing both templates restores the count before the next picture is tried.
        for (const char* name : {"Good", "Received"})
            if (Template* item = library->FindTemplate(name))
                library->RemoveTemplate(item);
        EXPECT_EQ(library->GetCount(), before);
    }
}

// A received template carries pictures the pages and the PDF draw, style
// sheets and the disc's autorun files: one that names another file as its
// background (the program's own icon too) or carries a file of another
// kind is not imported, and the message names the template and the file.
TEST_F(TemplateLibraryTest, ImportRefusesFilesTheTemplateMayNotCarry)
{
    std::vector<hostile::RefusedTemplateFile> rows = hostile::RefusedTemplateFiles();
    // An added row whose background is its own small picture, carrying a style sheet and an
    // autorun file too, must be accepted. Its empty reason marks it so.
    rows.push_back({"only what a template carries", "mark.png",
                    {{"mark.png", hostile::TextChunksPng(4, 4, 0, 0)}, {"extra.css", "b{color:red}"},
                     {"autorun.inf", "[autorun]\n"}},
                    ""});
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    const int before = library->GetCount();
    for (const hostile::RefusedTemplateFile& row : rows) {
        SCOPED_TRACE(row.what);
        std::string file = hostile::HandWrittenTemplateFile("Received", row.background, "", row.files);
        // The good template of the file is imported all the same.
        file.insert(file.find("<Template "), TemplateXml("Good"));
        // The text is cleared so that each row's message stands alone.
        library->SetText("");
        EXPECT_EQ(library->Import(dir.Write("received.vtp", file)), row.why.empty());
        // An accepted file leaves the lookup message. A refused one names the template and adds
        // the row's reason.
        EXPECT_EQ(library->GetText(), row.why.empty() ? "Template not found."
                                                      : "The template \"Received\" was not imported. " + row.why);
        EXPECT_NE(library->FindTemplate("Good"), nullptr);
        EXPECT_EQ(library->FindTemplate("Received") != nullptr, row.why.empty());
        for (const char* name : {"Good", "Received"})
            if (Template* item = library->FindTemplate(name))
                library->RemoveTemplate(item);
        EXPECT_EQ(library->GetCount(), before);
    }
}

// A template whose styles (selector, free CSS) are given, and whose files
// (name, base64 text) are given.
std::string StyledTemplateXml(const std::string& name, const std::vector<std::pair<std::string, std::string>>& styles,
                              const std::vector<std::pair<std::string, std::string>>& files = {})
{
    // Selectors and free CSS go in as raw text, so the bounds below can be reached through either
    // of them. Each file is given as base64 and marked as a style file.
    std::string xml = "<Template Version=\"2.0\"><Name>" + name + "</Name><Layout>Default</Layout><Styles>";
    for (const auto& [selector, css] : styles)
        xml += "<Style><Name>" + selector + "</Name><AppendCss>" + css + "</AppendCss></Style>";
    xml += "</Styles><Files>";
    for (const auto& [file, base64] : files)
        xml += "<StaticFile Name=\"" + file + "\" Encoding=\"base64\" Type=\"Style\">" + base64 + "</StaticFile>";
    return xml + "</Files></Template>";
}

std::string Repeat(const std::string& text, size_t times)
{
    std::string out;
    // Reserving the full size up front means the large repeats below are built without
    // reallocating.
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// What a template may hold is bounded: past a bound, an import takes none
// of the file's templates and a load leaves out the one at fault, each
// saying which template and which style it is.
TEST_F(TemplateLibraryTest, TemplatesPastTheirBoundsAreRefusedByName)
{
    TempDir dir;
    // A field as full as it may be, of declarations a page keeps.
    const std::string field = Repeat("padding:0;", Style::kMaxFieldBytes / 10);
    // One more :not( than kMaxCssNesting allows, closed as deep as it opens.
    const std::string nested =
        Repeat(":not(", Template::kMaxCssNesting + 1) + "p" + Repeat(")", Template::kMaxCssNesting + 1);
    const std::string dataAddress = "data:image/png;base64," + std::string(kMaxDataAddressBytes, 'A');
    const struct {
        const char* what;
        // The XML of the faulty template. In the .b row, twenty ( and twenty [ stay open inside
        // the rule's brace, making 41 in all.
        std::string xml;
        // Both Import and LoadFile must give this message. A long name is cut to its first 60
        // characters, here twelve :not( of five characters each, followed by ...
        std::string message;
    } cases[] = {
        {"a selector nested 100,000 deep",
         StyledTemplateXml("Deep", {{Repeat(":not(", 100000) + "p" + Repeat(")", 100000), "color:red;"}}),
         "The style \"" + Repeat(":not(", 12) + "...\" of the template \"Deep\" is not accepted: its field Name "
         "holds more than the 32 KiB accepted."},
        {"a 50 MB data: address",
         StyledTemplateXml("Big Data", {{".background", "background:url(data:image/png;base64," +
                                                            std::string(50'000'000, 'A') + ");"}}),
         "The style \".background\" of the template \"Big Data\" is not accepted: its field AppendCss holds more "
         "than the 32 KiB accepted."},
        {"a selector one past the nesting bound", StyledTemplateXml("Nested", {{nested, "color:red;"}}),
         "The style \"" + nested.substr(0, 60) + "...\" of the template \"Nested\" is not accepted: it nests "
         "parentheses, brackets and braces 33 deep, more than the 32 accepted."},
        {"a style's blocks left open",
         StyledTemplateXml("Open", {{".a", "color:red;"}, {".b", Repeat("x(", 20) + Repeat("y[", 20)}}),
         "The style \".b\" of the template \"Open\" is not accepted: it nests parentheses, brackets and braces 41 "
         "deep, more than the 32 accepted."},
        {"a data: address past its bound",
         StyledTemplateXml("Data", {{".background", "background:url(" + dataAddress + ");"}}),
         "The style \".background\" of the template \"Data\" is not accepted: it holds a data: address of " +
             std::to_string(dataAddress.size()) + " bytes, more than the 16 KiB accepted."},
        {"a style sheet past its bound",
         StyledTemplateXml("Long", {{".a", field}, {".b", field}, {".c", field}, {".d", field}}),
         "The style \".d\" of the template \"Long\" is not accepted: with it the style sheet comes to more than "
         "the 128 KiB accepted."},
        {"a sheet file past its bound",
         StyledTemplateXml("Sheet File", {{".a", "color:red;"}},
                           {{"extra.css", Base64Encode(std::string(Template::kMaxStyleSheetBytes + 1, ' '))}}),
         "The style sheet file \"extra.css\" of the template \"Sheet File\" is not accepted: it holds more than the "
         "128 KiB accepted."},
        {"a sheet file nested past the bound",
         StyledTemplateXml("Sheet Nest", {{".a", "color:red;"}},
                           {{"extra.css", Base64Encode(Repeat("{", 40))}}),
         "The style sheet file \"extra.css\" of the template \"Sheet Nest\" is not accepted: it nests "
         "parentheses, brackets and braces 40 deep, more than the 32 accepted."},
    };
    TemplateLibrary* library = TemplateLibrary::Instance();
    const int before = library->GetCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fine comes first in the file, so LoadFile can show what a load keeps.
        const std::string path = dir.Write("refused.vtp", FileXml({TemplateXml("Fine"), c.xml}));
        // Import takes none of the file's templates, so even Fine is missing.
        EXPECT_FALSE(library->Import(path));
        EXPECT_EQ(library->GetText(), c.message);
        EXPECT_EQ(library->GetCount(), before);

        library->SetText("");
        // LoadFile without replacing takes Fine, leaves out the faulty template, and still returns
        // false with the same message.
        EXPECT_FALSE(library->LoadFile(path, false));
        EXPECT_EQ(library->GetText(), c.message);
        ASSERT_EQ(library->GetCount(), before + 1);
        EXPECT_EQ(library->GetTemplate(before)->GetName(), "Fine");
        // Fine is removed, so each row starts from the same count.
        library->RemoveTemplate(library->GetTemplate(before));
    }
    // Shipped templates and the last bound met exactly are accepted.
    const std::string atBounds =
        Repeat(":not(", Template::kMaxCssNesting) + "p" + Repeat(")", Template::kMaxCssNesting);
    // A selector exactly kMaxCssNesting deep, together with a full field, is accepted.
    ASSERT_TRUE(library->Import(dir.Write("fine.vtp", FileXml({StyledTemplateXml("At Bounds", {{atBounds, field}})}))))
        << library->GetText();
    EXPECT_EQ(library->GetCount(), before + 1);
    // CheckBounds gives empty text for every template, the shipped ones included.
    for (int i = 0; i < library->GetCount(); ++i)
        EXPECT_EQ(library->GetTemplate(i)->CheckBounds(), "") << library->GetTemplate(i)->GetName();
}

// The user's own file holding a template past its bounds (written by hand,
// or by an older program): the others are offered, the file is kept aside
// whole at once, beside any file kept before, and the user is told which
// template and where; at exit the file is written without it.
TEST_F(TemplateLibraryTest, UserFileWithATemplatePastItsBoundsIsKeptAside)
{
    // Deep's selector is 100,000 :not( with none closed. Its length alone passes the field bound.
    const std::string original =
        FileXml({TemplateXml("Mine"), StyledTemplateXml("Deep", {{Repeat(":not(", 100000), "color:red;"}})});
    WriteUserFile(original);
    // .bad is already taken by an earlier run, so the copy goes to .bad2.
    std::ofstream(UserFile() + ".bad", std::ios::binary) << "kept by an earlier run";
    TemplateLibrary* library = TemplateLibrary::Instance();
    EXPECT_NE(library->FindTemplate("Mine"), nullptr);
    EXPECT_EQ(library->FindTemplate("Deep"), nullptr);
    EXPECT_EQ(ReadFileBytes(UserFile() + ".bad2"), original);
    EXPECT_EQ(library->TakeSetAsideText(),
              "Not all of your own templates can be used:\n\nThe style \"" + Repeat(":not(", 12) +
                  "...\" of the template \"Deep\" is not accepted: its field Name holds more than the 32 KiB "
                  "accepted.\n\nYour template file as it was is kept as '" + UserFile() + ".bad2'.");
    // The message is handed out once; a second take gives empty text.
    EXPECT_EQ(library->TakeSetAsideText(), "");
    TemplateLibrary::FreeInstance();
    // The earlier .bad keeps its bytes, and the rewritten user file holds only Mine.
    EXPECT_EQ(ReadFileBytes(UserFile() + ".bad"), "kept by an earlier run");
    EXPECT_EQ(ReadFileBytes(UserFile() + ".bad2"), original);
    EXPECT_EQ(SavedTemplates(UserFile()), (std::vector<std::pair<std::string, std::string>>{{"Mine", "false"}}));
}

// Where no copy can be kept, the user's file is left as it is at exit, and
// the user is told so.
TEST_F(TemplateLibraryTest, UserFileThatCannotBeKeptAsideIsLeftAsItIs)
{
    // An unfinished Template element makes the file not well-formed.
    const std::string original = FileXml({TemplateXml("Mine"), "<Template><Name>Broken"});
    WriteUserFile(original);
    std::ofstream(UserFile() + ".bad") << "taken";
    // .bad and .bad2 through .bad100 are all taken, and the test expects the library to give up
    // keeping a copy.
    for (int n = 2; n <= 100; ++n)
        std::ofstream(UserFile() + ".bad" + std::to_string(n)) << "taken";
    TemplateLibrary* library = TemplateLibrary::Instance();
    const std::string text = library->TakeSetAsideText();
    // rfind with position 0 checks that the text starts with this prefix.
    EXPECT_EQ(text.rfind("Not all of your own templates can be used:\n\nThe XML file '" + UserFile() +
                             "' is not well-formed: ", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\n\nYour template file '" + UserFile() + "' could not be kept aside (File exists): it is "
                        "left as it is, and changes to your templates are not saved."),
              std::string::npos)
        << text;
    library->AddTemplate("New");
    TemplateLibrary::FreeInstance();
    // Though a template was added, the file at exit is byte for byte the original.
    EXPECT_EQ(ReadFileBytes(UserFile()), original);
}

// A user's template file that is no regular file (a FIFO, a link to a
// device or to a FIFO elsewhere, a socket) holds no templates and nothing
// of it is kept: the user is told once what it is, no link is made beside
// it, and at exit the user's templates take its name; what a link led to
// stays. The next start finds the templates and says nothing.
TEST_F(TemplateLibraryTest, UserFileThatIsNoFileIsNamedOnceAndReplacedAtExit)
{
    TempDir elsewhere;
    const std::string otherFifo = elsewhere / "pipe";
    // A FIFO outside the user folder, used by the link row; it must still be a FIFO at the end.
    ASSERT_EQ(::mkfifo(otherFifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        // Makes the special file at the given path and says whether that worked.
        std::function<bool(const std::string&)> make;
        // What the message must call the file.
        std::string kind;
    } rows[] = {
        {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, "a named pipe (FIFO)"},
        {"link to /dev/zero", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; },
         "a link to a device"},
        {"link to a FIFO elsewhere", [&](const std::string& path) { return ::symlink(otherFifo.c_str(), path.c_str()) == 0; },
         "a link to a named pipe (FIFO)"},
        {"socket",
         [](const std::string& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path must hold the path plus a terminating zero, which the zeroed address
             // supplies, so a path that long or longer cannot be bound.
             if (fd < 0 || path.size() >= sizeof address.sun_path)
                 return false;
             path.copy(address.sun_path, path.size());
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         "a socket"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(UserFolder());
        fs::create_directories(UserFolder());
        ASSERT_TRUE(row.make(UserFile()));
        // Two starts per row: the first finds the special file and reports it, and the second
        // finds the file written at the first exit and says nothing.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            TemplateLibrary* library = TemplateLibrary::Instance();
            // The second start also counts the template added during the first.
            EXPECT_EQ(library->GetCount(), ShippedCount() + (start - 1));
            EXPECT_EQ(library->TakeSetAsideText(),
                      start == 1 ? "Your template file '" + UserFile() + "' is not a template file: it is " + row.kind +
                                       ". Your own templates are written in its place when the program closes."
                                 : "");
            if (start == 1)
                library->AddTemplate("Made Meanwhile");
            TemplateLibrary::FreeInstance();
            // symlink_status looks at the names themselves, so a link made at .bad, or one left at
            // the user file, would be seen even if its target were gone.
            EXPECT_FALSE(fs::exists(fs::symlink_status(UserFile() + ".bad")));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(UserFile())));
            EXPECT_EQ(SavedTemplates(UserFile()),
                      (std::vector<std::pair<std::string, std::string>>{{"Made Meanwhile", "false"}}));
        }
    }
    // Both link targets outlive the replacement of the links.
    EXPECT_TRUE(fs::is_fifo(otherFifo));
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

// A folder in the file's place is not taken away: the user hears that the
// templates are not saved, and the folder keeps what it holds.
TEST_F(TemplateLibraryTest, UserFileThatIsAFolderIsLeftAsItIs)
{
    // A folder stands at the user file's own path, with a file of the user's inside it.
    fs::create_directories(UserFile());
    std::ofstream(UserFile() + "/note.txt") << "mine";
    TemplateLibrary* library = TemplateLibrary::Instance();
    EXPECT_EQ(library->TakeSetAsideText(), "Your template file '" + UserFile() +
                                               "' is not a template file: it is a folder. Your own templates are not "
                                               "saved until it is moved away.");
    library->AddTemplate("New");
    TemplateLibrary::FreeInstance();
    EXPECT_EQ(ReadFileBytes(UserFile() + "/note.txt"), "mine");
    // Nothing is moved aside, and the note inside keeps its bytes.
    EXPECT_FALSE(fs::exists(UserFile() + ".bad"));
}

TEST_F(TemplateLibraryTest, LookupsOutOfRange)
{
    TemplateLibrary* library = TemplateLibrary::Instance();
    // -1 and GetCount are the first indexes outside the list on either side.
    for (int index : {-1, library->GetCount()}) {
        library->SetText("");
        EXPECT_EQ(library->GetTemplate(index), nullptr);
        EXPECT_EQ(library->GetText(), "Template not found.");
    }
    library->SetText("");
    EXPECT_EQ(library->FindTemplate("no such template"), nullptr);
    EXPECT_EQ(library->GetText(), "Template not found.");
    EXPECT_FALSE(library->RemoveTemplate(nullptr));
    // A template made outside the library is not in its list, so removing it fails.
    Template stranger("Stranger");
    EXPECT_FALSE(library->RemoveTemplate(&stranger));
}

TEST_F(TemplateLibraryTest, AddCopyAndRemove)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    // First carries an eighth static file, dots.png, besides the seven built-in ones.
    const auto path = dir.Write("mine.vtp", FileXml({TemplateXml("First", nullptr,
        "<Files><StaticFile Name=\"dots.png\" Encoding=\"base64\" Type=\"Background\">TWFu</StaticFile></Files>"),
        TemplateXml("Second")}));
    // LoadFile with true leaves only the two templates of this file; the shipped ones are gone.
    ASSERT_TRUE(library->LoadFile(path, true));
    ASSERT_EQ(library->GetCount(), 2);

    Template* added = library->AddTemplate("First"); // names need not be unique
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(library->GetTemplate(2), added);
    EXPECT_FALSE(added->IsBuiltin());
    // FindTemplate returns the first of two equal names.
    EXPECT_EQ(library->FindTemplate("First"), library->GetTemplate(0));
    // The new template comes with First's eighth file and First's background colour.
    EXPECT_EQ(added->GetStaticFileCount(), 8);
    EXPECT_EQ(added->GetStaticFile(7)->GetName(), "dots.png");
    EXPECT_EQ(added->GetBackgroundColor(), 0x302010u);

    // The copy takes Second's single style and its seven files.
    Template* copied = library->CopyTemplate("Copy", library->GetTemplate(1));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetStyleCount(), 1);
    EXPECT_EQ(copied->GetStaticFileCount(), 7);

    // A null source gives a template with no styles, the Default layout, and the seven built-in
    // files.
    Template* blank = library->CopyTemplate("Blank", nullptr);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetStyleCount(), 0);
    EXPECT_EQ(blank->GetLayout(), "Default");
    EXPECT_EQ(blank->GetStaticFileCount(), 7); // the built-in files come with every template

    // the default template may go when it is the user's; the next takes its place
    Template* second = library->GetTemplate(1);
    EXPECT_TRUE(library->RemoveTemplate(library->GetDefaultTemplate()));
    // Removing the default template moves the next template into its place.
    EXPECT_EQ(library->GetDefaultTemplate(), second);
    // An index past the end gives null, which RemoveTemplate refuses.
    EXPECT_FALSE(library->RemoveTemplate(library->GetTemplate(99)));
}

TEST_F(TemplateLibraryTest, EmptyLibraryMakesNoTemplates)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    // Loading an empty list with true leaves no template, so there is no default, and Add and Copy
    // both return null.
    ASSERT_TRUE(library->LoadFile(dir.Write("empty.vtp", "<Templates></Templates>"), true));
    EXPECT_EQ(library->GetCount(), 0);
    EXPECT_EQ(library->GetDefaultTemplate(), nullptr);
    EXPECT_EQ(library->AddTemplate("A"), nullptr);
    EXPECT_EQ(library->CopyTemplate("B", nullptr), nullptr);
}

TEST_F(TemplateLibraryTest, ImportedStylesCannotEndTheStyleElement)
{
    TempDir dir;
    // &lt; and &gt; become < and > when the XML is read, so the fields hold a closing style tag
    // and markup.
    const std::string style = "<Style><Name>.title</Name><FontFamily>Arial&lt;/style&gt;&lt;script&gt;alert(1)"
                              "&lt;/script&gt;</FontFamily><AppendCss>}&lt;/style&gt;&lt;img src=x "
                              "onerror=alert(2)&gt;</AppendCss></Style>";
    std::string xml = TemplateXml("Hostile");
    // A replace of length zero inserts the style just before </Styles>.
    xml.replace(xml.find("</Styles>"), 0, style);
    const std::string file = dir.Write("hostile.vtp", FileXml({xml}));
    TemplateLibrary* library = TemplateLibrary::Instance();
    ASSERT_TRUE(library->Import(file));
    Template* hostile = library->FindTemplate("Hostile");
    ASSERT_NE(hostile, nullptr);
    // Both kinds of page are checked, each with its own prefix.
    for (const std::string& page : {hostile->GetMainPageHtml("\\"), hostile->GetArtworkPageHtml("\\Data\\")}) {
        // Lower-casing the page means a closing tag in any case is counted.
        std::string lower = page;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t count = 0;
        for (size_t at = lower.find("</style"); at != std::string::npos; at = lower.find("</style", at + 1))
            ++count;
        // Exactly one closing style tag, the page's own, may appear.
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(lower.find("<script>alert"), std::string::npos);
        EXPECT_EQ(lower.find("<img src=x"), std::string::npos);
    }
}

TEST_F(TemplateLibraryTest, SaveWritesOnlyUserTemplates)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    // With no user templates, Save still writes a Templates root with no Template inside.
    ASSERT_TRUE(library->Save(dir / "none.vtp"));
    EXPECT_TRUE(SavedTemplates(dir / "none.vtp").empty());
    EXPECT_NE(ReadFileBytes(dir / "none.vtp").find("<Templates"), std::string::npos);

    library->AddTemplate("Mine");
    ASSERT_TRUE(library->Save(dir / "mine.vtp"));
    EXPECT_EQ(SavedTemplates(dir / "mine.vtp"), (std::vector<std::pair<std::string, std::string>>{{"Mine", "false"}}));
    // and it reads back into another library
    ASSERT_TRUE(library->LoadFile(dir / "mine.vtp", true));
    ASSERT_EQ(library->GetCount(), 1);
    EXPECT_EQ(library->GetTemplate(0)->GetStaticFileCount(), 7);
}

TEST_F(TemplateLibraryTest, SaveRemovesWhatAKilledTemplateSaveLeftAndNoFileOfTheUser)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    library->AddTemplate("Mine");
    const std::string path = dir / "templates.vtp";
    ASSERT_TRUE(library->Save(path));
    // Names a user might choose that look like save leftovers; Save must leave them untouched.
    const char* const users[] = {".save-templates", ".save-Ab12cd", ".templates.vtp.orig", ".za2024"};
    for (const char* name : users)
        dir.Write(name, "the user's own");
    // LeaveKilledSave leaves beside the given file what an interrupted save of it would leave, and
    // returns those names.
    const std::set<std::string> killed = LeaveKilledSave(path);
    // These leftovers belong to a save of other.vtp, so the save of templates.vtp must keep them.
    const std::set<std::string> killedElsewhere = LeaveKilledSave(dir.Write("other.vtp", "other"));

    ASSERT_TRUE(library->Save(path));
    for (const std::string& name : killed)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : killedElsewhere)
        EXPECT_TRUE(fs::exists(dir / name)) << "a leftover of another file's save: " << name;
    for (const char* name : users)
        EXPECT_EQ(ReadFileBytes(dir / name), "the user's own") << name;
    EXPECT_EQ(SavedTemplates(path), (std::vector<std::pair<std::string, std::string>>{{"Mine", "false"}}));
}

TEST_F(TemplateLibraryTest, FailedSaveKeepsTheOldFileAndSaysWhere)
{
    TempDir dir;
    TemplateLibrary* library = TemplateLibrary::Instance();
    library->AddTemplate("Mine");

    // The folder does not exist, so the message carries the system's reason.
    const std::string noFolder = dir / "missing/templates.vtp";
    EXPECT_FALSE(library->Save(noFolder));
    EXPECT_EQ(library->GetText(), "Failed to save the templates. The file \"" + noFolder +
                                      "\" could not be written: No such file or directory.");

    // a folder in the way cannot be replaced, and what it holds survives
    fs::create_directory(dir / "taken.vtp");
    const auto inside = dir.Write("taken.vtp/keep", "old");
    EXPECT_FALSE(library->Save(dir / "taken.vtp"));
    EXPECT_EQ(ReadFileBytes(inside), "old");

    // root passes permission checks, so the locked folder is tried only for other users.
    if (geteuid() != 0) {
        fs::create_directory(dir / "locked");
        const auto old = dir.Write("locked/templates.vtp", "old file");
        // The folder allows reading and searching but not writing, so the file inside cannot be
        // replaced.
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(library->Save(old));
        EXPECT_EQ(library->GetText(), "Failed to save the templates. The file \"" + old +
                                          "\" could not be written: Permission denied.");
        EXPECT_EQ(ReadFileBytes(old), "old file");
        // Write permission is given back so that the temporary folder can be removed.
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
}

} // namespace

TEST_F(TemplateLibraryTest, ASaveOntoAFullDiskSaysTheDiskIsFull)
{
    // A file system of 16 << 10, that is 16384, is mounted; SmallDisk reports whether the mount
    // worked.
    SmallDisk disk(16 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    TemplateLibrary* library = TemplateLibrary::Instance();
    // The test expects eight templates not to fit on this disk.
    for (int i = 0; i < 8; ++i)
        library->AddTemplate("Mine " + std::to_string(i));
    EXPECT_FALSE(library->Save(disk / "templates.vtp"));
    EXPECT_EQ(library->GetText(), "Failed to save the templates. The disk is full: the folder \"" + disk.Path() +
                                      "\" has no room left for \"templates.vtp\".");
    // The failed save leaves nothing on the disk, not even a partial file.
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}

TEST_F(TemplateLibraryTest, ImportRefusesSpecialFilesAtOnce)
{
    TempDir dir;
    // The helper gets the folder, the .vtp extension, and a function that imports a path through
    // Instance and returns Import's result.
    ExpectSpecialFilesRefused(dir.Path().string(), ".vtp",
                              [](const std::string& path) { return TemplateLibrary::Instance()->Import(path); });
}
