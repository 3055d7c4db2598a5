#pragma once
// Received names (of templates, their styles and files) as a message shows
// them: a name may be long, and may hold characters that a message would
// draw as nothing, or that would turn the rest of the line around.
#include <string>

// The name cut to what a message can show, with every control character
// and every character that sets the direction of text written as
// "<U+XXXX>".
std::string ShownName(const std::string& name);

// The code point of the character that sets the direction of text (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) whose UTF-8 form
// starts at text[at], with its length in *length; 0 when there is none.
char32_t DirectionMarkAt(const std::string& text, size_t at, size_t* length);
