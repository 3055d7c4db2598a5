#pragma once
// What a template's CSS may hold: the standard properties (and the
// descriptors of @font-face) with the kinds of value each takes, and the
// functions a value may call. Anything else in a received sheet goes: a
// custom property, var(), env() or attr() is filled in by the browser
// after every check of ours, so only what is named here is let through.
#include <cstdint>
#include <optional>
#include <string_view>

// Kinds of value beyond identifiers, numbers, commas, "/" and arithmetic,
// which every property takes.
enum CssValueKind : std::uint16_t {
    kCssColour = 1 << 0,    // hash colours, rgb() and its kind
    kCssString = 1 << 1,    // strings standing as text
    kCssImage = 1 << 2,     // addresses, image-set(), gradients
    kCssTransform = 1 << 3, // translate(), rotate() ...
    kCssFilter = 1 << 4,    // blur(), drop-shadow() ...
    kCssShape = 1 << 5,     // circle(), polygon() ...
    kCssTiming = 1 << 6,    // cubic-bezier(), steps()
    kCssCounter = 1 << 7,   // counter(), counters()
    kCssGrid = 1 << 8,      // repeat(), minmax(), [line names]
    kCssFontSource = 1 << 9, // format(), local(), tech()
    kCssRange = 1 << 10,    // "+", "-" and "?" of a unicode range
};

// The kinds a standard property's value takes, or nothing for a name that
// is none (custom properties, makers' prefixes, misspellings). name is
// lower case.
std::optional<std::uint16_t> CssPropertyKinds(std::string_view name);
// The same for the descriptors of @font-face.
std::optional<std::uint16_t> CssFontFaceDescriptorKinds(std::string_view name);
// The kind a function belongs to (0 for arithmetic, which any value may
// use), or nothing for a function no template may call. name is lower
// case.
std::optional<std::uint16_t> CssFunctionKind(std::string_view name);
