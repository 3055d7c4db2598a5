#pragma once
// The addresses a style sheet names: url tokens, url("...") and src("..."),
// the strings of image-set(), image() and cross-fade(), and @import. A
// template's styles and style sheet files are received text, and a page
// refers only to files of its own folder, so every address is judged as a
// browser will read it and only what stays inside the folder reaches a page.
#include <cstddef>
#include <string>
#include <vector>

// A data: picture in a style sheet is repeated in every page it styles.
inline constexpr size_t kMaxDataAddressBytes = size_t{16} << 10;

// A block left open at the end of a piece of style sheet.
struct CssBlock {
    char closer;
    // A function whose strings are addresses (image-set() and its kind).
    bool addresses;
};

// What one piece of style sheet leaves to the next, which a browser reads
// in a row with it, and what a template's bounds look at.
struct CssExtent {
    // The deepest nesting of parentheses, brackets, braces and functions.
    int deepest = 0;
    // Innermost last.
    std::vector<CssBlock> open;
    // The longest data: address, as a browser reads it.
    size_t largestData = 0;
};

// css read as a browser reads it, with every address judged: a relative
// path that stays inside the folder (the page lies `levelsUp` folders
// under its top) or a data: picture of at most kMaxDataAddressBytes is
// written back as url("...") in one canonical form; any other address
// becomes "none", and an @import of anything but a style sheet file
// inside the folder goes as a whole, as does @charset. A comment or string
// the text ends inside is closed, so text that follows cannot change what
// was read. When extent is given, it is carried on over css.
std::string KeepAddressesInside(const std::string& css, int levelsUp, CssExtent* extent = nullptr);

// Whether a file of that name is read as a style sheet when a page imports it.
bool IsStyleSheetName(const std::string& name);
