#pragma once
// Style sheet text read into tokens the way a browser's CSS reader does:
// its input preprocessing, then its tokenizer (comments, strings, url
// tokens, functions, escapes). Whatever judges a sheet must see the tokens
// the browser will see, or a comment, string or escape read differently
// hides an address from the judge.
#include <cstddef>
#include <string>
#include <string_view>

// The text with CR LF, CR and FF turned into LF and NUL into U+FFFD, as a
// browser has it before it reads a token.
std::string PreprocessCss(std::string_view css);

enum class CssTokenType {
    Whitespace,
    Comment,
    String,
    BadString,
    Url,
    BadUrl,
    Function,
    AtKeyword,
    Ident,
    Hash,
    Number,
    Percentage,
    Dimension,
    Delim,
    Cdo,
    Cdc,
    Colon,
    Semicolon,
    Comma,
    OpenParen,
    CloseParen,
    OpenSquare,
    CloseSquare,
    OpenCurly,
    CloseCurly,
    End,
};

struct CssToken {
    CssTokenType type = CssTokenType::End;
    // Where the token stands in the text.
    size_t begin = 0;
    size_t end = 0;
    // With escapes read: the name of an ident, function, at-keyword, hash or
    // dimension unit; the contents of a string or url token.
    std::string value;
    // False for a comment, string or url token that the text ended inside.
    bool closed = true;
    // The text ended just after a "\" that begins an escape of this token.
    bool endsInEscape = false;
};

class CssTokenizer {
public:
    // css must be preprocessed (PreprocessCss) and outlive the tokenizer.
    explicit CssTokenizer(std::string_view css) : css_(css) {}

    CssToken Next();
    const std::string_view& Text() const { return css_; }

private:
    char At(size_t i) const { return i < css_.size() ? css_[i] : '\0'; }
    bool AtEnd(size_t i) const { return i >= css_.size(); }
    bool ValidEscape(size_t i) const;
    bool StartsIdent(size_t i) const;
    bool StartsNumber(size_t i) const;
    void ConsumeEscape(std::string& out, CssToken& token);
    void ConsumeName(std::string& out, CssToken& token);
    void ConsumeString(CssToken& token);
    void ConsumeNumeric(CssToken& token);
    void ConsumeIdentLike(CssToken& token);
    void ConsumeUrl(CssToken& token);

    std::string_view css_;
    size_t pos_ = 0;
};
