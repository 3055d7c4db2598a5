#include "model/CssAddresses.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "model/CssAllowList.h"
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

CssTokenType CloserOf(CssTokenType type)
{
    return type == CssTokenType::OpenSquare  ? CssTokenType::CloseSquare
           : type == CssTokenType::OpenCurly ? CssTokenType::CloseCurly
                                             : CssTokenType::CloseParen;
}

bool Closes(CssTokenType type)
{
    return type == CssTokenType::CloseParen || type == CssTokenType::CloseSquare || type == CssTokenType::CloseCurly;
}

// A name of the author's own ("--x"): a custom property, or a custom media
// query or element that no browser matches. A selector or condition
// holding one selects nothing, and where it is followed by ":" it reads
// like a custom property's declaration.
bool IsDashed(const CssToken& token) { return token.value.starts_with("--"); }

bool IsBlank(CssTokenType type) { return type == CssTokenType::Whitespace || type == CssTokenType::Comment; }

// Raw token text with every "<" written as the escape "\3C ", which CSS
// reads as the same character inside a string, name or comment, so that
// no "</style" ends the page's style element.
std::string WithoutTagOpeners(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '<') {
            out += "\\3C ";
        } else if (raw[i] == '\\' && i + 1 < raw.size()) {
            // An escaped "<" is the same escape written in hex; any other
            // escaped character stays as it is.
            if (raw[i + 1] == '<')
                out += "\\3C ";
            else
                out.append(raw.substr(i, 2));
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Selector functions; the rest of a selector is names, combinators and
// attribute tests.
bool IsSelectorFunction(const std::string& name)
{
    static constexpr std::string_view kNames[] = {"not", "is", "where", "has", "nth-child", "nth-last-child",
                                                  "nth-of-type", "nth-last-of-type", "lang", "dir"};
    for (std::string_view known : kNames)
        if (name == known)
            return true;
    return false;
}

// At-rules a template uses nest no deeper than this.
constexpr int kMaxRuleDepth = 32;

class SheetJudge {
public:
    SheetJudge(std::string_view css, int levelsUp, CssExtent& extent) : text_(css), levelsUp_(levelsUp), extent_(extent)
    {
        CssTokenizer tokenizer(css);
        // Every block is matched with its closer as a browser reads it: only
        // the closer of the innermost block closes anything.
        std::vector<size_t> open;
        for (CssToken token = tokenizer.Next(); token.type != CssTokenType::End; token = tokenizer.Next()) {
            const size_t at = tokens_.size();
            match_.push_back(kUnclosed);
            if (Opens(token.type)) {
                open.push_back(at);
                if (static_cast<int>(open.size()) > extent_.deepest)
                    extent_.deepest = static_cast<int>(open.size());
            } else if (!open.empty() && token.type == CloserOf(tokens_[open.back()].type)) {
                match_[open.back()] = at;
                match_[at] = open.back();
                open.pop_back();
            }
            tokens_.push_back(std::move(token));
        }
    }

    std::string Run()
    {
        out_.reserve(text_.size());
        Rules(0, tokens_.size(), 0);
        return std::move(out_);
    }

    std::string RunDeclarations()
    {
        out_.reserve(text_.size());
        Declarations(0, tokens_.size(), CssPropertyKinds);
        return std::move(out_);
    }

private:
    static constexpr size_t kUnclosed = static_cast<size_t>(-1);

    // Past the component value at i: a whole block or function, or one token.
    size_t Skip(size_t i) const
    {
        if (!Opens(tokens_[i].type))
            return i + 1;
        return match_[i] == kUnclosed ? tokens_.size() : match_[i] + 1;
    }

    // The closer of the block opened at i, or end when it is not closed
    // before it.
    size_t CloserIndex(size_t i, size_t end) const { return match_[i] == kUnclosed ? end : std::min(match_[i], end); }

    std::string_view Raw(const CssToken& token) const { return text_.substr(token.begin, token.end - token.begin); }

    // A token as it is written back.
    std::string Written(const CssToken& token) const
    {
        switch (token.type) {
        case CssTokenType::Delim:
            // Only a media query keeps a "<", and Emit keeps it from a "/".
            return std::string(Raw(token));
        case CssTokenType::Comment:
            return WithoutTagOpeners(Raw(token)) + (token.closed ? "" : "*/");
        case CssTokenType::String:
            if (!token.closed || token.endsInEscape)
                return Quoted(token.value);
            return WithoutTagOpeners(Raw(token));
        default:
            break;
        }
        if (token.endsInEscape) {
            // The "\" that the text ends in stands for U+FFFD; written out,
            // it would take whatever follows the piece for its escape.
            const std::string_view raw = Raw(token);
            return WithoutTagOpeners(raw.substr(0, raw.size() - 1)) + "\\FFFD ";
        }
        return WithoutTagOpeners(Raw(token));
    }

    void Emit(std::string_view text)
    {
        // A "<" of a media query written just before a "/" would make "</".
        if (!out_.empty() && out_.back() == '<' && !text.empty() && text.front() == '/')
            out_ += ' ';
        out_ += text;
    }

    // What is left out leaves a space, so that what stood before and after
    // it cannot join into one token ("u" and "rl(" into "url(").
    void Drop() { Emit(" "); }

    std::string Address(const std::string& value, bool imported)
    {
        const Judged judged = Judge(value, levelsUp_, imported);
        if (judged.dataLength > pendingData_)
            pendingData_ = judged.dataLength;
        return judged.canonical;
    }

    void KeepPendingData()
    {
        if (pendingData_ > extent_.largestData)
            extent_.largestData = pendingData_;
        pendingData_ = 0;
    }

    // The arguments of the function at i: the one string they hold, or
    // nothing when they hold anything else.
    std::optional<std::string> SoleString(size_t i, size_t end) const
    {
        std::optional<std::string> value;
        for (size_t k = i + 1; k < CloserIndex(i, end); ++k) {
            const CssToken& token = tokens_[k];
            if (IsBlank(token.type))
                continue;
            if (token.type != CssTokenType::String || !token.closed || value)
                return std::nullopt;
            value = token.value;
        }
        return value;
    }

    // Statements and rules from i up to end (the closer of the block they
    // stand in, or the end of the text).
    void Rules(size_t i, size_t end, int depth)
    {
        while (i < end) {
            const CssToken& token = tokens_[i];
            if (IsBlank(token.type)) {
                Emit(Written(token));
                ++i;
            } else if (depth == 0 && (token.type == CssTokenType::Cdo || token.type == CssTokenType::Cdc)) {
                Drop();
                ++i;
            } else if (token.type == CssTokenType::AtKeyword) {
                i = AtRule(i, end, depth);
            } else {
                i = StyleRule(i, end);
            }
        }
    }

    // Whether every token from i to end is one that `takes` takes, with
    // every block among them closed among them.
    template <typename Takes>
    bool AllTaken(size_t i, size_t end, Takes takes) const
    {
        for (size_t k = i; k < end; ++k) {
            const CssTokenType type = tokens_[k].type;
            if (Opens(type) && match_[k] >= end)
                return false;
            if (Closes(type) && (match_[k] == kUnclosed || match_[k] < i))
                return false;
            if (!takes(tokens_[k]))
                return false;
        }
        return true;
    }

    // Whether the tokens from i to end are a selector: names, combinators,
    // attribute tests and the functions of selectors.
    bool IsSelector(size_t i, size_t end) const
    {
        bool any = false;
        const bool taken = AllTaken(i, end, [&](const CssToken& token) {
            any = any || !IsBlank(token.type);
            switch (token.type) {
            case CssTokenType::Ident:
                return !IsDashed(token);
            case CssTokenType::Whitespace:
            case CssTokenType::Comment:
            case CssTokenType::Hash:
            case CssTokenType::Colon:
            case CssTokenType::Comma:
            case CssTokenType::Number:
            case CssTokenType::Percentage:
            case CssTokenType::Dimension:
            case CssTokenType::OpenSquare:
            case CssTokenType::CloseSquare:
            case CssTokenType::OpenParen:
            case CssTokenType::CloseParen:
                return true;
            case CssTokenType::String:
                return token.closed;
            case CssTokenType::Function:
                return IsSelectorFunction(Lower(token.value));
            case CssTokenType::Delim:
                return std::string_view(".*>+~|&=^$-").find(text_[token.begin]) != std::string_view::npos;
            default:
                return false;
            }
        });
        return taken && any;
    }

    // Writes the block opened at i, its contents written by `contents`.
    template <typename Contents>
    void Block(size_t i, size_t end, Contents contents)
    {
        Emit("{");
        const size_t close = CloserIndex(i, end);
        contents(i + 1, close);
        Emit(close < end ? "}" : " }");
    }

    size_t StyleRule(size_t i, size_t end)
    {
        size_t open = i;
        while (open < end && tokens_[open].type != CssTokenType::OpenCurly)
            open = Skip(open);
        if (open >= end) {
            // A rule without a block is no rule.
            Drop();
            return end;
        }
        const size_t after = std::min(Skip(open), end);
        if (!IsSelector(i, open)) {
            Drop();
            return after;
        }
        for (size_t k = i; k < open; ++k)
            Emit(Written(tokens_[k]));
        Block(open, end, [this](size_t from, size_t to) { Declarations(from, to, CssPropertyKinds); });
        return after;
    }

    // Whether the tokens from i to end are a media query list (or what
    // follows the sheet of an @import): names, numbers, comparisons and
    // parentheses, with the functions arithmetic and conditions use.
    bool IsCondition(size_t i, size_t end) const
    {
        return AllTaken(i, end, [&](const CssToken& token) {
            switch (token.type) {
            case CssTokenType::Ident:
                return !IsDashed(token);
            case CssTokenType::Whitespace:
            case CssTokenType::Comment:
            case CssTokenType::Number:
            case CssTokenType::Percentage:
            case CssTokenType::Dimension:
            case CssTokenType::Colon:
            case CssTokenType::Comma:
            case CssTokenType::OpenParen:
            case CssTokenType::CloseParen:
                return true;
            case CssTokenType::Delim:
                return std::string_view("<>=/").find(text_[token.begin]) != std::string_view::npos;
            case CssTokenType::Function: {
                const std::string name = Lower(token.value);
                const auto kind = CssFunctionKind(name);
                return name == "supports" || name == "layer" || (kind && *kind == 0);
            }
            default:
                return false;
            }
        });
    }

    size_t AtRule(size_t i, size_t end, int depth)
    {
        const std::string name = Lower(tokens_[i].value);
        size_t stop = i + 1;
        while (stop < end && tokens_[stop].type != CssTokenType::Semicolon
               && tokens_[stop].type != CssTokenType::OpenCurly)
            stop = Skip(stop);
        const bool block = stop < end && tokens_[stop].type == CssTokenType::OpenCurly;
        const size_t after = stop >= end ? end : block ? std::min(Skip(stop), end) : stop + 1;
        if (name == "import" && depth == 0 && !block) {
            if (!Import(i, stop))
                Drop();
            return after;
        }
        if (name == "media" && block && depth < kMaxRuleDepth && IsCondition(i + 1, stop)) {
            for (size_t k = i; k < stop; ++k)
                Emit(Written(tokens_[k]));
            Block(stop, end, [this, depth](size_t from, size_t to) { Rules(from, to, depth + 1); });
            return after;
        }
        bool bare = true;
        for (size_t k = i + 1; k < stop; ++k)
            bare = bare && IsBlank(tokens_[k].type);
        if (name == "font-face" && block && bare) {
            for (size_t k = i; k < stop; ++k)
                Emit(Written(tokens_[k]));
            Block(stop, end, [this](size_t from, size_t to) { Declarations(from, to, CssFontFaceDescriptorKinds); });
            return after;
        }
        // @charset among them: a sheet file's own could have it read in an
        // encoding other than the one it was judged in.
        Drop();
        return after;
    }

    // An @import at i whose prelude ends at stop: written with its sheet
    // judged, or false when it goes.
    bool Import(size_t i, size_t stop)
    {
        size_t k = i + 1;
        while (k < stop && IsBlank(tokens_[k].type))
            ++k;
        if (k >= stop)
            return false;
        const CssToken& token = tokens_[k];
        std::string kept;
        if ((token.type == CssTokenType::String && token.closed) || token.type == CssTokenType::Url) {
            kept = Address(token.value, true);
        } else if (token.type == CssTokenType::Function) {
            const std::string name = Lower(token.value);
            if (name == "url" || name == "src")
                if (const auto value = SoleString(k, stop))
                    kept = Address(*value, true);
        }
        const size_t rest = Skip(k);
        if (kept.empty() || rest > stop || !IsCondition(rest, stop))
            return false;
        Emit(Written(tokens_[i]));
        Emit(" " + kept);
        for (size_t r = rest; r < stop; ++r)
            Emit(Written(tokens_[r]));
        // The statement ends here, whatever piece of the sheet follows.
        Emit(";");
        return true;
    }

    // Declarations from i up to end, each kept when `kinds` knows its name
    // and its value is of those kinds.
    template <typename Kinds>
    void Declarations(size_t i, size_t end, Kinds kinds)
    {
        while (i < end) {
            const CssToken& token = tokens_[i];
            if (IsBlank(token.type)) {
                Emit(Written(token));
                ++i;
                continue;
            }
            if (token.type == CssTokenType::Semicolon) {
                Emit(";");
                ++i;
                continue;
            }
            size_t stop = i;
            while (stop < end && tokens_[stop].type != CssTokenType::Semicolon)
                stop = Skip(stop);
            stop = std::min(stop, end);
            std::optional<std::string> kept;
            if (token.type == CssTokenType::Ident)
                if (const auto known = kinds(Lower(token.value)))
                    kept = Declaration(i, stop, *known);
            if (kept) {
                Emit(*kept);
                KeepPendingData();
            } else {
                Drop();
                pendingData_ = 0;
            }
            i = stop < end ? stop + 1 : end;
            if (kept && stop < end)
                Emit(";");
        }
    }

    // The declaration from i (its name) up to stop as it is written back,
    // or nothing when its value holds what its property does not take.
    std::optional<std::string> Declaration(size_t i, size_t stop, std::uint16_t kinds)
    {
        size_t colon = i + 1;
        while (colon < stop && IsBlank(tokens_[colon].type))
            ++colon;
        if (colon >= stop || tokens_[colon].type != CssTokenType::Colon)
            return std::nullopt;
        // "!important" at the end.
        size_t valueEnd = stop;
        size_t last = stop;
        while (last > colon + 1 && IsBlank(tokens_[last - 1].type))
            --last;
        if (last > colon + 1 && tokens_[last - 1].type == CssTokenType::Ident
            && Lower(tokens_[last - 1].value) == "important") {
            size_t bang = last - 1;
            while (bang > colon + 1 && IsBlank(tokens_[bang - 1].type))
                --bang;
            if (bang > colon + 1 && tokens_[bang - 1].type == CssTokenType::Delim && text_[tokens_[bang - 1].begin] == '!')
                valueEnd = bang - 1;
        }
        const auto value = Value(colon + 1, valueEnd, kinds);
        if (!value)
            return std::nullopt;
        std::string out;
        for (size_t k = i; k <= colon; ++k)
            out += Written(tokens_[k]);
        out += *value;
        for (size_t k = valueEnd; k < stop; ++k)
            out += Written(tokens_[k]);
        return out;
    }

    struct Frame {
        size_t close;
        char closer;
        std::uint16_t kinds;
        // Strings are addresses (image-set() and its kind).
        bool addresses;
        // Strings are text (format(), counters() ...).
        bool strings;
    };

    // The value from i up to end written back, or nothing when it holds a
    // token or function that kinds do not take.
    std::optional<std::string> Value(size_t i, size_t end, std::uint16_t kinds)
    {
        std::string out;
        std::vector<Frame> frames;
        bool any = false;
        const auto current = [&] { return frames.empty() ? kinds : frames.back().kinds; };
        for (size_t k = i; k < end;) {
            if (!frames.empty() && k == frames.back().close) {
                out += frames.back().closer;
                frames.pop_back();
                ++k;
                continue;
            }
            const CssToken& token = tokens_[k];
            const bool inside = !frames.empty();
            any = any || !IsBlank(token.type);
            switch (token.type) {
            case CssTokenType::Whitespace:
            case CssTokenType::Comment:
            case CssTokenType::Ident:
            case CssTokenType::Number:
            case CssTokenType::Percentage:
            case CssTokenType::Dimension:
            case CssTokenType::Comma:
                out += Written(token);
                break;
            case CssTokenType::Hash:
                if (!(current() & kCssColour))
                    return std::nullopt;
                out += Written(token);
                break;
            case CssTokenType::String:
                if (inside && frames.back().addresses) {
                    const std::string kept = token.closed ? Address(token.value, false) : std::string();
                    // An image-set() string is an address, but not one in url().
                    out += kept.empty() ? "none" : kept.substr(4, kept.size() - 5);
                } else if ((current() & kCssString) || (inside && frames.back().strings)) {
                    out += Written(token);
                } else {
                    return std::nullopt;
                }
                break;
            case CssTokenType::Url:
            case CssTokenType::BadUrl: {
                if (!(current() & kCssImage))
                    return std::nullopt;
                const std::string kept = token.type == CssTokenType::Url ? Address(token.value, false) : std::string();
                out += kept.empty() ? "none" : kept;
                break;
            }
            case CssTokenType::Function: {
                const std::string name = Lower(token.value);
                if (name == "url" || name == "src") {
                    if (!(current() & kCssImage))
                        return std::nullopt;
                    const auto value = SoleString(k, end);
                    const std::string kept = value ? Address(*value, false) : std::string();
                    out += kept.empty() ? "none" : kept;
                    k = std::min(Skip(k), end);
                    continue;
                }
                const auto kind = CssFunctionKind(name);
                if (!kind || (*kind != 0 && !(*kind & current())))
                    return std::nullopt;
                // Inside a function colours may stand (gradients, shadows)
                // and whatever its own kind takes.
                frames.push_back({CloserIndex(k, end), ')', static_cast<std::uint16_t>(current() | kCssColour | *kind),
                                  (inside && frames.back().addresses) || TakesStringAddresses(name),
                                  (*kind & (kCssFontSource | kCssCounter | kCssShape)) != 0});
                out += Written(token);
                break;
            }
            case CssTokenType::OpenParen:
            case CssTokenType::OpenSquare: {
                const bool square = token.type == CssTokenType::OpenSquare;
                // Parentheses group arithmetic; brackets hold grid line names.
                if (square ? !(current() & kCssGrid) : !inside)
                    return std::nullopt;
                const Frame outer = inside ? frames.back() : Frame{0, 0, kinds, false, false};
                frames.push_back({CloserIndex(k, end), square ? ']' : ')', outer.kinds, outer.addresses, outer.strings});
                out += Written(token);
                break;
            }
            case CssTokenType::Delim: {
                const char c = text_[token.begin];
                const bool arithmetic = inside && (c == '+' || c == '-' || c == '*');
                const bool range = (current() & kCssRange) && (c == '+' || c == '-' || c == '?');
                if (c != '/' && !arithmetic && !range)
                    return std::nullopt;
                out += Written(token);
                break;
            }
            default:
                return std::nullopt;
            }
            ++k;
        }
        // What the text left open is closed here.
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
            out += frame->closer;
        if (!any)
            return std::nullopt;
        return out;
    }

    const std::string_view text_;
    const int levelsUp_;
    CssExtent& extent_;
    std::vector<CssToken> tokens_;
    // For each token that opens a block, the index of its closer, and for
    // each closer, the index of what it closes.
    std::vector<size_t> match_;
    std::string out_;
    // The longest data: address of the declaration being read.
    size_t pendingData_ = 0;
};

} // namespace

std::string KeepAddressesInside(const std::string& css, int levelsUp, CssExtent* extent)
{
    CssExtent own;
    const std::string text = PreprocessCss(css);
    return SheetJudge(text, levelsUp, extent ? *extent : own).Run();
}

std::string KeepDeclarationsInside(const std::string& declarations, int levelsUp, CssExtent* extent)
{
    CssExtent own;
    const std::string text = PreprocessCss(declarations);
    return SheetJudge(text, levelsUp, extent ? *extent : own).RunDeclarations();
}

bool IsStyleSheetName(const std::string& name)
{
    return name.size() > 4 && Lower(std::string_view(name).substr(name.size() - 4)) == ".css";
}
