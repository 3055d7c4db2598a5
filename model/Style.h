#pragma once
// One CSS rule of a page template: a selector, a label for the template
// editor, eight presentation properties and a free CSS tail, all as text.
// Empty text means "not set" for every field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "model/CssAddresses.h"

#include "platform/xml/XMLNode.h"

class Style {
public:
    explicit Style(const std::string& name);
    ~Style() = default;

    // Colour values use the GUI colour layout (red in the low byte); the
    // stored text form is "0x%08X" of red-green-blue, which is what CSS wants.
    void SetBackgroundColor(std::uint32_t color);
    void SetFontColor(std::uint32_t color);
    // False when the field is empty, does not convert, or out is null;
    // out is then left alone.
    bool GetBackgroundColor(std::uint32_t* out) const;
    bool GetFontColor(std::uint32_t* out) const;

    // The rule text for a page at `prefix` ("\" for the front page, "\Data\"
    // for artwork pages); empty when Name is empty. A value that does not
    // convert (hand-edited or imported file) drops only its own declaration.
    // The rule is written as KeepAddressesInside keeps it: only what a
    // template needs, no address leaving the portfolio folder, nothing
    // that ends the page's style element and nothing left open. The
    // background is named as its file is, cut to what a file system takes.
    std::string ToCss(const std::string& prefix) const;
    // The same, with its bounds added to extent.
    std::string ToCss(const std::string& prefix, CssExtent& extent) const;

    // The most text one field holds; real styles hold a few dozen bytes.
    static constexpr size_t kMaxFieldBytes = size_t{32} << 10;
    // The name of the first field that holds more, or empty.
    std::string OversizedField() const;

    void SaveToXml(IXMLNode parent) const;
    // False (and nothing changed) when the element's "Name" is not ours.
    bool LoadFromXml(const IXMLNode& element);
    // Copies everything but Name; false for null.
    bool CopyFrom(const Style* other);

    std::string Name;
    std::string FriendlyName;
    std::string FontFamily;
    std::string FontSize;
    std::string FontColor;
    std::string FontStyle;
    std::string TextAlign;
    std::string BackgroundColor;
    std::string BackgroundImage;
    std::string BackgroundRepeat;
    std::string AppendCss;

private:
    // Every field by its stored name, Name first.
    std::array<std::pair<const char*, const std::string*>, 11> Fields() const;
};
