#pragma once
// A template's styles and style sheet files are received text, and a page
// refers only to files of its own folder. A sheet is read as a browser
// reads it and written back holding only what a template needs: rules
// whose selectors select, declarations of standard properties with the
// kinds of value each takes (CssAllowList.h), and the at-rules @media,
// @font-face and @import. Every address it names (url tokens, url("...")
// and src("..."), the strings of image-set(), image() and cross-fade(),
// @import) is judged as a browser will read it, and only what stays inside
// the folder reaches a page.
#include <cstddef>
#include <string>

// A data: picture in a style sheet is repeated in every page it styles.
inline constexpr size_t kMaxDataAddressBytes = size_t{16} << 10;

// What a template's bounds look at in a piece of style sheet.
struct CssExtent {
    // The deepest nesting of parentheses, brackets, braces and functions.
    int deepest = 0;
    // The longest data: address kept, as a browser reads it.
    size_t largestData = 0;
};

// css read as a browser reads it and written back with only what the
// allow-list keeps: a declaration, rule or at-rule that holds anything
// else is left out whole. A relative path that stays inside the folder
// (the page lies `levelsUp` folders under its top) or a data: picture of
// at most kMaxDataAddressBytes is written back as url("...") in one
// canonical form; any other address becomes "none", and an @import of
// anything but a style sheet file inside the folder goes as a whole.
// Whatever the text leaves open (a comment, string, function or block)
// is closed, so the pieces of a sheet can be written in a row and no "<"
// is written where it could end a page's style element. When extent is
// given, the bounds of css are added to it.
std::string KeepAddressesInside(const std::string& css, int levelsUp, CssExtent* extent = nullptr);

// The declarations of one rule's block, judged as KeepAddressesInside
// judges those of a rule, as text written into a block that stays open:
// whatever the text leaves open is closed with it, and nothing in it can
// close the block or start a rule of its own (a declaration holding a
// brace or an at-rule goes whole). Pieces judged one by one can be
// written in a row and each is read as it was judged.
std::string KeepDeclarationsInside(const std::string& declarations, int levelsUp, CssExtent* extent = nullptr);

// Whether a file of that name is read as a style sheet when a page imports it.
bool IsStyleSheetName(const std::string& name);
