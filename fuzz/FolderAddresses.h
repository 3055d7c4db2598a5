#pragma once
// Reads the addresses a generated folder's pages and style sheets make a
// browser load, the way a browser reads them, and judges each the way a
// URL parser resolves it against the file that names it. Written apart
// from the program's own style-sheet code on purpose: the template fuzz
// target holds that code to what this reader finds, so the two must not
// share their mistakes.
//
// Reading errs towards finding too much (comments in pages are read as
// markup, every style sheet in the folder is read whether a page uses it
// or not), never towards missing an address.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace folder_addresses {

// --- Style sheets, as the CSS Syntax Level 3 tokenizer reads them ---

class CssReader {
public:
    explicit CssReader(std::string_view css) : text_(Preprocess(css)) {}

    // Every address: url tokens, url() and src() with a string, @import
    // with a string, and the strings of image-set(). What the browser
    // fills in later (custom properties, var(), env(), attr(), @property)
    // goes to late: an address it carries is never seen by the reading
    // above, so none may be left in a written sheet.
    std::vector<std::string> Addresses(std::vector<std::string>* late = nullptr)
    {
        std::vector<std::string> found;
        // The functions open around the current token, innermost last;
        // a plain "(", "[" or "{" opens an unnamed one.
        std::vector<std::string> open;
        bool importPending = false;
        std::string function;  // a url()/src() waiting for its string
        std::string custom;    // a "--name" that a ":" makes a property
        for (;;) {
            const Token token = Next();
            if (token.kind == Kind::End)
                break;
            if (token.kind == Kind::Space)
                continue;
            const std::string pending = function;
            function.clear();
            const bool importing = importPending;
            importPending = false;
            const std::string property = custom;
            custom.clear();
            switch (token.kind) {
            case Kind::Url:
                found.push_back(token.value);
                break;
            case Kind::String:
                if (!pending.empty() || importing ||
                    (!open.empty() && (open.back() == "image-set" || open.back() == "-webkit-image-set")))
                    found.push_back(token.value);
                break;
            case Kind::Function: {
                const std::string name = Lower(token.value);
                if (name == "url" || name == "src")
                    function = name;
                if (late && (name == "var" || name == "env" || name == "attr"))
                    late->push_back(name + "()");
                open.push_back(name);
                break;
            }
            case Kind::AtKeyword: {
                const std::string name = Lower(token.value);
                importPending = name == "import";
                if (late && name == "property")
                    late->push_back("@property");
                break;
            }
            case Kind::Ident:
                if (token.value.starts_with("--"))
                    custom = token.value;
                break;
            case Kind::Colon:
                if (late && !property.empty())
                    late->push_back("the custom property " + property);
                break;
            case Kind::Open:
                open.emplace_back();
                break;
            case Kind::Close:
                if (!open.empty())
                    open.pop_back();
                break;
            default:
                break;
            }
        }
        return found;
    }

private:
    enum class Kind { End, Space, String, Url, Function, AtKeyword, Ident, Colon, Open, Close, Other };
    struct Token {
        Kind kind;
        std::string value;
    };

    // The bytes as a browser has them before its tokenizer: decoded as
    // UTF-8 (each ill-formed sequence one U+FFFD, as the Encoding
    // standard's decoder gives it), then the CSS input stream's filtering:
    // CR LF, CR and FF are one LF, NUL and surrogates U+FFFD. Every code
    // point past ASCII reads alike below (a name's character, never part
    // of an address's judgement), so each is written as the one byte 0x80.
    static std::string Preprocess(std::string_view bytes)
    {
        std::vector<uint32_t> points;
        points.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            int length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                        : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
            if (length == 0) {
                points.push_back(0xFFFD);
                ++i;
                continue;
            }
            uint32_t cp = length == 1 ? b : b & (0x7F >> length);
            int taken = 1;
            for (; taken < length && i + taken < bytes.size(); ++taken) {
                const auto next = static_cast<unsigned char>(bytes[i + taken]);
                // The second byte's range keeps out overlong forms,
                // surrogates and code points past U+10FFFF.
                unsigned low = 0x80, high = 0xBF;
                if (taken == 1) {
                    if (b == 0xE0) low = 0xA0;
                    if (b == 0xED) high = 0x9F;
                    if (b == 0xF0) low = 0x90;
                    if (b == 0xF4) high = 0x8F;
                }
                if (next < low || next > high)
                    break;
                cp = (cp << 6) | (next & 0x3F);
            }
            if (taken < length) {
                points.push_back(0xFFFD);
                i += size_t(taken);
                continue;
            }
            points.push_back(cp);
            i += size_t(length);
        }
        std::string out;
        out.reserve(bytes.size());
        for (size_t i = 0; i < points.size(); ++i) {
            uint32_t cp = points[i];
            if (cp == '\r' && i + 1 < points.size() && points[i + 1] == '\n')
                continue;  // the LF that follows stands for both
            if (cp == '\r' || cp == '\f')
                cp = '\n';
            else if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
            out += cp < 0x80 ? char(cp) : '\x80';
        }
        return out;
    }

    static std::string Lower(std::string s)
    {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n'; }
    static bool IsHex(int c) { return std::isxdigit(c) != 0; }
    static bool IsNameStart(int c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
    static bool IsName(int c) { return IsNameStart(c) || std::isdigit(c) || c == '-'; }
    static bool IsNonPrintable(int c) { return (c >= 0 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

    // The code point at pos + k, -1 past the end.
    int At(size_t k = 0) const { return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : -1; }
    bool ValidEscape(size_t k = 0) const { return At(k) == '\\' && At(k + 1) != '\n' && At(k + 1) != -1; }
    bool StartsIdent(size_t k = 0) const
    {
        if (At(k) == '-')
            return IsNameStart(At(k + 1)) || At(k + 1) == '-' || ValidEscape(k + 1);
        return IsNameStart(At(k)) || ValidEscape(k);
    }
    bool StartsNumber() const
    {
        size_t k = 0;
        if (At() == '+' || At() == '-')
            k = 1;
        if (std::isdigit(At(k)))
            return true;
        return At(k) == '.' && std::isdigit(At(k + 1));
    }

    // What an escape stands for. Only ASCII can change how an address is
    // judged (a URL parser percent-encodes the rest), so every other code
    // point is kept as the replacement character.
    static void AppendCodePoint(std::string& out, uint32_t cp)
    {
        if (cp > 0 && cp < 0x80)
            out += char(cp);
        else
            out += "\xEF\xBF\xBD";
    }

    // After a backslash known to start a valid escape.
    void ConsumeEscape(std::string& out)
    {
        ++pos_;
        if (IsHex(At())) {
            uint32_t cp = 0;
            for (int n = 0; n < 6 && IsHex(At()); ++n, ++pos_)
                cp = cp * 16 + uint32_t(std::isdigit(At()) ? At() - '0' : std::tolower(At()) - 'a' + 10);
            if (IsSpace(At()))
                ++pos_;
            AppendCodePoint(out, cp);
        } else if (At() == -1) {
            AppendCodePoint(out, 0xFFFD);
        } else {
            out += text_[pos_++];
        }
    }

    std::string ConsumeName()
    {
        std::string name;
        for (;;) {
            if (IsName(At()))
                name += text_[pos_++];
            else if (ValidEscape())
                ConsumeEscape(name);
            else
                return name;
        }
    }

    Token ConsumeString(char quote)
    {
        ++pos_;
        std::string value;
        for (;;) {
            const int c = At();
            if (c == -1)
                return {Kind::String, value};
            if (c == quote) {
                ++pos_;
                return {Kind::String, value};
            }
            if (c == '\n')  // a bad string: the newline is read again
                return {Kind::Other, value};
            if (c == '\\') {
                if (At(1) == -1)
                    ++pos_;
                else if (At(1) == '\n')
                    pos_ += 2;
                else
                    ConsumeEscape(value);
                continue;
            }
            value += text_[pos_++];
        }
    }

    void ConsumeBadUrlRemnants()
    {
        for (;;) {
            if (At() == -1)
                return;
            if (At() == ')') {
                ++pos_;
                return;
            }
            if (ValidEscape()) {
                std::string ignored;
                ConsumeEscape(ignored);
            } else {
                ++pos_;
            }
        }
    }

    // After "url(" and the blanks that follow it.
    Token ConsumeUrl()
    {
        std::string value;
        for (;;) {
            const int c = At();
            if (c == -1)
                return {Kind::Url, value};
            if (c == ')') {
                ++pos_;
                return {Kind::Url, value};
            }
            if (IsSpace(c)) {
                while (IsSpace(At()))
                    ++pos_;
                if (At() == ')' || At() == -1) {
                    if (At() == ')')
                        ++pos_;
                    return {Kind::Url, value};
                }
                ConsumeBadUrlRemnants();
                return {Kind::Other, {}};
            }
            if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) {
                ConsumeBadUrlRemnants();
                return {Kind::Other, {}};
            }
            if (c == '\\') {
                if (!ValidEscape()) {
                    ConsumeBadUrlRemnants();
                    return {Kind::Other, {}};
                }
                ConsumeEscape(value);
                continue;
            }
            value += text_[pos_++];
        }
    }

    Token ConsumeIdentLike()
    {
        std::string name = ConsumeName();
        if (Lower(name) == "url" && At() == '(') {
            ++pos_;
            while (IsSpace(At()) && IsSpace(At(1)))
                ++pos_;
            const int c = IsSpace(At()) ? At(1) : At();
            if (c == '"' || c == '\'')
                return {Kind::Function, name};
            while (IsSpace(At()))
                ++pos_;
            return ConsumeUrl();
        }
        if (At() == '(') {
            ++pos_;
            return {Kind::Function, name};
        }
        return {Kind::Ident, name};
    }

    void ConsumeNumber()
    {
        if (At() == '+' || At() == '-')
            ++pos_;
        while (std::isdigit(At()))
            ++pos_;
        if (At() == '.' && std::isdigit(At(1))) {
            ++pos_;
            while (std::isdigit(At()))
                ++pos_;
        }
        if ((At() == 'e' || At() == 'E') &&
            (std::isdigit(At(1)) || ((At(1) == '+' || At(1) == '-') && std::isdigit(At(2))))) {
            pos_ += 2;
            while (std::isdigit(At()))
                ++pos_;
        }
        // A dimension's unit is a name, never a function.
        if (StartsIdent())
            ConsumeName();
        else if (At() == '%')
            ++pos_;
    }

    Token Next()
    {
        const int c = At();
        if (c == -1)
            return {Kind::End, {}};
        if (c == '/' && At(1) == '*') {
            const size_t end = text_.find("*/", pos_ + 2);
            pos_ = end == std::string::npos ? text_.size() : end + 2;
            return {Kind::Space, {}};
        }
        if (IsSpace(c)) {
            while (IsSpace(At()))
                ++pos_;
            return {Kind::Space, {}};
        }
        if (c == '"' || c == '\'')
            return ConsumeString(char(c));
        if (StartsNumber()) {
            ConsumeNumber();
            return {Kind::Other, {}};
        }
        if (c == '-' && text_.compare(pos_, 3, "-->") == 0) {
            pos_ += 3;
            return {Kind::Other, {}};
        }
        if (c == '<' && text_.compare(pos_, 4, "<!--") == 0) {
            pos_ += 4;
            return {Kind::Other, {}};
        }
        if (c == '@' && StartsIdent(1)) {
            ++pos_;
            return {Kind::AtKeyword, ConsumeName()};
        }
        if (c == '#' && (IsName(At(1)) || ValidEscape(1))) {
            ++pos_;
            ConsumeName();
            return {Kind::Other, {}};
        }
        if (StartsIdent())
            return ConsumeIdentLike();
        ++pos_;
        if (c == ':')
            return {Kind::Colon, {}};
        if (c == '(' || c == '[' || c == '{')
            return {Kind::Open, {}};
        if (c == ')' || c == ']' || c == '}')
            return {Kind::Close, {}};
        return {Kind::Other, {}};
    }

    std::string text_;
    size_t pos_ = 0;
};

inline std::vector<std::string> CssAddresses(std::string_view css, std::vector<std::string>* late = nullptr)
{
    return CssReader(css).Addresses(late);
}

// --- Pages ---

inline std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Character references in an attribute value: the numeric ones and the
// few named ones that can matter to an address.
inline std::string DecodeReferences(std::string_view v)
{
    std::string out;
    for (size_t i = 0; i < v.size();) {
        if (v[i] != '&') {
            out += v[i++];
            continue;
        }
        size_t j = i + 1;
        if (j < v.size() && v[j] == '#') {
            const bool hex = j + 1 < v.size() && (v[j + 1] == 'x' || v[j + 1] == 'X');
            j += hex ? 2 : 1;
            uint32_t cp = 0;
            const size_t digits = j;
            while (j < v.size() && (hex ? std::isxdigit(static_cast<unsigned char>(v[j])) : std::isdigit(static_cast<unsigned char>(v[j])))) {
                const int d = std::isdigit(static_cast<unsigned char>(v[j])) ? v[j] - '0' : std::tolower(v[j]) - 'a' + 10;
                cp = cp > 0x10FFFF ? cp : cp * (hex ? 16 : 10) + uint32_t(d);
                ++j;
            }
            if (j == digits) {
                out += v[i++];
                continue;
            }
            if (j < v.size() && v[j] == ';')
                ++j;
            // Code points past ASCII change no judgement of an address.
            if (cp > 0 && cp < 0x80)
                out += char(cp);
            else
                out += "\xEF\xBF\xBD";
            i = j;
            continue;
        }
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"colon", ':'},
            {"sol", '/'}, {"period", '.'}, {"bsol", '\\'}, {"Tab", '\t'}, {"NewLine", '\n'}, {"percnt", '%'}};
        bool matched = false;
        for (const auto& [name, c] : kNamed)
            if (v.substr(j, name.size()) == name) {
                out += c;
                i = j + name.size() + (j + name.size() < v.size() && v[j + name.size()] == ';');
                matched = true;
                break;
            }
        if (!matched)
            out += v[i++];
    }
    return out;
}

// Every address of a page: its link and source attributes, and what the
// style elements and style attributes name, with what their CSS leaves for
// the browser to fill in going to late. Script bodies are skipped.
inline std::vector<std::string> HtmlAddresses(std::string_view page, std::vector<std::string>* late = nullptr)
{
    static constexpr std::string_view kAddressAttributes[] = {"href", "src", "background", "poster", "data",
                                                              "action", "formaction", "srcset", "xlink:href"};
    std::vector<std::string> found;
    const std::string lower = LowerAscii(page);
    size_t i = 0;
    while ((i = page.find('<', i)) != std::string_view::npos) {
        ++i;
        if (i >= page.size() || !std::isalpha(static_cast<unsigned char>(page[i])))
            continue;
        size_t j = i;
        while (j < page.size() && !std::isspace(static_cast<unsigned char>(page[j])) && page[j] != '>' && page[j] != '/')
            ++j;
        const std::string tag = lower.substr(i, j - i);
        // Attributes up to the tag's end.
        while (j < page.size() && page[j] != '>') {
            if (std::isspace(static_cast<unsigned char>(page[j])) || page[j] == '/') {
                ++j;
                continue;
            }
            size_t k = j;
            while (k < page.size() && !std::isspace(static_cast<unsigned char>(page[k])) && page[k] != '=' &&
                   page[k] != '>' && !(page[k] == '/' && k > j))
                ++k;
            const std::string name = lower.substr(j, k - j);
            j = k == j ? k + 1 : k;
            while (j < page.size() && std::isspace(static_cast<unsigned char>(page[j])))
                ++j;
            if (j >= page.size() || page[j] != '=')
                continue;
            ++j;
            while (j < page.size() && std::isspace(static_cast<unsigned char>(page[j])))
                ++j;
            std::string_view raw;
            if (j < page.size() && (page[j] == '"' || page[j] == '\'')) {
                const size_t end = page.find(page[j], j + 1);
                const size_t stop = end == std::string_view::npos ? page.size() : end;
                raw = page.substr(j + 1, stop - j - 1);
                j = stop + 1;
            } else {
                size_t end = j;
                while (end < page.size() && !std::isspace(static_cast<unsigned char>(page[end])) && page[end] != '>')
                    ++end;
                raw = page.substr(j, end - j);
                j = end;
            }
            const std::string value = DecodeReferences(raw);
            if (name == "style") {
                for (std::string& address : CssAddresses(value, late))
                    found.push_back(std::move(address));
            } else if (name == "srcset") {
                size_t at = 0;
                while (at < value.size()) {
                    while (at < value.size() && (std::isspace(static_cast<unsigned char>(value[at])) || value[at] == ','))
                        ++at;
                    size_t end = at;
                    while (end < value.size() && !std::isspace(static_cast<unsigned char>(value[end])))
                        ++end;
                    if (end > at)
                        found.push_back(value.substr(at, end - at));
                    at = value.find(',', end);
                    if (at == std::string::npos)
                        break;
                }
            } else {
                for (std::string_view attribute : kAddressAttributes)
                    if (name == attribute)
                        found.push_back(value);
            }
        }
        i = j;
        // Raw text: a style element's sheet, a script's code.
        if (tag == "style" || tag == "script") {
            const size_t body = i < page.size() ? i + 1 : i;
            size_t end = lower.find("</" + tag, body);
            while (end != std::string::npos && end + 2 + tag.size() < lower.size() &&
                   !std::isspace(static_cast<unsigned char>(lower[end + 2 + tag.size()])) &&
                   lower[end + 2 + tag.size()] != '>' && lower[end + 2 + tag.size()] != '/')
                end = lower.find("</" + tag, end + 1);
            const size_t stop = end == std::string::npos ? page.size() : end;
            if (tag == "style")
                for (std::string& address : CssAddresses(page.substr(body, stop - body), late))
                    found.push_back(std::move(address));
            i = stop;
        }
    }
    return found;
}

// --- Judging ---

// Whether address, named by a file `depth` folders below the folder's top,
// resolves to a file inside the folder or names no file at all (data:).
// Read as a URL parser reads it: C0 controls and spaces at its ends go,
// tab, LF and CR anywhere go, a backslash is a slash (file: is a special
// scheme), the path ends at "?" or "#", and percent escapes are decoded
// once before the path's segments are counted, as the file is opened.
inline bool StaysInside(std::string_view address, int depth)
{
    size_t b = 0, e = address.size();
    while (b < e && static_cast<unsigned char>(address[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(address[e - 1]) <= 0x20)
        --e;
    std::string url;
    for (size_t i = b; i < e; ++i)
        if (address[i] != '\t' && address[i] != '\n' && address[i] != '\r')
            url += address[i] == '\\' ? '/' : address[i];
    if (url.empty())
        return true;
    // A scheme: letters first, then letters, digits, "+", "-", ".", then ":".
    if (std::isalpha(static_cast<unsigned char>(url[0]))) {
        size_t k = 1;
        while (k < url.size() && (std::isalnum(static_cast<unsigned char>(url[k])) || url[k] == '+' ||
                                  url[k] == '-' || url[k] == '.'))
            ++k;
        if (k < url.size() && url[k] == ':')
            return LowerAscii(url.substr(0, k)) == "data";
    }
    if (url[0] == '/')
        return false;
    url = url.substr(0, url.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            path += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    if (!path.empty() && path[0] == '/')
        return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view segment = std::string_view(path).substr(at, end - at);
        if (segment == "..") {
            if (--depth < 0)
                return false;
        } else if (!segment.empty() && segment != "." && end < path.size()) {
            ++depth;
        }
        at = end + 1;
    }
    return true;
}

// The first address in the folder's pages and style sheets that leads out
// of it, or the first thing the browser fills in later (which can carry
// one), as "file: address"; empty when there is none. Pages are read at
// the top and in Data, sheets wherever they lie.
inline std::string FirstAddressLeaving(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string extension = LowerAscii(it->path().extension().string());
        const bool page = extension == ".html" || extension == ".htm";
        if (!page && extension != ".css")
            continue;
        const int depth = it.depth();
        if (page && depth > 1)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> late;
        for (const std::string& address : page ? HtmlAddresses(text, &late) : CssAddresses(text, &late))
            if (!StaysInside(address, depth))
                return fs::relative(it->path(), folder, error).string() + ": " + address;
        if (!late.empty())
            return fs::relative(it->path(), folder, error).string() + ": " + late.front() +
                   ", which the browser fills in after every check";
    }
    return {};
}

} // namespace folder_addresses
