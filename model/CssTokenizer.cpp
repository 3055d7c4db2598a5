/*
 * Turns preprocessed style sheet text into tokens, one per call to Next(). Next() looks at the
 * byte at pos_ and hands off to a consumer for comments, strings, numbers, names or url tokens.
 * Each consumer moves pos_ past what it read and fills the token's type, value and flags. Escapes
 * are decoded into value as UTF-8, so a name written with escapes reads the same as the plain one.
 * Each token covers at least one byte until the end of the text, where a zero-width End token
 * comes back.
 */
#include "model/CssTokenizer.h"

#include <optional>

#include "platform/rtl/PercentEncode.h"

namespace {

// Only space, tab and LF count here, because PreprocessCss has already turned CR and FF into LF.
bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return HexDigit(c) >= 0; }

// Bytes of UTF-8 sequences stand for code points past ASCII, which are
// name characters whatever they are.
bool IsNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Digits and "-" may continue a name but not start one (see IsNameChar).
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }

// Control bytes other than tab and LF (CR and FF are gone by now). Inside an unquoted url, any of
// them makes the token a bad url.
bool IsNonPrintable(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

// The nine characters that always form a token of their own; every other byte needs a look at what
// follows.
std::optional<CssTokenType> SingleCharacterToken(char c)
{
    switch (c) {
    case '(': return CssTokenType::OpenParen;
    case ')': return CssTokenType::CloseParen;
    case '[': return CssTokenType::OpenSquare;
    case ']': return CssTokenType::CloseSquare;
    case '{': return CssTokenType::OpenCurly;
    case '}': return CssTokenType::CloseCurly;
    case ',': return CssTokenType::Comma;
    case ':': return CssTokenType::Colon;
    case ';': return CssTokenType::Semicolon;
    default: return std::nullopt;
    }
}

// Zero, a surrogate (D800 to DFFF) or a value past 10FFFF is written as U+FFFD. For example, 0xE9
// is below 0x800, so it becomes two bytes: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
void AppendUtf8(std::string& out, unsigned value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

} // namespace

// A CR LF pair becomes one LF, so "a\r\nb" becomes "a\nb" while "a\r\rb" becomes "a\n\nb". The
// output can be longer than the input, since each NUL grows to three bytes.
std::string PreprocessCss(std::string_view css)
{
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < css.size() && css[i + 1] == '\n')
                ++i;
        } else if (c == '\f') {
            out += '\n';
        } else if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return out;
}

// A "\" followed by anything but a newline starts an escape. A "\" as the very last byte also
// counts, and is read later as U+FFFD with endsInEscape set.
bool CssTokenizer::ValidEscape(size_t i) const
{
    return At(i) == '\\' && (AtEnd(i + 1) || css_[i + 1] != '\n');
}

// True for "-a", "--x", "-\41", a name-start byte, or an escape. A digit after "-" is left to
// StartsNumber, and a lone "-" is not an identifier. Past the end, At gives '\0', which is not a
// name start.
bool CssTokenizer::StartsIdent(size_t i) const
{
    if (AtEnd(i))
        return false;
    const char c = css_[i];
    if (c == '-')
        return IsNameStart(At(i + 1)) || (!AtEnd(i + 1) && css_[i + 1] == '-') || (!AtEnd(i + 1) && ValidEscape(i + 1));
    if (IsNameStart(c))
        return true;
    return ValidEscape(i);
}

// "+5", "-.5", ".5" and "5" start a number; "+.", "-x" and a lone "." do not.
bool CssTokenizer::StartsNumber(size_t i) const
{
    if (AtEnd(i))
        return false;
    const char c = css_[i];
    if (c == '+' || c == '-')
        return IsDigit(At(i + 1)) || (At(i + 1) == '.' && IsDigit(At(i + 2)));
    if (c == '.')
        return IsDigit(At(i + 1));
    return IsDigit(c);
}

// From just after a "\" that begins an escape.
void CssTokenizer::ConsumeEscape(std::string& out, CssToken& token)
{
    if (AtEnd(pos_)) {
        token.endsInEscape = true;
        AppendUtf8(out, 0xFFFD);
        return;
    }
    // Up to six hex digits form one code point, and one whitespace after them is eaten. So the
    // string "\41 B" reads as "AB", and "\41  B" reads as "A B".
    if (IsHex(css_[pos_])) {
        unsigned value = 0;
        for (int n = 0; n < 6 && !AtEnd(pos_) && IsHex(css_[pos_]); ++n)
            value = value * 16 + static_cast<unsigned>(HexDigit(css_[pos_++]));
        if (!AtEnd(pos_) && IsWhitespace(css_[pos_]))
            ++pos_;
        AppendUtf8(out, value);
        return;
    }
    // Any other byte is taken as written, so "\(" gives "(". A UTF-8 lead byte is taken alone, and
    // its continuation bytes follow as ordinary bytes.
    out += css_[pos_++];
}

// Reads name bytes and escapes up to the first byte that is neither, leaving pos_ on that byte. It
// reads nothing if pos_ already stands on such a byte.
void CssTokenizer::ConsumeName(std::string& out, CssToken& token)
{
    while (!AtEnd(pos_)) {
        if (IsNameChar(css_[pos_])) {
            out += css_[pos_++];
        } else if (ValidEscape(pos_)) {
            ++pos_;
            ConsumeEscape(out, token);
        } else {
            return;
        }
    }
}

// From the opening quote.
void CssTokenizer::ConsumeString(CssToken& token)
{
    // Only the same quote ends the string, so an apostrophe inside a double-quoted string is
    // content.
    const char quote = css_[pos_++];
    token.type = CssTokenType::String;
    while (true) {
        if (AtEnd(pos_)) {
            token.closed = false;
            return;
        }
        const char c = css_[pos_];
        if (c == quote) {
            ++pos_;
            return;
        }
        if (c == '\n') {
            // The newline is not part of the token: it is read again.
            token.type = CssTokenType::BadString;
            return;
        }
        ++pos_;
        if (c != '\\') {
            token.value += c;
        } else if (AtEnd(pos_)) {
            // A "\" at the very end stands for nothing.
            token.endsInEscape = true;
        } else if (css_[pos_] == '\n') {
            // A "\" before a newline continues the string onto the next line, and both bytes are
            // dropped.
            ++pos_;
        } else {
            ConsumeEscape(token.value, token);
        }
    }
}

// Moves past the sign, digits, fraction and exponent without keeping the numeric value. Only the
// type, and for a dimension the unit, go into the token.
void CssTokenizer::ConsumeNumeric(CssToken& token)
{
    if (At(pos_) == '+' || At(pos_) == '-')
        ++pos_;
    while (IsDigit(At(pos_)))
        ++pos_;
    // A "." belongs to the number only when a digit follows it: "1.5" is one token, while "1."
    // ends the number before the ".".
    if (At(pos_) == '.' && IsDigit(At(pos_ + 1))) {
        pos_ += 2;
        while (IsDigit(At(pos_)))
            ++pos_;
    }
    // An exponent needs a digit, or a sign and a digit, after the "e". So "1e3" is a number, while
    // in "1em" the "e" starts the unit "em".
    if ((At(pos_) == 'e' || At(pos_) == 'E')
        && (IsDigit(At(pos_ + 1)) || ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && IsDigit(At(pos_ + 2))))) {
        pos_ += 2;
        while (IsDigit(At(pos_)))
            ++pos_;
    }
    if (StartsIdent(pos_)) {
        token.type = CssTokenType::Dimension;
        ConsumeName(token.value, token);
    } else if (At(pos_) == '%') {
        ++pos_;
        token.type = CssTokenType::Percentage;
    } else {
        token.type = CssTokenType::Number;
    }
}

void CssTokenizer::ConsumeIdentLike(CssToken& token)
{
    ConsumeName(token.value, token);
    if (At(pos_) != '(') {
        token.type = CssTokenType::Ident;
        return;
    }
    ++pos_;
    const std::string& name = token.value;
    // url is matched without regard to case by setting bit 0x20 on each byte, so "URL(" and "Url("
    // are caught as well.
    const bool isUrl = name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
    if (!isUrl) {
        token.type = CssTokenType::Function;
        return;
    }
    // Stops with at most one blank left before the address. In "url(   'a')", pos_ ends on the
    // last space and the quote is seen after it.
    while (IsWhitespace(At(pos_)) && IsWhitespace(At(pos_ + 1)))
        ++pos_;
    const char next = At(pos_);
    const char after = IsWhitespace(next) ? At(pos_ + 1) : next;
    // A quoted address stays a function token named url, followed by an ordinary string token; the
    // blank before the quote becomes its own token.
    if ((!AtEnd(pos_) && (next == '"' || next == '\''))
        || (IsWhitespace(next) && !AtEnd(pos_ + 1) && (after == '"' || after == '\''))) {
        token.type = CssTokenType::Function;
        return;
    }
    // Clears the name that ConsumeName read, so value holds only the address.
    token.value.clear();
    ConsumeUrl(token);
}

// From just after "url(" whose address is not quoted.
void CssTokenizer::ConsumeUrl(CssToken& token)
{
    token.type = CssTokenType::Url;
    while (IsWhitespace(At(pos_)))
        ++pos_;
    while (true) {
        if (AtEnd(pos_)) {
            token.closed = false;
            return;
        }
        const char c = css_[pos_];
        if (c == ')') {
            ++pos_;
            return;
        }
        // Whitespace may only trail the address: "url(a.png )" is a url token, while "url(a b)"
        // becomes a bad url.
        if (IsWhitespace(c)) {
            while (IsWhitespace(At(pos_)))
                ++pos_;
            if (AtEnd(pos_)) {
                token.closed = false;
                return;
            }
            if (css_[pos_] == ')') {
                ++pos_;
                return;
            }
        } else if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) {
            ++pos_;
        } else if (c == '\\') {
            if (ValidEscape(pos_)) {
                ++pos_;
                ConsumeEscape(token.value, token);
                continue;
            }
            // A "\" before a newline is not an escape, and it too makes the url bad.
            ++pos_;
        } else {
            token.value += c;
            ++pos_;
            continue;
        }
        // Anything else makes a bad url: what remains of it, up to its
        // ")", goes with it.
        token.type = CssTokenType::BadUrl;
        while (!AtEnd(pos_) && css_[pos_] != ')') {
            // Escapes are skipped two bytes at a time, so "\)" does not end the bad url early.
            pos_ += ValidEscape(pos_) && !AtEnd(pos_ + 1) ? 2 : 1;
        }
        if (!AtEnd(pos_))
            ++pos_;
        return;
    }
}

// At the end of the text the token keeps the type End with begin == end, and every later call
// returns the same.
CssToken CssTokenizer::Next()
{
    CssToken token;
    token.begin = pos_;
    if (AtEnd(pos_)) {
        token.end = pos_;
        return token;
    }
    const char c = css_[pos_];
    auto single = [&](CssTokenType type) {
        ++pos_;
        token.type = type;
    };
    if (c == '/' && At(pos_ + 1) == '*') {
        token.type = CssTokenType::Comment;
        const size_t close = css_.find("*/", pos_ + 2);
        token.closed = close != std::string_view::npos;
        pos_ = token.closed ? close + 2 : css_.size();
    } else if (IsWhitespace(c)) {
        token.type = CssTokenType::Whitespace;
        while (IsWhitespace(At(pos_)))
            ++pos_;
    } else if (c == '"' || c == '\'') {
        ConsumeString(token);
    } else if (c == '#') {
        // "#fff" and "#1a" are hashes valued "fff" and "1a"; "# " is a one-byte delim.
        if (IsNameChar(At(pos_ + 1)) || ValidEscape(pos_ + 1)) {
            ++pos_;
            token.type = CssTokenType::Hash;
            ConsumeName(token.value, token);
        } else {
            single(CssTokenType::Delim);
        }
    } else if (const auto type = SingleCharacterToken(c)) {
        single(*type);
    } else if (c == '+' || c == '.') {
        if (StartsNumber(pos_))
            ConsumeNumeric(token);
        else
            single(CssTokenType::Delim);
    } else if (c == '-') {
        // "-" is tried as a number ("-5"), then as "-->", then as an identifier ("-webkit-x",
        // "--v"), and otherwise is a delim.
        if (StartsNumber(pos_)) {
            ConsumeNumeric(token);
        } else if (At(pos_ + 1) == '-' && At(pos_ + 2) == '>') {
            pos_ += 3;
            token.type = CssTokenType::Cdc;
        } else if (StartsIdent(pos_)) {
            ConsumeIdentLike(token);
        } else {
            single(CssTokenType::Delim);
        }
    } else if (c == '<') {
        if (css_.substr(pos_ + 1, 3) == "!--") {
            pos_ += 4;
            token.type = CssTokenType::Cdo;
        } else {
            single(CssTokenType::Delim);
        }
    } else if (c == '@') {
        // "@media" gives an at-keyword valued "media", while "@1" gives a delim.
        if (StartsIdent(pos_ + 1)) {
            ++pos_;
            token.type = CssTokenType::AtKeyword;
            ConsumeName(token.value, token);
        } else {
            single(CssTokenType::Delim);
        }
    } else if (c == '\\') {
        if (ValidEscape(pos_))
            ConsumeIdentLike(token);
        else
            single(CssTokenType::Delim);
    } else if (IsDigit(c)) {
        ConsumeNumeric(token);
    } else if (IsNameStart(c)) {
        ConsumeIdentLike(token);
    } else {
        // Any other byte, such as "*", "/", "!", ">" or "=", becomes a one-byte delim.
        single(CssTokenType::Delim);
    }
    token.end = pos_;
    return token;
}
