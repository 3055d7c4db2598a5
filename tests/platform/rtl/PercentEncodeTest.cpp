#include <gtest/gtest.h>

#include "platform/rtl/PercentEncode.h"

namespace {

// Addresses are read once, as a URL reader names a file: an escape that an
// escape produced stays as it is, and a "%" that begins no escape is kept.
TEST(PercentDecode, ReadsEachEscapeOnce)
{
    const std::pair<const char*, std::string> cases[] = {
        {"a%20b.png", "a b.png"},
        {"%2e%2E/x", "../x"},
        {"%252e%252e", "%2e%2e"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"a%00b", std::string("a\0b", 3)},
        {"%C3%A9", "\xC3\xA9"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PercentDecode(text), expected) << text;
}

TEST(PercentDecode, UndoesTheSegmentEncoding)
{
    const std::string name = "a b/%2e\xC3\xA9<>\"#?.png";
    EXPECT_EQ(PercentEncodeSegment(name), "a%20b%2F%252e%C3%A9%3C%3E%22%23%3F.png");
    EXPECT_EQ(PercentDecode(PercentEncodeSegment(name)), name);
}

} // namespace
