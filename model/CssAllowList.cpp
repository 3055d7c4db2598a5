/*
 * Answers the allow-list lookups from three name tables: properties, @font-face descriptors and
 * functions. Each table maps a lower-case name to a bitmask of CssValueKind bits. It is built
 * once, on first use, from groups of names that share one mask. A lookup is an exact,
 * case-sensitive match, so a name must already be lower case when it is passed in. A name in no
 * group comes back as an empty optional, while a listed name with no extra kinds comes back as an
 * optional holding 0; this keeps an unknown name apart from a plain-valued one.
 */
#include "model/CssAllowList.h"

#include <initializer_list>
#include <unordered_map>

namespace {

using Table = std::unordered_map<std::string_view, std::uint16_t>;

// A found entry of mask 0 still differs from an absent one: CssPropertyKinds("display") holds 0,
// while an unlisted name gives an empty optional.
constexpr std::uint16_t kNone = 0;
constexpr std::uint16_t C = kCssColour;
constexpr std::uint16_t S = kCssString;
constexpr std::uint16_t I = kCssImage;

// Names sharing one set of kinds.
void Add(Table& table, std::uint16_t kinds, std::initializer_list<std::string_view> names)
{
    // emplace leaves an existing entry untouched. If a name were listed twice in one table, the
    // first group's mask would stand and the two masks would not be merged.
    for (std::string_view name : names)
        table.emplace(name, kinds);
}

// The table of standard property names, with the kinds each property's value may hold.
const Table& Properties()
{
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. The keys are views of string literals, which live for the whole
    // program, so the views never dangle.
    static const Table table = [] {
        Table t;
        // Longhands and shorthands whose values need no extra kind: identifiers, numbers and
        // arithmetic only. The individual translate, rotate and scale properties sit here with
        // mask 0, unlike the transform property.
        Add(t, kNone,
            {"display", "position", "top", "right", "bottom", "left", "inset", "inset-block", "inset-inline",
             "inset-block-start", "inset-block-end", "inset-inline-start", "inset-inline-end", "float", "clear",
             "z-index", "width", "height", "min-width", "min-height", "max-width", "max-height", "block-size",
             "inline-size", "min-block-size", "min-inline-size", "max-block-size", "max-inline-size", "margin",
             "margin-top", "margin-right", "margin-bottom", "margin-left", "margin-block", "margin-block-start",
             "margin-block-end", "margin-inline", "margin-inline-start", "margin-inline-end", "padding",
             "padding-top", "padding-right", "padding-bottom", "padding-left", "padding-block",
             "padding-block-start", "padding-block-end", "padding-inline", "padding-inline-start",
             "padding-inline-end", "box-sizing", "overflow", "overflow-x", "overflow-y", "overflow-wrap",
             "overflow-clip-margin", "visibility", "vertical-align", "aspect-ratio", "object-fit", "object-position",
             "contain", "content-visibility", "isolation", "mix-blend-mode", "background-blend-mode", "opacity",
             "pointer-events", "user-select", "resize", "appearance", "zoom", "table-layout", "border-collapse",
             "border-spacing", "caption-side", "empty-cells", "direction", "unicode-bidi", "writing-mode",
             "text-orientation", "flex", "flex-basis", "flex-direction", "flex-flow", "flex-grow", "flex-shrink",
             "flex-wrap", "order", "align-content", "align-items", "align-self", "justify-content", "justify-items",
             "justify-self", "place-content", "place-items", "place-self", "gap", "row-gap", "column-gap",
             "grid-area", "grid-auto-flow", "grid-column", "grid-column-start", "grid-column-end", "grid-row",
             "grid-row-start", "grid-row-end", "columns", "column-count", "column-width", "column-fill",
             "column-span", "column-rule-style", "column-rule-width", "font-size", "font-style", "font-weight",
             "font-variant-caps", "font-variant-numeric", "font-variant-ligatures", "font-variant-east-asian",
             "font-variant-position", "font-stretch", "font-kerning", "font-size-adjust", "font-synthesis",
             "font-optical-sizing", "line-height", "letter-spacing", "word-spacing", "text-align",
             "text-align-last", "text-indent", "text-transform", "text-decoration-line", "text-decoration-style",
             "text-decoration-thickness", "text-underline-offset", "text-underline-position",
             "text-emphasis-position", "text-rendering", "text-wrap", "text-wrap-mode", "text-wrap-style",
             "white-space", "white-space-collapse", "word-break", "word-wrap", "hyphens", "tab-size", "line-break",
             "hanging-punctuation", "background-repeat", "background-position", "background-position-x",
             "background-position-y", "background-size", "background-attachment", "background-clip",
             "background-origin", "border-style", "border-top-style", "border-right-style", "border-bottom-style",
             "border-left-style", "border-block-style", "border-inline-style", "border-width", "border-top-width",
             "border-right-width", "border-bottom-width", "border-left-width", "border-block-width",
             "border-inline-width", "border-radius", "border-top-left-radius", "border-top-right-radius",
             "border-bottom-left-radius", "border-bottom-right-radius", "border-start-start-radius",
             "border-start-end-radius", "border-end-start-radius", "border-end-end-radius", "border-image-slice",
             "border-image-width", "border-image-outset", "border-image-repeat", "outline-style", "outline-width",
             "outline-offset", "list-style-position", "counter-reset", "counter-increment", "counter-set",
             "transform-origin", "transform-style", "transform-box", "perspective", "perspective-origin",
             "backface-visibility", "translate", "rotate", "scale", "transition-property", "transition-duration",
             "transition-delay", "transition-behavior", "animation-name", "animation-duration", "animation-delay",
             "animation-iteration-count", "animation-direction", "animation-fill-mode", "animation-play-state",
             "clip", "shape-margin", "shape-image-threshold", "mask-mode", "mask-repeat", "mask-position",
             "mask-size", "mask-origin", "mask-clip", "mask-composite", "mask-type", "will-change",
             "scroll-behavior", "scroll-margin", "scroll-padding", "scroll-snap-type", "scroll-snap-align",
             "overscroll-behavior", "color-scheme", "forced-color-adjust", "print-color-adjust", "image-rendering",
             "image-orientation", "page-break-before", "page-break-after", "page-break-inside", "break-before",
             "break-after", "break-inside", "orphans", "widows", "all", "stroke-width", "stroke-linecap",
             "stroke-linejoin", "stroke-dasharray", "stroke-dashoffset", "fill-opacity", "stroke-opacity"});
        // Properties that may hold a colour. This covers shorthands such as border, outline and
        // column-rule, which mix a colour with widths and styles, and the shadow lists, which
        // carry colours.
        Add(t, C,
            {"color", "background-color", "border", "border-top", "border-right", "border-bottom", "border-left",
             "border-block", "border-inline", "border-block-start", "border-block-end", "border-inline-start",
             "border-inline-end", "border-color", "border-top-color", "border-right-color", "border-bottom-color",
             "border-left-color", "border-block-color", "border-inline-color", "outline", "outline-color",
             "column-rule", "column-rule-color", "text-decoration", "text-decoration-color", "text-shadow",
             "text-emphasis-color", "box-shadow", "accent-color", "caret-color"});
        // Properties whose values may hold strings, such as quoted family names, feature tags,
        // quotes and grid area strings.
        Add(t, S,
            {"font-family", "font-variant", "font-variant-alternates", "font-feature-settings",
             "font-variation-settings", "font-language-override", "text-overflow", "text-emphasis-style",
             "hyphenate-character", "quotes", "grid-template-areas"});
        // grid and grid-template take both area strings and track syntax: S | kCssGrid is 2 | 256
        // = 258.
        Add(t, S | kCssGrid, {"grid", "grid-template"});
        // Track lists may use repeat(), minmax() and bracketed line names, but they get no string
        // bit (mask 256).
        Add(t, kCssGrid, {"grid-auto-columns", "grid-auto-rows", "grid-template-columns", "grid-template-rows"});
        // The font shorthand takes the string bit alone, for quoted family names; it has no colour
        // or image bit.
        Add(t, S, {"font"});
        // text-emphasis mixes a colour with a string mark: C | S = 1 | 2 = 3.
        Add(t, C | S, {"text-emphasis"});
        // A colour and an image or gradient, as in the background shorthand: C | I = 5.
        Add(t, C | I, {"background", "fill", "stroke"});
        // Image-only properties (mask 4). They have no colour bit, so a colour function finds no
        // matching bit here.
        Add(t, I, {"background-image", "border-image", "border-image-source", "list-style-image", "mask",
                   "mask-image", "cursor"});
        // A quoted marker string, and for list-style also an image: S | I = 6.
        Add(t, S | I, {"list-style", "list-style-type"});
        // content takes strings, images and counter() or counters(): 2 | 4 | 128 = 134.
        Add(t, S | I | kCssCounter, {"content"});
        // Only the transform property carries the transform bit (8).
        Add(t, kCssTransform, {"transform"});
        // These take cubic-bezier(), steps() and linear() through the timing bit (64).
        Add(t, kCssTiming, {"transition", "transition-timing-function", "animation", "animation-timing-function"});
        // Filter functions plus images: 16 | 4 = 20.
        Add(t, kCssFilter | I, {"filter", "backdrop-filter"});
        // Shape functions plus images: 32 | 4 = 36.
        Add(t, kCssShape | I, {"clip-path", "shape-outside"});
        return t;
    }();
    return table;
}

// A separate table, so src and unicode-range are found only through CssFontFaceDescriptorKinds and
// never as properties.
const Table& FontFaceDescriptors()
{
    static const Table table = [] {
        Table t;
        Add(t, kNone,
            {"font-style", "font-weight", "font-stretch", "font-display", "size-adjust", "ascent-override",
             "descent-override", "line-gap-override"});
        Add(t, S, {"font-family", "font-feature-settings", "font-variation-settings", "font-variant"});
        // src lists addresses together with format(), local() and tech(): 4 | 512 = 516.
        Add(t, I | kCssFontSource, {"src"});
        Add(t, kCssRange, {"unicode-range"});
        return t;
    }();
    return table;
}

// Function names, each with a single kind bit, or 0 for arithmetic. These names share no map with
// the property names, so "opacity", "perspective" and "inset" mean one thing here and another
// there.
const Table& Functions()
{
    static const Table table = [] {
        Table t;
        // Math functions and fit-content() get kind 0.
        Add(t, kNone,
            {"calc", "min", "max", "clamp", "round", "mod", "rem", "abs", "sign", "sin", "cos", "tan", "asin",
             "acos", "atan", "atan2", "pow", "sqrt", "hypot", "log", "exp", "fit-content"});
        // Colour functions, including color-mix() and light-dark(). "color" here is the function,
        // separate from the color property.
        Add(t, C,
            {"rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix",
             "light-dark"});
        // The image functions: image sets, image(), cross-fade(), type() and every gradient. Only
        // the -webkit- form of image-set is listed, since a lookup matches exact names only.
        Add(t, I,
            {"image-set", "-webkit-image-set", "image", "cross-fade", "type", "linear-gradient", "radial-gradient",
             "conic-gradient", "repeating-linear-gradient", "repeating-radial-gradient",
             "repeating-conic-gradient"});
        // The transform functions appear in lower case (translatex, not translateX), so a name
        // must be lower-cased before it is looked up.
        Add(t, kCssTransform,
            {"matrix", "matrix3d", "translate", "translatex", "translatey", "translatez", "translate3d", "scale",
             "scalex", "scaley", "scalez", "scale3d", "rotate", "rotatex", "rotatey", "rotatez", "rotate3d", "skew",
             "skewx", "skewy", "perspective"});
        Add(t, kCssFilter,
            {"blur", "brightness", "contrast", "drop-shadow", "grayscale", "hue-rotate", "invert", "opacity",
             "saturate", "sepia"});
        // Here inset() is a shape function, while the property table lists inset as a mask-0
        // property.
        Add(t, kCssShape, {"inset", "circle", "ellipse", "polygon", "rect", "xywh", "path"});
        Add(t, kCssTiming, {"cubic-bezier", "steps", "linear"});
        Add(t, kCssCounter, {"counter", "counters"});
        Add(t, kCssGrid, {"repeat", "minmax"});
        Add(t, kCssFontSource, {"format", "local", "tech"});
        return t;
    }();
    return table;
}

// An absent name gives an empty optional; a present one gives its mask, even when that mask is 0.
std::optional<std::uint16_t> Find(const Table& table, std::string_view name)
{
    const auto found = table.find(name);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// For example, "background" gives 5, "content" gives 134 and "--x" gives nothing.
std::optional<std::uint16_t> CssPropertyKinds(std::string_view name) { return Find(Properties(), name); }

std::optional<std::uint16_t> CssFontFaceDescriptorKinds(std::string_view name)
{
    return Find(FontFaceDescriptors(), name);
}

// For example, "linear-gradient" gives 4, "calc" gives 0 and "var" gives nothing.
std::optional<std::uint16_t> CssFunctionKind(std::string_view name) { return Find(Functions(), name); }
