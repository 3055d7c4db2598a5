/*
 * Builds an outgoing e-mail as a multipart/mixed MIME message and streams it out in pieces,
 * without holding the attachment in memory. Prepare checks and splits the recipient list, opens
 * the attachment, and lays out the segments: the headers and the quoted-printable body, an
 * optional file segment whose base64 length is worked out in advance, and the closing boundary.
 * Rewind resets the read position and the file offset. Read then walks the segments in order, and
 * ReadFileSegment base64-encodes the attachment in runs of whole lines as Read needs them. Prepare
 * must come before Read, and a second Prepare closes the earlier attachment descriptor and starts
 * over.
 */
#include "platform/smtp/MimeMessage.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/Base64.h"
#include "platform/rtl/RegularFile.h"

namespace {

// 57 bytes make one 76-character base64 line.
constexpr uint64_t kLineBytes = 57;
constexpr uint64_t kLineChars = 76;

// Drops every CR and LF, so a value put into a header cannot end the header line early.
std::string StripLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// Strips only spaces and tabs at both ends; text made only of them gives an empty string.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Only 0x20 to 0x7e pass: a tab, a control byte or any UTF-8 byte (0x80 and up) sends the text
// down the encoded path.
bool IsPlainAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// Must equal what ReadFileSegment produces: each full 57-byte line is 76 characters plus CRLF, and
// a shorter last line is 4 characters per started 3 bytes plus CRLF. For 100 bytes that is 78 +
// (43 + 2) / 3 * 4 + 2 = 78 + 62 = 140.
uint64_t Base64Size(uint64_t bytes)
{
    const uint64_t full = bytes / kLineBytes;
    const uint64_t rest = bytes % kLineBytes;
    return full * (kLineChars + 2) + (rest ? (rest + 2) / 3 * 4 + 2 : 0);
}

// Body text as quoted-printable, CRLF line ends. Lines of any length and any
// bytes survive every relay this way.
std::string QuotedPrintable(const std::string& body)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t i = 0;
    // The loop runs with i equal to the size as well, so a body that is empty or ends in a line
    // break still emits its last, empty line, and that ends the loop at the break below.
    while (i <= body.size()) {
        size_t end = body.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = body.size();
        const std::string line = body.substr(i, end - i);
        size_t column = 0;
        for (size_t k = 0; k < line.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(line[k]);
            std::string piece;
            const bool last = k + 1 == line.size();
            // A space or tab is kept literally only when it does not end the line; at the end it
            // becomes =20 or =09, and '=' itself always becomes =3D.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece.assign(1, static_cast<char>(c));
            else
                piece = {'=', hex[c >> 4], hex[c & 15]};
            // Breaks softly with "=" and CRLF before a piece would pass column 75, which leaves
            // room for the '=' within 76 characters.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        if (end == body.size())
            break;
        out += "\r\n";
        // CRLF counts as one break, and so does a lone CR or LF; each goes out as CRLF.
        i = end + (body.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

std::string RandomHex(size_t digits)
{
    static const char hex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (size_t i = 0; i < digits; ++i)
        out += hex[rd() & 15];
    return out;
}

// An RFC 5322 date in UTC, with day and month names from the tables rather than the locale.
std::string DateHeader()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string FileNameOf(const std::string& path)
{
    // Gives the text after the last '/', or the whole path when there is none.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ContentTypeFor(const std::string& name)
{
    // Takes the extension after the last dot and lowercases it, so "REPORT.PDF" gives
    // application/pdf; a name with no dot gives application/octet-stream.
    const auto dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pdf")
        return "application/pdf";
    if (ext == "zip")
        return "application/zip";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    return "application/octet-stream";
}

// Content-Disposition and Content-Type parameters for the file name: a
// quoted string when it is plain ASCII, else RFC 2231 for the disposition
// and an encoded word for the older "name" parameter.
void FileNameParameters(const std::string& name, std::string& typeParam, std::string& dispositionParam)
{
    // Double quotes and backslashes would need escaping inside the quoted string, so names with
    // them take the encoded form.
    if (IsPlainAscii(name) && name.find_first_of("\"\\") == std::string::npos) {
        typeParam = " name=\"" + name + "\"";
        dispositionParam = "filename=\"" + name + "\"";
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c))
            encoded += static_cast<char>(c);
        else
            encoded += {'%', hex[c >> 4], hex[c & 15]};
    }
    // On a line of its own, folded between its words, so that no line is
    // longer than the 76 characters allowed for encoded words.
    typeParam = "\r\n name=\"" + EncodeHeaderText(name, std::strlen(" name=\"") + 1) + "\"";
    // Every byte outside the allowed set becomes %XX, so a space gives %20 and each UTF-8 byte is
    // encoded on its own.
    dispositionParam = "filename*=UTF-8''" + encoded;
}

} // namespace

// used is how many characters the line already holds before the text. Printable ASCII up to 900
// characters is returned as it is, and anything else becomes base64 encoded words.
std::string EncodeHeaderText(const std::string& raw, size_t used)
{
    const std::string text = StripLineBreaks(raw);
    if (IsPlainAscii(text) && text.size() <= 900)
        return text;
    // A word of n bytes is 12 + 4 * ceil(n / 3) characters; every line that
    // holds one, the header's name on the first and the folding space on the
    // others included, stays within 76 characters. A first line too full for
    // even one character's word starts the words on the next line.
    constexpr size_t kLineLimit = 76;
    constexpr size_t kWordOverhead = 12; // "=?UTF-8?B?" and "?="
    // With "Subject: " (9 characters) room is 67, giving (67 - 12) / 4 * 3 = 39 bytes, which
    // encode to 52 characters plus 12 = 64. A continuation line (room 75) takes 45 bytes.
    auto bytesFor = [](size_t room) { return room < kWordOverhead ? 0 : (room - kWordOverhead) / 4 * 3; };
    std::string out;
    size_t room = used < kLineLimit ? kLineLimit - used : 0;
    // Room for the longest UTF-8 sequence, or the words start on the next line.
    bool fold = bytesFor(room) < 6;
    size_t i = 0;
    while (i < text.size()) {
        if (fold) {
            out += "\r\n ";
            room = kLineLimit - 1;
        }
        fold = true;
        size_t end = std::min(text.size(), i + bytesFor(room));
        // Back off to the start of a UTF-8 sequence.
        while (end < text.size() && end > i + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out += "=?UTF-8?B?" + Base64Encode(text.data() + i, end - i) + "?=";
        i = end;
    }
    return out;
}

std::vector<std::string> SplitRecipients(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    for (char c : StripLineBreaks(text)) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ',' || c == ';')) {
            if (auto entry = Trim(current); !entry.empty())
                out.push_back(entry);
            current.clear();
            continue;
        }
        current += c;
    }
    if (auto entry = Trim(current); !entry.empty())
        out.push_back(entry);
    return out;
}

std::string RecipientAddress(const std::string& entry)
{
    // Uses the last '<' and the first '>' after it; without a matching '>' the whole trimmed entry
    // is taken as the address.
    const auto open = entry.find_last_of('<');
    if (open != std::string::npos) {
        const auto close = entry.find('>', open);
        if (close != std::string::npos)
            return Trim(entry.substr(open + 1, close - open - 1));
    }
    return Trim(entry);
}

namespace {

// A bare address as the envelope can carry it: one "@" between a local part
// and a domain, nothing a list or a display name is made of.
bool IsMailbox(const std::string& address)
{
    const auto at = address.find('@');
    // Rejects an address with no '@', a leading or trailing '@', or more than one '@'.
    if (at == 0 || at == std::string::npos || at + 1 == address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || std::strchr("<>()[],;:\\\"", c))
            return false;
    const std::string domain = address.substr(at + 1);
    // The domain may not start or end with a dot or hold two dots in a row.
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

// An entry is an address, or a display name followed by one "<address>"
// that ends it.
bool IsWellFormedEntry(const std::string& entry)
{
    const auto open = entry.find_last_of('<');
    if (open == std::string::npos)
        return entry.find('>') == std::string::npos && IsMailbox(entry);
    const auto close = entry.find('>', open);
    // Only blanks may follow the closing '>'.
    if (close == std::string::npos || !Trim(entry.substr(close + 1)).empty())
        return false;
    bool quoted = false;
    // A '<' or '>' in the display name is allowed only between double quotes.
    for (size_t i = 0; i < open; ++i) {
        if (entry[i] == '"')
            quoted = !quoted;
        else if (!quoted && (entry[i] == '<' || entry[i] == '>'))
            return false;
    }
    return IsMailbox(Trim(entry.substr(open + 1, close - open - 1)));
}

// A display name in double quotes without them, its escapes undone: an
// encoded word stands alone, and quotes inside it would show as part of the
// name.
std::string Unquoted(const std::string& name)
{
    if (name.size() < 2 || name.front() != '"' || name.back() != '"')
        return name;
    std::string out;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        // A backslash hides the next character, unless that character is the closing quote; so
        // "\"A \\\"B\\\"\"" gives A "B".
        if (name[i] == '\\' && i + 2 < name.size())
            ++i;
        out += name[i];
    }
    return out;
}

} // namespace

TMimeMessage::TMimeMessage() = default;

TMimeMessage::~TMimeMessage()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Clears the earlier segments, recipients and descriptor first, so repeated calls start from
// nothing.
void TMimeMessage::Prepare()
{
    segments_.clear();
    rcpt_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }

    // The display parts of the To line, with the bare addresses for the envelope.
    std::string toLine;
    for (const auto& entry : SplitRecipients(Recipients)) {
        const std::string address = RecipientAddress(entry);
        // An entry whose address is empty, such as "<>", is skipped rather than refused.
        if (address.empty())
            continue;
        if (!IsWellFormedEntry(entry))
            throw EMimeError("The recipient \"" + entry +
                             "\" is not a valid e-mail address, so nothing was sent. Separate several addresses "
                             "with commas or semicolons.");
        rcpt_.push_back(address);
        std::string shown = entry;
        const auto open = entry.find_last_of('<');
        if (open != std::string::npos && open > 0) {
            std::string name = Trim(entry.substr(0, open));
            // A plain ASCII name is kept as written, quotes included.
            if (!IsPlainAscii(name)) {
                // "To: " before the first entry, the folding space before the others.
                name = EncodeHeaderText(Unquoted(name), toLine.empty() ? std::strlen("To: ") : 1);
                const auto lineStart = name.rfind("\r\n");
                const size_t lastLine = lineStart == std::string::npos ? name.size() : name.size() - lineStart - 2;
                // When the name's last line leaves no room for " <address>", the address moves to
                // a folded line of its own.
                if (lastLine + address.size() + 3 > 76)
                    name += "\r\n";
            }
            shown = name + " <" + address + ">";
        }
        // Entries are joined by a comma, CRLF and space, so each one starts on a folded line.
        toLine += (toLine.empty() ? "" : ",\r\n ") + shown;
    }
    if (rcpt_.empty())
        throw EMimeError("No recipient address was given.");

    uint64_t attachmentSize = 0;
    if (!AttachmentPath.empty()) {
        struct stat st {};
        fd_ = OpenOnlyRegularFile(AttachmentPath, O_RDONLY, st);
        if (fd_ < 0)
            throw EMimeError("Cannot read the attachment \"" + AttachmentPath + "\": " + RefusalReason(errno) + ".");
        // The size announced for the attachment is fixed here; if the file later gives fewer
        // bytes, ReadFileSegment throws.
        attachmentSize = static_cast<uint64_t>(st.st_size);
    }

    const std::string from = StripLineBreaks(FromAddress);
    const auto at = from.find('@');
    // The Message-ID's domain is the part after the first '@' of the sender, or localhost when
    // there is none or it is empty.
    const std::string domain = at == std::string::npos ? "localhost" : from.substr(at + 1);
    // "=_" cannot occur in the quoted-printable or base64 parts, where '=' is followed by hex
    // digits, a line break or another '='.
    const std::string boundary = "=_part_" + RandomHex(28);

    std::string head;
    head += "Date: " + DateHeader() + "\r\n";
    head += "From: " + from + "\r\n";
    head += "To: " + toLine + "\r\n";
    head += "Subject: " + EncodeHeaderText(Subject, std::strlen("Subject: ")) + "\r\n";
    head += "Message-ID: <" + RandomHex(32) + "@" + (domain.empty() ? "localhost" : domain) + ">\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    head += "\r\n";
    head += "--" + boundary + "\r\n";
    head += "Content-Type: text/plain; charset=UTF-8\r\n";
    head += "Content-Transfer-Encoding: quoted-printable\r\n";
    head += "\r\n";
    head += QuotedPrintable(Body) + "\r\n";

    if (!AttachmentPath.empty()) {
        const std::string name = FileNameOf(AttachmentPath);
        std::string typeParam, dispositionParam;
        FileNameParameters(name, typeParam, dispositionParam);
        head += "--" + boundary + "\r\n";
        head += "Content-Type: " + ContentTypeFor(name) + ";" + typeParam + "\r\n";
        head += "Content-Transfer-Encoding: base64\r\n";
        head += "Content-Disposition: attachment; " + dispositionParam + "\r\n";
        head += "\r\n";
    }
    Segment first;
    first.text = head;
    first.size = head.size();
    segments_.push_back(first);

    if (!AttachmentPath.empty()) {
        Segment file;
        file.isFile = true;
        file.fileBytes = attachmentSize;
        // Read ends a segment when offset_ reaches this precomputed size, so the encoded stream
        // must match Base64Size byte for byte.
        file.size = Base64Size(attachmentSize);
        segments_.push_back(file);
    }
    Segment tail;
    tail.text = "--" + boundary + "--\r\n";
    tail.size = tail.text.size();
    segments_.push_back(tail);

    // size_ is the exact number of bytes that Read yields from one Rewind to the end.
    size_ = 0;
    for (const auto& s : segments_)
        size_ += s.size;
    Rewind();
}

void TMimeMessage::Rewind()
{
    segment_ = 0;
    offset_ = 0;
    pending_.clear();
    pendingPos_ = 0;
    fileRead_ = 0;
    // Puts the file back at byte 0 so that a second send reads the attachment from its start.
    if (fd_ >= 0)
        ::lseek(fd_, 0, SEEK_SET);
}

size_t TMimeMessage::Read(char* buffer, size_t size)
{
    size_t done = 0;
    // Fills the buffer across segment boundaries and returns 0 only once all segments are spent.
    while (done < size && segment_ < segments_.size()) {
        Segment& s = segments_[segment_];
        size_t n;
        if (s.isFile) {
            n = ReadFileSegment(buffer + done, size - done);
        } else {
            n = static_cast<size_t>(std::min<uint64_t>(size - done, s.size - offset_));
            std::memcpy(buffer + done, s.text.data() + offset_, n);
        }
        offset_ += n;
        done += n;
        // For the file segment offset_ counts encoded characters, not file bytes.
        if (offset_ == s.size) {
            ++segment_;
            offset_ = 0;
        }
    }
    return done;
}

size_t TMimeMessage::ReadFileSegment(char* buffer, size_t size)
{
    const Segment& s = segments_[segment_];
    if (pendingPos_ == pending_.size()) {
        // Encode the next run of whole lines (about 64 KiB of file bytes).
        const uint64_t want = std::min<uint64_t>(s.fileBytes - fileRead_, kLineBytes * 1150);
        std::string raw(want, '\0');
        uint64_t got = 0;
        // Retries after EINTR and continues after short reads; an end of file before want bytes
        // throws instead of sending less than announced.
        while (got < want) {
            const ssize_t r = ::read(fd_, raw.data() + got, want - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                throw EMimeError("Cannot read the attachment \"" + AttachmentPath + "\": " + std::strerror(errno) + ".");
            if (r == 0)
                throw EMimeError("The attachment \"" + AttachmentPath + "\" became shorter while it was sent.");
            got += static_cast<uint64_t>(r);
        }
        fileRead_ += want;
        pending_.clear();
        pendingPos_ = 0;
        for (uint64_t i = 0; i < want; i += kLineBytes) {
            pending_ += Base64Encode(raw.data() + i, std::min<uint64_t>(kLineBytes, want - i));
            pending_ += "\r\n";
        }
    }
    // Hands out whatever part of the encoded run the caller has room for; the rest waits in
    // pending_ for the next call.
    const size_t n = std::min(size, pending_.size() - pendingPos_);
    std::memcpy(buffer, pending_.data() + pendingPos_, n);
    pendingPos_ += n;
    return n;
}
