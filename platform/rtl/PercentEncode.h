#pragma once
#include <string>
#include <string_view>

// The text as one segment of a URL path: every byte but the unreserved
// characters (letters, digits, "-", ".", "_", "~") as "%XX", so it can
// neither add a path level nor break the markup or address it stands in.
std::string PercentEncodeSegment(const std::string& text);

// The value of a hexadecimal digit, or -1 for any other character.
int HexDigit(char c);

// Every "%XX" of two hexadecimal digits as its byte, once: "%252e" gives
// "%2e". Any other "%" stays as it is, as a URL reader leaves it.
std::string PercentDecode(std::string_view text);
