/*
 * Holds one template's styles and static files and turns them into the style text and pages a
 * portfolio is generated from. Construction loads the two shared page skeletons once, under a
 * lock, so generator threads can read them through Skeleton while templates are still being built.
 * GetMainPageHtml and GetArtworkPageHtml pass a skeleton to InsertStyles, which fills it with
 * BuildCss. CheckBounds runs the same StylesWithinBounds and SheetFileWithinBounds checks with a
 * problem string, so a refused template gets a message and the pages of an accepted one get all of
 * its rules. SaveToXml omits built-in files, and LoadFromXml adds them back before the saved ones.
 */
#include "model/Template.h"

#include <mutex>
#include <string>
#include <string_view>

#include "FreeImage/FreeBitmap.h"
#include "model/CssAddresses.h"
#include "model/Options.h"
#include "model/ShownName.h"
#include "model/XmlHelpers.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileName.h"

namespace {

// The two page skeletons, loaded once by the first template that finds them.
// Generator threads read them while the main thread may construct templates.
std::mutex skeletonLock;
// Filled only while empty, so an empty resource text leaves it empty and the next constructor asks
// for it again.
std::string frontPage;   // "P1"
std::string artworkPage; // "P2"

// The lock makes each check-and-fill a single step, so two constructors never fill the same string
// at once; each string is filled on its own, so one missing resource does not block the other.
void LoadSkeletons()
{
    std::lock_guard<std::mutex> hold(skeletonLock);
    if (frontPage.empty())
        frontPage = Options::Instance()->GetResourceText("P1");
    if (artworkPage.empty())
        artworkPage = Options::Instance()->GetResourceText("P2");
}

// Returns a copy made under the lock, so the caller can use it after the lock is released; any
// name other than "P1" gives the artwork page.
std::string Skeleton(const std::string& which)
{
    std::lock_guard<std::mutex> hold(skeletonLock);
    return which == "P1" ? frontPage : artworkPage;
}

struct BuiltinFile {
    const char* resource;
    const char* name;
    const char* type;
};

// Each entry gives the resource to load, the output file name and the file type; this order is the
// order the files take in files_.
constexpr BuiltinFile builtinFiles[] = {
    {"AUTORUN_INF", "autorun.inf", "Autorun"},
    {"AUTORUN_ICO", "autorun.ico", "Icon"},
    {"WORD_PNG", "Word.png", "Icon"},
    {"FORWARD_ON_PNG", "ForwardOn.png", "Icon"},
    {"FORWARD_OFF_PNG", "ForwardOff.png", "Icon"},
    {"BACKWARD_ON_PNG", "BackwardOn.png", "Icon"},
    {"BACKWARD_OFF_PNG", "BackwardOff.png", "Icon"},
};

} // namespace

Template::Template(const std::string& name) : name_(name)
{
    LoadSkeletons();
}

Template::~Template() = default;

void Template::ClearStyles() { styles_.clear(); }
void Template::ClearStaticFiles() { files_.clear(); }

// Appends without clearing, so a second call duplicates all seven entries; CopyFrom and
// LoadFromXml clear files_ first.
void Template::AddDefaultStaticFiles()
{
    for (const auto& file : builtinFiles) {
        auto added = std::make_unique<StaticFile>(true);
        added->LoadFromResource(file.resource, file.name, file.type);
        files_.push_back(std::move(added));
    }
}

// Both lists are built in local vectors before any member changes, so the source's lists are only
// read while copying. The source's built-in files are skipped because AddDefaultStaticFiles
// supplies fresh ones, and null entries are skipped.
bool Template::CopyFrom(const Template* source)
{
    if (!source)
        return false;
    if (source == this)
        return true;
    std::vector<std::unique_ptr<Style>> styles;
    for (const auto& style : source->styles_) {
        if (!style)
            continue;
        auto copy = std::make_unique<Style>(style->Name);
        copy->CopyFrom(style.get());
        styles.push_back(std::move(copy));
    }
    std::vector<std::unique_ptr<StaticFile>> files;
    for (const auto& file : source->files_) {
        if (!file || file->IsBuiltin())
            continue;
        auto copy = std::make_unique<StaticFile>(false);
        copy->CopyFrom(file.get());
        files.push_back(std::move(copy));
    }
    layout_ = source->layout_;
    styles_ = std::move(styles);
    // Clearing and then re-adding the built-ins puts the seven built-in files first, followed by
    // the source's own files in their original order.
    files_.clear();
    AddDefaultStaticFiles();
    for (auto& file : files)
        files_.push_back(std::move(file));
    return true;
}

Style* Template::GetStyle(int index) const
{
    if (index < 0 || index >= GetStyleCount())
        return nullptr;
    return styles_[index].get();
}

// Compares exactly and returns the first match, so a later style with a duplicate name is never
// found.
Style* Template::FindStyle(const std::string& name) const
{
    for (const auto& style : styles_)
        if (style->Name == name)
            return style.get();
    return nullptr;
}

StaticFile* Template::GetStaticFile(int index) const
{
    if (index < 0 || index >= GetStaticFileCount())
        return nullptr;
    return files_[index].get();
}

StaticFile* Template::FindStaticFile(const std::string& name) const
{
    for (const auto& file : files_)
        if (file->GetName() == name)
            return file.get();
    return nullptr;
}

namespace {

// The shift truncates: 131072 bytes gives "128 KiB", but 1500 bytes gives "1 KiB".
std::string KiB(size_t bytes) { return std::to_string(bytes >> 10) + " KiB"; }

// Why text read with extent is past a bound, or empty.
std::string PastBounds(const CssExtent& extent)
{
    if (extent.deepest > Template::kMaxCssNesting)
        return "it nests parentheses, brackets and braces " + std::to_string(extent.deepest)
               + " deep, more than the " + std::to_string(Template::kMaxCssNesting) + " accepted.";
    if (extent.largestData > kMaxDataAddressBytes)
        return "it holds a data: address of " + std::to_string(extent.largestData) + " bytes, more than the "
               + KiB(kMaxDataAddressBytes) + " accepted.";
    return {};
}

} // namespace

// Works through the styles in order and stops at the first one past a bound, so the returned text
// holds only the rules before it. The same extent object is passed to every ToCss call.
std::string Template::StylesWithinBounds(const std::string& prefix, std::string* problem) const
{
    std::string css;
    CssExtent extent;
    for (const auto& style : styles_) {
        std::string why;
        // An oversized field is reported before ToCss runs, so such a style is never rendered.
        if (const std::string field = style->OversizedField(); !field.empty()) {
            why = "its field " + field + " holds more than the " + KiB(Style::kMaxFieldBytes) + " accepted.";
        } else {
            const std::string rule = style->ToCss(prefix, extent);
            why = PastBounds(extent);
            // The running total includes this rule: with 130000 bytes already taken and a rule of
            // 2000 bytes, 132000 is over 131072, so the rule is refused.
            if (why.empty() && css.size() + rule.size() > kMaxStyleSheetBytes)
                why = "with it the style sheet comes to more than the " + KiB(kMaxStyleSheetBytes) + " accepted.";
            if (why.empty()) {
                css += rule;
                continue;
            }
        }
        // problem is written only on failure; CheckBounds depends on it staying empty when every
        // style passes.
        if (problem)
            *problem = "The style \"" + ShownName(style->Name) + "\" of the template \"" + ShownName(name_)
                       + "\" is not accepted: " + why;
        break;
    }
    return css;
}

std::string Template::SheetFileWithinBounds(const StaticFile& file, std::string* problem) const
{
    std::string why;
    std::string text;
    if (file.GetSize() > kMaxStyleSheetBytes) {
        why = "it holds more than the " + KiB(kMaxStyleSheetBytes) + " accepted.";
    } else {
        CssExtent extent;
        std::string_view bytes(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
        // A byte order mark would have the browser read the sheet in another
        // encoding, or drop it and join what follows; the sheet is written
        // without one and read as the pages are, in UTF-8.
        for (std::string_view mark : {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE"})
            if (bytes.starts_with(mark))
                bytes.remove_prefix(mark.size());
        // The sheet goes into the folder Data, one level under the portfolio.
        text = KeepAddressesInside(std::string(bytes), 1, &extent);
        why = PastBounds(extent);
        if (why.empty() && text.size() > kMaxStyleSheetBytes)
            why = "as a page reads it, it holds more than the " + KiB(kMaxStyleSheetBytes) + " accepted.";
    }
    if (why.empty())
        return text;
    if (problem)
        *problem = "The style sheet file \"" + ShownName(file.GetName()) + "\" of the template \"" + ShownName(name_)
                   + "\" is not accepted: " + why;
    return {};
}

// The styles are checked under both prefixes the pages use, because ToCss renders addresses from
// the prefix and the same style can pass under one and fail under the other. Only the first
// problem is returned.
std::string Template::CheckBounds() const
{
    std::string problem;
    for (const char* prefix : {"\\", "\\Data\\"}) {
        StylesWithinBounds(prefix, &problem);
        if (!problem.empty())
            return problem;
    }
    for (const auto& file : files_)
        if (!file->IsBuiltin() && IsStyleSheetName(file->GetName())) {
            SheetFileWithinBounds(*file, &problem);
            if (!problem.empty())
                return problem;
        }
    return {};
}

// Passes no problem string, so a style past a bound silently drops itself and every style after
// it.
std::string Template::BuildCss(const std::string& prefix) const
{
    return StylesWithinBounds(prefix, nullptr);
}

std::string Template::SheetFileText(const StaticFile& file) const
{
    return SheetFileWithinBounds(file, nullptr);
}

// A page without the marker is returned unchanged, and no CSS is built. Otherwise the CSS is built
// once and put in place of every marker: page "a%STYLES%b%STYLES%" with css "X" becomes "aXbX".
std::string Template::InsertStyles(const std::string& page, const std::string& prefix) const
{
    static const std::string marker = "%STYLES%";
    if (page.find(marker) == std::string::npos)
        return page;
    const std::string css = BuildCss(prefix);
    std::string out;
    out.reserve(page.size() + css.size());
    std::size_t from = 0;
    // The search runs over the page, not over the output, so a marker inside the CSS text is never
    // replaced again.
    for (std::size_t at; (at = page.find(marker, from)) != std::string::npos; from = at + marker.size()) {
        out.append(page, from, at - from);
        out += css;
    }
    out.append(page, from, std::string::npos);
    return out;
}

std::string Template::GetMainPageHtml(const std::string& prefix) const
{
    return InsertStyles(Skeleton("P1"), prefix);
}

std::string Template::GetArtworkPageHtml(const std::string& prefix) const
{
    return InsertStyles(Skeleton("P2"), prefix);
}

// Returns white (0xFFFFFF) when there is no ".background" style or when that style yields no
// color.
std::uint32_t Template::GetBackgroundColor() const
{
    std::uint32_t color = 0xFFFFFF;
    if (const Style* style = FindStyle(".background"))
        if (style->GetBackgroundColor(&color))
            return color;
    return 0xFFFFFF;
}

// This setter, and SetBackgroundRepeat below, do nothing when no ".background" style exists.
void Template::SetBackgroundColor(std::uint32_t color)
{
    if (Style* style = FindStyle(".background"))
        style->SetBackgroundColor(color);
}

std::string Template::GetBackgroundRepeat() const
{
    const Style* style = FindStyle(".background");
    return style ? style->BackgroundRepeat : "None";
}

void Template::SetBackgroundRepeat(const std::string& repeat)
{
    if (Style* style = FindStyle(".background"))
        style->BackgroundRepeat = repeat;
}

// Reports a name only when a static file with that name exists, so a name with no matching file
// reads as no image.
std::string Template::GetBackgroundImage() const
{
    const Style* style = FindStyle(".background");
    if (!style || !FindStaticFile(style->BackgroundImage))
        return {};
    return style->BackgroundImage;
}

// Without a ".background" style, or when the file cannot be read, the call returns false and
// leaves *refusal unset. If the path gives an empty file name, nothing is loaded and the image is
// simply cleared.
bool Template::SetBackgroundImage(const std::string& path, std::string* refusal)
{
    Style* style = FindStyle(".background");
    if (!style)
        return false;
    const std::string name = ExtractFileName(path);
    if (!name.empty()) {
        if (std::string why = StaticFile::NameRefusal(name); !why.empty()) {
            if (refusal)
                *refusal = std::move(why);
            return false;
        }
        // Load first: a file that cannot be read must not cost the old image.
        auto loaded = std::make_unique<StaticFile>(false);
        if (!loaded->LoadFromFile(path, name, "Background", kMaxBackgroundSize))
            return false;
        // The page draws it: it passes what every picture passes before a
        // decoder sees it.
        if (std::string why = TFreeBitmap::Refusal(loaded->GetData(), loaded->GetSize()); !why.empty()) {
            if (refusal)
                *refusal = std::move(why);
            return false;
        }
        // Reuse the old background's own file; a built-in file of the same
        // name is never touched (it would be dropped at the next save and
        // would overwrite the program's icon in the output).
        StaticFile* reuse = nullptr;
        // Only the template's own files are searched. When none holds the old name, the loaded
        // file is appended instead.
        if (!style->BackgroundImage.empty())
            for (const auto& file : files_)
                if (!file->IsBuiltin() && file->GetName() == style->BackgroundImage) {
                    reuse = file.get();
                    break;
                }
        if (reuse)
            reuse->CopyFrom(loaded.get());
        else
            files_.push_back(std::move(loaded));
    }
    // Any successful call, including one that clears the image, also clears the style's background
    // color.
    style->BackgroundColor.clear();
    style->BackgroundImage = name;
    return true;
}

// A name that is refused ends the check, with picture set to false. Otherwise a file is held to
// drawing rules when any style, not only ".background", names it as its image.
std::string Template::FileRefusal(const StaticFile& file, bool* picture) const
{
    if (std::string why = StaticFile::NameRefusal(file.GetName()); !why.empty()) {
        if (picture)
            *picture = false;
        return why;
    }
    bool named = false;
    for (const auto& style : styles_)
        named = named || (!style->BackgroundImage.empty() && style->BackgroundImage == file.GetName());
    std::string why = named ? file.DrawingRefusal() : file.CarryingRefusal();
    if (picture)
        *picture = named || why != StaticFile::kNotCarriedRefusal;
    return why;
}

// Files that could not be named come first, then refused files in list order, built-ins included,
// one per line with no trailing newline.
std::string Template::RefusedFiles() const
{
    std::string text;
    for (const auto& [name, why] : unnamedFiles_)
        text += (text.empty() ? "" : "\n") + ("Its file \"" + ShownName(name) + "\" is not taken: " + why + ".");
    for (const auto& file : files_) {
        bool picture = false;
        if (const std::string why = FileRefusal(*file, &picture); !why.empty())
            text += (text.empty() ? "" : "\n") + ("Its " + std::string(picture ? "picture" : "file") + " \"" +
                                                  ShownName(file->GetName()) + "\" is not taken: " + why + ".");
    }
    return text;
}

// Built-in files are not written, since LoadFromXml adds them back. The Styles and Files elements
// are written even when empty.
void Template::SaveToXml(IXMLNode parent) const
{
    IXMLNode element = parent.AddChild("Template");
    element.SetAttribute("Version", "2.0");
    element.AddChild("Name").SetText(name_);
    element.AddChild("Builtin").SetText(builtin_ ? "true" : "false");
    element.AddChild("Layout").SetText(layout_);
    IXMLNode styles = element.AddChild("Styles");
    IXMLNode files = element.AddChild("Files");
    for (const auto& style : styles_)
        style->SaveToXml(styles);
    for (const auto& file : files_)
        if (!file->IsBuiltin())
            file->SaveToXml(files.AddChild("StaticFile"));
}

bool Template::LoadFromXml(const IXMLNode& element)
{
    try {
        // The name check comes before any clearing, so an element with another name leaves this
        // template unchanged.
        if (GetChildValue(element, "Name") != name_)
            return false;
        ClearStyles();
        ClearStaticFiles();
        unnamedFiles_.clear();
        // Passes true to GetChildBool; TemplateLibrary::LoadTemplates then sets builtin_ to false
        // for anything not loaded from the shipped file.
        builtin_ = GetChildBool(element, "Builtin", true);
        layout_ = GetChildValue(element, "Layout");
        if (IXMLNode styles = element.ChildNode("Styles")) {
            for (const IXMLNode& node : styles.ChildNodes()) {
                if (node.NodeName() != "Style")
                    continue;
                auto style = std::make_unique<Style>(GetChildValue(node, "Name"));
                // A style that fails to load is dropped without any record.
                if (style->LoadFromXml(node))
                    styles_.push_back(std::move(style));
            }
        }
        AddDefaultStaticFiles();
        if (IXMLNode files = element.ChildNode("Files")) {
            for (const IXMLNode& node : files.ChildNodes()) {
                if (node.NodeName() != "StaticFile")
                    continue;
                auto file = std::make_unique<StaticFile>(false);
                // A file that fails to load is remembered only when its name itself is refused;
                // every other failure is dropped without trace.
                if (file->LoadFromXml(node))
                    files_.push_back(std::move(file));
                else if (const std::string name = node.GetAttribute("Name").value_or("");
                         !name.empty() && !StaticFile::NameRefusal(name).empty())
                    unnamedFiles_.emplace_back(name, StaticFile::NameRefusal(name));
            }
        }
        return true;
    } catch (const Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}
