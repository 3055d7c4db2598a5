#pragma once
// The look of a generated portfolio: an ordered list of text styles that
// becomes every page's style sheet, and an ordered list of static files
// copied into every output folder. The page structure is shared by all
// templates: two page skeletons built into the program.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/StaticFile.h"
#include "model/Style.h"
#include "platform/xml/XMLNode.h"

class Template {
public:
    // A template file, with every background it carries as base64 text.
    static constexpr int64_t kMaxFileSize = int64_t{256} << 20;
    // A background image: its base64 form must still fit a template file.
    static constexpr int64_t kMaxBackgroundSize = kMaxFileSize / 2;

    explicit Template(const std::string& name);
    ~Template();
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    void ClearStyles();
    void ClearStaticFiles();
    // Appends the seven files built into the program, each even when its
    // resource is missing (it is then empty).
    void AddDefaultStaticFiles();
    // Deep copy of layout, styles and own files; Name and Builtin stay.
    bool CopyFrom(const Template* source);

    const std::string& GetName() const { return name_; }
    bool IsBuiltin() const { return builtin_; }
    // Only the library decides that a template is shipped with the program.
    void SetBuiltin(bool builtin) { builtin_ = builtin; }
    const std::string& GetLayout() const { return layout_; }
    void SetLayout(const std::string& layout) { layout_ = layout; }

    int GetStyleCount() const { return static_cast<int>(styles_.size()); }
    Style* GetStyle(int index) const;
    Style* FindStyle(const std::string& name) const;
    int GetStaticFileCount() const { return static_cast<int>(files_.size()); }
    StaticFile* GetStaticFile(int index) const;
    StaticFile* FindStaticFile(const std::string& name) const;

    // Bounds on what a template hands to a page with every style sheet, its
    // own and each sheet file it carries; shipped templates hold about one
    // KiB of style text nested three deep. A sheet is repeated in every
    // page, and the PDF's layout engine reads a selector again at each
    // element it matches.
    static constexpr size_t kMaxStyleSheetBytes = size_t{128} << 10;
    static constexpr int kMaxCssNesting = 32;
    // Why the template is not accepted, naming it and the style or sheet
    // file at fault; empty when it is within every bound.
    std::string CheckBounds() const;

    // The rules of the styles, each whole on its own; a style past a bound
    // is left out, with every style after it.
    std::string BuildCss(const std::string& prefix) const;
    // A sheet file's text as it goes into the folder Data, judged as a
    // page's styles are; empty when the file is past a bound.
    std::string SheetFileText(const StaticFile& file) const;
    std::string InsertStyles(const std::string& page, const std::string& prefix) const;
    std::string GetMainPageHtml(const std::string& prefix) const;
    std::string GetArtworkPageHtml(const std::string& prefix) const;

    // The page background, kept in the style ".background".
    std::uint32_t GetBackgroundColor() const;
    void SetBackgroundColor(std::uint32_t color);
    std::string GetBackgroundRepeat() const;
    void SetBackgroundRepeat(const std::string& repeat);
    std::string GetBackgroundImage() const;
    // False, with nothing changed, when the file cannot be read or is no
    // picture the picture intake takes (*refusal, when given, then says
    // why, as the end of a sentence).
    bool SetBackgroundImage(const std::string& path, std::string* refusal = nullptr);
    // Why a portfolio goes without the file, as the end of a sentence;
    // empty when it takes it. A file a style names as its picture (a
    // background) must be a picture the pages and the PDF draw, even one
    // built into the program; every other file of the template's own is
    // held to StaticFile::CarryingRefusal. *picture, when given, tells
    // whether it is refused as a picture.
    std::string FileRefusal(const StaticFile& file, bool* picture = nullptr) const;
    // "Its picture "<name>" is not taken: <why>." (or "Its file ...") for
    // each file FileRefusal refuses, and for each file of the element
    // LoadFromXml read that no file can be named as, one a line; empty
    // when there is none.
    std::string RefusedFiles() const;

    void SaveToXml(IXMLNode parent) const;
    // False, with nothing changed, for an element of another template's name.
    bool LoadFromXml(const IXMLNode& element);

private:
    // The rules of the styles up to the first past a bound, and why that
    // one is (when problem is given).
    std::string StylesWithinBounds(const std::string& prefix, std::string* problem) const;
    // The sheet file's text for the folder, or why it is past a bound.
    std::string SheetFileWithinBounds(const StaticFile& file, std::string* problem) const;

    std::string name_;
    bool builtin_ = false;
    std::string layout_ = "Default";
    std::vector<std::unique_ptr<Style>> styles_;
    std::vector<std::unique_ptr<StaticFile>> files_;
    // Files the template's element holds under a name no file can have
    // (one naming a folder): not loaded, but named by RefusedFiles.
    std::vector<std::pair<std::string, std::string>> unnamedFiles_;
};
