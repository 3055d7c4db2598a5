/*
 * Builds TMimeMessage values, reads the prepared message out through Read in uneven pieces, and
 * checks the raw bytes and the fields ParseMail reports back from them. Prepare must run before
 * any reading: it checks recipients and attachment and throws EMimeError, after which Size gives
 * the total Read delivers and Rewind starts the same output again. Cases cover attachment sizes
 * around base64 line lengths, line breaks smuggled into headers, quoted and non-ASCII display and
 * file names, an attachment shrinking after Prepare, and the 76-character limit on header lines
 * holding encoded words.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <filesystem>
#include <random>

#include "platform/smtp/MimeMessage.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TempDir.h"

namespace {

std::string RandomBytes(size_t n, unsigned seed)
{
    // A fixed seed makes the bytes the same on every run; each character keeps only the low byte
    // of the generator's output.
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto& c : out)
        c = static_cast<char>(rng());
    return out;
}

// Reads the whole message in pieces of awkward sizes.
std::string ReadAll(TMimeMessage& m)
{
    std::string out;
    char buffer[4099];
    size_t piece = 1;
    for (;;) {
        const size_t n = m.Read(buffer, piece);
        // piece is never 0, so any read of zero bytes ends the loop.
        if (n == 0 && piece > 0)
            break;
        out.append(buffer, n);
        // Piece sizes run 1, then 4099, then 7 from there on, so reads cross every internal
        // boundary at odd places.
        piece = piece == 1 ? sizeof buffer : 7;
    }
    return out;
}

std::string Normalised(std::string text)
{
    // Each CRLF loses its CR, so "a\r\nb" becomes "a\nb"; a lone CR is left alone.
    for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n"))
        text.erase(pos, 1);
    return text;
}

} // namespace

TEST(MimeMessageTest, PythonReadsBackEveryFieldForAttachmentsOfManySizes)
{
    const std::string subject = "Mein Portfolio – Gemälde und Zeichnungen aus dem Atelier, Frühjahr 2026";
    const std::string longLine = std::string(150, 'x') + " é " + std::string(100, '=');
    const std::string body = "Hello\r\n.dot line stays\nsecond=line\rtrailing space \n" + longLine + "\r\n.\r\nend";
    // 57 bytes fill one 76-character base64 line and 171 fill three, so 56, 57 and 58 sit around a
    // line end; 0 and 200000 test the extremes.
    for (size_t size : {0u, 1u, 56u, 57u, 58u, 171u, 200000u}) {
        SCOPED_TRACE("attachment size " + std::to_string(size));
        TempDir dir;
        // Seeding with the size makes each attachment distinct yet repeatable.
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        TMimeMessage m;
        m.Subject = subject;
        m.Body = body;
        m.FromAddress = "artist@example.org";
        m.Recipients = "a@example.org; Bob Ünal <b@example.net>, \"Doe, Jane\" <j@example.com>";
        m.AttachmentPath = dir.Write("portfolio.pdf", bytes);
        m.Prepare();
        const std::string raw = ReadAll(m);
        EXPECT_EQ(raw.size(), m.Size());
        EXPECT_EQ(m.RecipientAddresses(), (std::vector<std::string>{"a@example.org", "b@example.net", "j@example.com"}));

        // ParseMail also writes the decoded attachment to out.bin, which is compared with the
        // original bytes afterwards.
        const auto parsed = ParseMail(raw, dir / "out.bin");
        EXPECT_EQ(parsed["subject"].toString().toStdString(), subject);
        EXPECT_EQ(parsed["from"].toString().toStdString(), "artist@example.org");
        EXPECT_EQ(parsed["to"].toArray().size(), 3);
        EXPECT_EQ(parsed["to"][2].toString().toStdString(), "j@example.com");
        EXPECT_TRUE(parsed["crlf"].toBool());
        EXPECT_TRUE(parsed["defects"].toArray().isEmpty()) << raw.substr(0, 2000);
        // The expected text shows every line break of the input, CRLF, lone LF or lone CR, coming
        // back as one newline, with the dot lines and trailing space intact.
        EXPECT_EQ(Normalised(parsed["body"].toString().toStdString()),
                  "Hello\n.dot line stays\nsecond=line\ntrailing space \n" + longLine + "\n.\nend");
        EXPECT_EQ(parsed["filename"].toString().toStdString(), "portfolio.pdf");
        EXPECT_EQ(ReadFileBytes(dir / "out.bin"), bytes);

        // Reading again gives the same bytes.
        m.Rewind();
        // Rewind is needed before the second read; the output must match byte for byte.
        EXPECT_EQ(ReadAll(m), raw);
    }
}

TEST(MimeMessageTest, NonAsciiFileNameAndHeaderLineBreaks)
{
    TempDir dir;
    TMimeMessage m;
    // Line breaks in Subject and From must not start a new header; the expected subject shows them
    // dropped, joining the text.
    m.Subject = "Hi\r\nBcc: evil@example.org";
    m.FromAddress = "me@example.org\r\nBcc: evil@example.org";
    m.Recipients = "you@example.org";
    m.AttachmentPath = dir.Write("Portfölio «2026».pdf", "%PDF-1.4 test");
    m.Prepare();
    const std::string raw = ReadAll(m);
    EXPECT_EQ(raw.find("\nBcc:"), std::string::npos);
    const auto parsed = ParseMail(raw);
    EXPECT_EQ(parsed["subject"].toString().toStdString(), "HiBcc: evil@example.org");
    EXPECT_EQ(parsed["filename"].toString().toStdString(), "Portfölio «2026».pdf");
    // 13 is the length of "%PDF-1.4 test".
    EXPECT_EQ(parsed["attachment_size"].toInt(), 13);
}

TEST(MimeMessageTest, RefusesBeforeSendingWhatCannotBeSent)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string recipients;
        std::string attachment;
    } cases[] = {
        {"no recipient", "", ""},
        {"only separators", " ; , ", ""},
        {"missing attachment", "a@example.org", dir / "missing.pdf"},
        {"folder as attachment", "a@example.org", dir.Path().string()},
        {"a header after a line break", "you@example.org\r\nBcc: evil@example.org", ""},
        {"two entries run together", "Zoe <zoe@example.net>Zo <zoe@exa", ""},
        {"addresses separated by blanks", "a@example.org b@example.org", ""},
        {"a name without its address", "a@example.org, Zoe", ""},
        {"no domain", "zoe@", ""},
        {"text after the address", "Zoe <zoe@example.net> and Max", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMimeMessage m;
        m.FromAddress = "me@example.org";
        m.Recipients = c.recipients;
        m.AttachmentPath = c.attachment;
        // Each case must throw at Prepare, before any byte is read.
        EXPECT_THROW(m.Prepare(), EMimeError);
    }
}

TEST(MimeMessageTest, AQuotedDisplayNameIsEncodedWithoutItsQuotes)
{
    TMimeMessage m;
    m.FromAddress = "me@example.org";
    m.Recipients = "\"Müller, Zoë\" <zoe@example.net>; \"Plain, Max\" <max@example.net>";
    m.Prepare();
    const std::string raw = ReadAll(m);
    // The To value runs from after "\r\nTo: " (6 characters) up to "\r\nSubject:", so this relies
    // on Subject coming straight after To.
    const size_t start = raw.find("\r\nTo: ") + 6;
    const std::string to = raw.substr(start, raw.find("\r\nSubject:") - start);
    // The encoded word must open the value; 10 is the length of "=?UTF-8?B?".
    const size_t word = to.find("=?UTF-8?B?");
    ASSERT_EQ(word, 0u) << to;
    const size_t end = to.find("?=", word + 10);
    const QByteArray name = QByteArray::fromBase64(QByteArray::fromStdString(to.substr(word + 10, end - word - 10)));
    EXPECT_EQ(name.toStdString(), "Müller, Zoë");
    // The ASCII name keeps its quotes as they are, and the two entries are joined by a comma and a
    // folded line (CRLF then a space).
    EXPECT_EQ(to.substr(end), "?= <zoe@example.net>,\r\n \"Plain, Max\" <max@example.net>");
    EXPECT_EQ(m.RecipientAddresses(), (std::vector<std::string>{"zoe@example.net", "max@example.net"}));
}

TEST(MimeMessageTest, AttachmentThatShrinksWhileSendingFails)
{
    TempDir dir;
    const std::string path = dir.Write("a.bin", RandomBytes(300000, 1));
    TMimeMessage m;
    m.Recipients = "a@example.org";
    m.AttachmentPath = path;
    m.Prepare();
    // Size was fixed at Prepare from 300000 bytes, so the shrunken file must make reading throw.
    std::filesystem::resize_file(path, 1000);
    EXPECT_THROW(ReadAll(m), EMimeError);
}

TEST(MimeMessageTest, SplitsRecipientTexts)
{
    struct Case {
        std::string text;
        std::vector<std::string> addresses;
    } cases[] = {
        {"a@x.org", {"a@x.org"}},
        {" a@x.org ;b@y.org,, c@z.org ", {"a@x.org", "b@y.org", "c@z.org"}},
        {"\"Doe; Jane\" <j@x.org>, Bob <b@y.org>", {"j@x.org", "b@y.org"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // The cases show ";" and "," both split, empty entries drop out, blanks are trimmed, a ";"
        // inside quotes does not split, and the address inside angle brackets is taken.
        for (const auto& entry : SplitRecipients(c.text))
            got.push_back(RecipientAddress(entry));
        EXPECT_EQ(got, c.addresses) << c.text;
    }
}

TEST(MimeMessageTest, HeaderLinesWithEncodedWordsStayWithin76Characters)
{
    struct Case {
        const char* what;
        std::string subject;
        std::string recipientName;
        std::string fileName;
    } cases[] = {
        {"two-byte letters", "Mein Portfolio – Gemälde und Zeichnungen aus dem Atelier, Frühjahr 2026",
            "Ünal Öztürk-Müller – Galerie für zeitgenössische Kunst", "Portfölio «Gemälde und Zeichnungen» 2026.pdf"},
        {"three-byte letters", std::string("作品集") + std::string(40, 'a') + "作品集作品集作品集作品集作品集",
            "美術館の学芸員さま美術館の学芸員さま", "作品集作品集作品集作品集作品集作品集作品集.pdf"},
        {"four-byte letters", "🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨🎨 Portfolio 🎨🎨🎨", "🎨 Kurator 🎨", "🎨.pdf"},
        {"one letter", "é", "é", "é.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TMimeMessage m;
        m.Subject = c.subject;
        m.Body = "Hello";
        m.FromAddress = "artist@example.org";
        // The long address forces the To header onto more than one line.
        m.Recipients = c.recipientName + " <curator.of.the.collection@a-rather-long-museum-domain.example.org>";
        m.AttachmentPath = dir.Write(c.fileName, "%PDF-1.4 test");
        m.Prepare();
        const std::string raw = ReadAll(m);

        // Every header line of the message and of its parts.
        size_t start = 0;
        bool inHeader = true;
        // A blank line ends a header block and a line opening "--=_part_" starts a part's header;
        // only header lines holding "=?" are held to 76 characters.
        while (start < raw.size()) {
            size_t end = raw.find("\r\n", start);
            if (end == std::string::npos)
                end = raw.size();
            const std::string line = raw.substr(start, end - start);
            if (line.empty())
                inHeader = false;
            else if (line.rfind("--=_part_", 0) == 0)
                inHeader = true;
            else if (inHeader && line.find("=?") != std::string::npos)
                EXPECT_LE(line.size(), 76u) << line;
            // Skips the CRLF; after the last line, end equals the size, so start passes it and the
            // loop ends.
            start = end + 2;
        }

        const auto parsed = ParseMail(raw, dir / "out.bin");
        EXPECT_EQ(parsed["subject"].toString().toStdString(), c.subject);
        EXPECT_EQ(parsed["filename"].toString().toStdString(), c.fileName);
        EXPECT_EQ(parsed["to"][0].toString().toStdString(),
                  "curator.of.the.collection@a-rather-long-museum-domain.example.org");
        EXPECT_TRUE(parsed["defects"].toArray().isEmpty()) << raw.substr(0, 1500);
    }
}
