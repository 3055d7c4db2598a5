/*
 * Makes a received name fit for a message, one UTF-8 character at a time: C0 controls, DEL, C1
 * controls (0xC2 followed by 0x80 to 0x9F) and the direction marks DirectionMarkAt finds are
 * written as "<U+XXXX>". Every other character is copied whole. Output stops with "..." before the
 * bytes taken from the name would pass 60.
 */
#include "model/ShownName.h"

#include <cstdio>

char32_t DirectionMarkAt(const std::string& text, size_t at, size_t* length)
{
    // A byte past the end reads as 0, which matches no lead or continuation test, so a mark cut
    // short by the end of the text is not found.
    const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    char32_t code = 0;
    if (byte(0) == 0xD8 && byte(1) == 0x9C) {
        *length = 2;
        return U'\u061C';
    }
    if (byte(0) != 0xE2 || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80)
        return 0;
    // The lead 0xE2 adds 0x2000, and each continuation byte gives six bits: E2 80 8E gives 0x2000
    // | 0 << 6 | 0x0E = 0x200E.
    code = char32_t(0x2000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    if (code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) {
        *length = 3;
        return code;
    }
    return 0;
}

std::string ShownName(const std::string& name)
{
    constexpr size_t kLongest = 60;
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        size_t length = 1;
        char32_t code = 0;
        if (c < 0x20 || c == 0x7F)
            code = c;
        else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(name[i + 1]);
            length = 2;
        } else {
            code = DirectionMarkAt(name, i, &length);
        }
        if (!code) {
            // A character whole, never cut inside.
            length = 1;
            while (i + length < name.size() && (static_cast<unsigned char>(name[i + length]) & 0xC0) == 0x80)
                ++length;
        }
        // The limit counts bytes of the name, not of the output: an escaped mark adds only its 2
        // or 3 source bytes, though eight are written.
        if (shown + length > kLongest)
            return out + "...";
        if (code) {
            char written[16];
            std::snprintf(written, sizeof written, "<U+%04X>", unsigned(code));
            out += written;
        } else {
            out.append(name, i, length);
        }
        shown += length;
        i += length;
    }
    return out;
}
