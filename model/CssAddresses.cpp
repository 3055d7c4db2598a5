#include "model/CssAddresses.h"

#include <optional>
#include <string_view>
#include <vector>

#include "model/CssTokenizer.h"
#include "platform/rtl/PercentEncode.h"

namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// Functions whose bare strings are addresses, with or without a maker's
// prefix ("-webkit-image-set").
bool TakesStringAddresses(const std::string& function)
{
    std::string_view name(function);
    if (name.size() > 2 && name[0] == '-')
        if (const size_t dash = name.find('-', 1); dash != std::string_view::npos)
            name.remove_prefix(dash + 1);
    return name == "image" || name == "image-set" || name == "cross-fade";
}

// A string token that reads back as exactly `value`.
std::string Quoted(std::string_view value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F || c == '<') {
            out += '\\';
            if (u >= 0x10)
                out += hex[u >> 4];
            out += hex[u & 15];
            out += ' ';
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

struct Judged {
    // What the page is given in place of the address; empty when it goes.
    std::string canonical;
    // The length of a data: address, which the bounds look at.
    size_t dataLength = 0;
};

// An address as a URL reader takes it, judged: its canonical form when it
// names a file inside the folder (or, unless it is imported, is a data:
// picture), else nothing.
Judged Judge(std::string address, int levelsUp, bool imported)
{
    Judged judged;
    // A URL reader drops C0 controls and spaces at both ends, and tab, LF
    // and CR wherever they stand.
    size_t first = 0;
    while (first < address.size() && static_cast<unsigned char>(address[first]) <= 0x20)
        ++first;
    size_t last = address.size();
    while (last > first && static_cast<unsigned char>(address[last - 1]) <= 0x20)
        --last;
    std::string url;
    for (size_t i = first; i < last; ++i)
        if (address[i] != '\t' && address[i] != '\n' && address[i] != '\r')
            url += address[i];
    if (url.empty())
        return judged;
    if (url.front() == '#') {
        // The page itself: an SVG filter or mask of its own.
        if (!imported)
            judged.canonical = "url(\"#" + PercentEncodeSegment(PercentDecode(url.substr(1))) + "\")";
        return judged;
    }
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (isAlpha(url.front())) {
        size_t k = 1;
        while (k < url.size()
               && (isAlpha(url[k]) || (url[k] >= '0' && url[k] <= '9') || url[k] == '+' || url[k] == '-'
                   || url[k] == '.'))
            ++k;
        if (k < url.size() && url[k] == ':') {
            if (Lower(std::string_view(url).substr(0, k)) != "data")
                return judged;
            judged.dataLength = url.size();
            std::string_view type = std::string_view(url).substr(k + 1);
            while (!type.empty() && type.front() == ' ')
                type.remove_prefix(1);
            if (!imported && url.size() <= kMaxDataAddressBytes && Lower(type.substr(0, 6)) == "image/")
                judged.canonical = "url(" + Quoted(url) + ")";
            return judged;
        }
    }
    std::string fragment;
    if (const size_t hash = url.find('#'); hash != std::string::npos) {
        fragment = url.substr(hash + 1);
        url.erase(hash);
    }
    // A query names no other file.
    if (const size_t query = url.find('?'); query != std::string::npos)
        url.erase(query);
    // The reader takes "\" for "/" and "%2e" for "."; the file is then
    // named with every escape read once. An escaped "/" or "\" counts as a
    // separator too: it is never taken for part of a name.
    for (char& c : url)
        if (c == '\\')
            c = '/';
    if (url.front() == '/')
        return judged;
    std::string path = PercentDecode(url);
    int ups = 0;
    std::vector<std::string> segments;
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find_first_of("/\\", from);
        if (to == std::string::npos)
            to = path.size();
        const std::string segment = path.substr(from, to - from);
        if (segment.find('\0') != std::string::npos)
            return judged;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            else if (++ups > levelsUp)
                return judged;
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        from = to + 1;
    }
    if (segments.empty())
        return judged;
    if (imported && !IsStyleSheetName(segments.back()))
        return judged;
    std::string canonical;
    for (int i = 0; i < ups; ++i)
        canonical += "../";
    for (size_t i = 0; i < segments.size(); ++i)
        canonical += (i ? "/" : "") + PercentEncodeSegment(segments[i]);
    if (!fragment.empty())
        canonical += "#" + PercentEncodeSegment(PercentDecode(fragment));
    judged.canonical = "url(\"" + canonical + "\")";
    return judged;
}

bool Opens(CssTokenType type)
{
    return type == CssTokenType::Function || type == CssTokenType::OpenParen || type == CssTokenType::OpenSquare
           || type == CssTokenType::OpenCurly;
}

char CloserOf(CssTokenType type)
{
    return type == CssTokenType::OpenSquare ? ']' : type == CssTokenType::OpenCurly ? '}' : ')';
}

std::optional<char> Closer(CssTokenType type)
{
    switch (type) {
    case CssTokenType::CloseParen:
        return ')';
    case CssTokenType::CloseSquare:
        return ']';
    case CssTokenType::CloseCurly:
        return '}';
    default:
        return std::nullopt;
    }
}

class SheetRewriter {
public:
    SheetRewriter(std::string_view css, int levelsUp, CssExtent& extent)
        : tokens_(css), levelsUp_(levelsUp), extent_(extent)
    {
        for (const CssBlock& block : extent_.open)
            Open(block);
    }

    std::string Run()
    {
        out_.reserve(tokens_.Text().size());
        for (CssToken token = Take(); token.type != CssTokenType::End; token = Take())
            Write(token);
        extent_.open = std::move(open_);
        return std::move(out_);
    }

private:
    void Open(const CssBlock& block)
    {
        open_.push_back(block);
        addressBlocks_ += block.addresses;
    }

    void Close(char closer)
    {
        if (open_.empty() || open_.back().closer != closer)
            return;
        addressBlocks_ -= open_.back().addresses;
        open_.pop_back();
    }

    CssToken Take()
    {
        if (pushedBack_) {
            pushedBack_ = false;
            return std::move(held_);
        }
        CssToken token = tokens_.Next();
        // Every block is counted once, as it is read.
        if (Opens(token.type))
            Deeper();
        return token;
    }

    void PushBack(CssToken token)
    {
        held_ = std::move(token);
        pushedBack_ = true;
    }

    void Deeper()
    {
        const int depth = static_cast<int>(open_.size()) + nested_ + 1;
        if (depth > extent_.deepest)
            extent_.deepest = depth;
    }

    std::string_view Raw(const CssToken& token) const
    {
        return tokens_.Text().substr(token.begin, token.end - token.begin);
    }

    void Copy(const CssToken& token)
    {
        if (token.endsInEscape) {
            // The "\" that the text ends in stands for U+FFFD; written out,
            // it would take whatever follows the piece for its escape.
            std::string_view raw = Raw(token);
            out_.append(raw.substr(0, raw.size() - 1));
            out_ += "\\FFFD ";
            return;
        }
        out_.append(Raw(token));
    }

    std::string Address(const std::string& value, bool imported)
    {
        const Judged judged = Judge(value, levelsUp_, imported);
        if (judged.dataLength > extent_.largestData)
            extent_.largestData = judged.dataLength;
        return judged.canonical;
    }

    // The arguments of a function, up to its ")": the one string they hold,
    // or nothing when they hold anything else.
    std::optional<std::string> SoleString()
    {
        std::optional<std::string> value;
        bool other = false;
        std::vector<char> inner{')'};
        nested_ = 1;
        for (CssToken token = Take(); token.type != CssTokenType::End; token = Take()) {
            if (Opens(token.type)) {
                inner.push_back(CloserOf(token.type));
                nested_ = static_cast<int>(inner.size());
                other = true;
                continue;
            }
            if (const auto closer = Closer(token.type); closer && *closer == inner.back()) {
                inner.pop_back();
                nested_ = static_cast<int>(inner.size());
                if (inner.empty())
                    break;
                continue;
            }
            if (token.type == CssTokenType::Whitespace || token.type == CssTokenType::Comment)
                continue;
            if (token.type == CssTokenType::String && !value && inner.size() == 1)
                value = std::move(token.value);
            else
                other = true;
        }
        nested_ = 0;
        if (other)
            return std::nullopt;
        return value;
    }

    // Drops the rest of a statement: up to its ";" (gone with it), up to
    // the "}" of the block it stands in (kept), or with its own block. A
    // space stands in its place, so that what stood before and after it
    // cannot join into one token ("u" and "rl(" into "url(").
    void SkipStatement()
    {
        out_ += ' ';
        std::vector<char> inner;
        for (CssToken token = Take(); token.type != CssTokenType::End; token = Take()) {
            if (Opens(token.type)) {
                inner.push_back(CloserOf(token.type));
                nested_ = static_cast<int>(inner.size());
                continue;
            }
            const auto closer = Closer(token.type);
            if (inner.empty() && (token.type == CssTokenType::Semicolon || closer == '}')) {
                if (closer)
                    PushBack(std::move(token));
                break;
            }
            if (closer && !inner.empty() && *closer == inner.back()) {
                inner.pop_back();
                nested_ = static_cast<int>(inner.size());
                if (inner.empty() && *closer == '}')
                    break;
            }
        }
        nested_ = 0;
    }

    void Import(const CssToken& keyword)
    {
        CssToken token = Take();
        while (token.type == CssTokenType::Whitespace || token.type == CssTokenType::Comment)
            token = Take();
        std::string kept;
        if (token.type == CssTokenType::String && token.closed) {
            kept = Address(token.value, true);
        } else if (token.type == CssTokenType::Url) {
            kept = Address(token.value, true);
        } else if (token.type == CssTokenType::Function) {
            const std::string name = Lower(token.value);
            if (name == "url" || name == "src")
                if (const auto value = SoleString())
                    kept = Address(*value, true);
        } else {
            PushBack(std::move(token));
        }
        if (kept.empty()) {
            SkipStatement();
            return;
        }
        Copy(keyword);
        out_ += " " + kept;
    }

    void Write(CssToken& token)
    {
        switch (token.type) {
        case CssTokenType::Comment:
            Copy(token);
            if (!token.closed)
                out_ += "*/";
            return;
        case CssTokenType::String:
            if (addressBlocks_ > 0) {
                const std::string kept = token.closed ? Address(token.value, false) : std::string();
                // An image-set() string is an address, but not one in url().
                out_ += kept.empty() ? "none" : kept.substr(4, kept.size() - 5);
            } else if (token.closed && !token.endsInEscape) {
                Copy(token);
            } else {
                out_ += Quoted(token.value);
            }
            return;
        case CssTokenType::Url:
        case CssTokenType::BadUrl: {
            const std::string kept = token.type == CssTokenType::Url ? Address(token.value, false) : std::string();
            out_ += kept.empty() ? "none" : kept;
            return;
        }
        case CssTokenType::Function: {
            const std::string name = Lower(token.value);
            if (name == "url" || name == "src") {
                const auto value = SoleString();
                const std::string kept = value ? Address(*value, false) : std::string();
                out_ += kept.empty() ? "none" : kept;
                return;
            }
            Copy(token);
            Open({')', TakesStringAddresses(name)});
            return;
        }
        case CssTokenType::AtKeyword: {
            const std::string name = Lower(token.value);
            if (name == "import") {
                Import(token);
                return;
            }
            if (name == "charset") {
                // A sheet file's own @charset could have it read in an
                // encoding other than the one it was judged in.
                SkipStatement();
                return;
            }
            Copy(token);
            return;
        }
        case CssTokenType::OpenParen:
        case CssTokenType::OpenSquare:
        case CssTokenType::OpenCurly:
            Copy(token);
            Open({CloserOf(token.type), false});
            return;
        case CssTokenType::CloseParen:
        case CssTokenType::CloseSquare:
        case CssTokenType::CloseCurly:
            Copy(token);
            Close(*Closer(token.type));
            return;
        default:
            Copy(token);
            return;
        }
    }

    CssTokenizer tokens_;
    const int levelsUp_;
    CssExtent& extent_;
    std::vector<CssBlock> open_;
    // How many of the open blocks are functions whose strings are addresses.
    int addressBlocks_ = 0;
    // Blocks open inside a function or statement being read as a whole.
    int nested_ = 0;
    std::string out_;
    CssToken held_;
    bool pushedBack_ = false;
};

} // namespace

std::string KeepAddressesInside(const std::string& css, int levelsUp, CssExtent* extent)
{
    CssExtent own;
    const std::string text = PreprocessCss(css);
    return SheetRewriter(text, levelsUp, extent ? *extent : own).Run();
}

bool IsStyleSheetName(const std::string& name)
{
    return name.size() > 4 && Lower(std::string_view(name).substr(name.size() - 4)) == ".css";
}
