#pragma once
// The picture bombs of HostilePictures.h as a template's background: each
// with the words the picture intake refuses it with (empty for one it takes
// after taking its metadata out), and a template file written by hand that
// carries one, as a sender would make it.
#include <QBuffer>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Base64.h"
#include "tests/support/HostilePictures.h"

namespace hostile {

// A small JPEG whose frame header claims 65000 x 1600 pixels: a few hundred
// bytes asking for 104 million.
inline std::string WideClaimJpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg");
    std::string out = bytes.toStdString();
    // Baseline frame header: marker, length, precision, height, width.
    const size_t frame = out.find("\xFF\xC0");
    if (frame != std::string::npos) {
        out[frame + 5] = char(1600 >> 8), out[frame + 6] = char(1600 & 0xFF);
        out[frame + 7] = char(65000 >> 8), out[frame + 8] = char(65000 & 0xFF);
    }
    return out;
}

struct BackgroundBomb {
    const char* what;
    const char* fileName;
    std::string bytes;
    // Part of why the intake refuses it; empty when it takes it.
    const char* refusal;
};

inline std::vector<BackgroundBomb> BackgroundBombs()
{
    return {
        {"progressive JPEG of 3,000 empty scans", "scans3000.jpg", EmptyScansJpeg(64, 48, 3000),
         "more than 100 scans"},
        {"progressive JPEG of 50,000 empty scans", "scans50000.jpg", EmptyScansJpeg(64, 48, 50000),
         "more than 100 scans"},
        {"progressive JPEG of 200 empty scans", "scans200.jpg", EmptyScansJpeg(64, 48, 200), "more than 100 scans"},
        {"JPEG claiming 65000 x 1600 pixels", "wide.jpg", WideClaimJpeg(), "65000 x 1600 pixels"},
        // Its text chunks never reach a decoder: the picture is taken.
        {"PNG of 999 zTXt chunks", "text.png", TextChunksPng(64, 48, 999, 1 << 20), ""},
    };
}

// Pictures in a format a browser may show but the PDF draws none of (the
// picture intake refuses them), and a text file, each as a background.
inline std::vector<BackgroundBomb> UndrawableBackgrounds()
{
    auto encoded = [](const char* format) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes.toStdString();
    };
    const char* notAPicture = "it is not a picture in a format the program reads (JPEG, PNG, GIF, BMP or TIFF)";
    return {
        {"SVG drawing", "ground.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">\n"
         "<rect width=\"8\" height=\"8\" fill=\"green\"/>\n</svg>\n",
         notAPicture},
        {"WEBP picture", "ground.webp", encoded("WEBP"), notAPicture},
        {"ICO icon", "ground.ico", encoded("ICO"), notAPicture},
        {"text file", "ground.txt", "a background of words\n", notAPicture},
    };
}

// A template the import refuses for a file it carries or names as its
// background: what it holds, and the sentence that says which file and why.
struct RefusedTemplateFile {
    std::string what, background;
    std::vector<std::pair<std::string, std::string>> files;
    std::string why;
};

inline std::vector<RefusedTemplateFile> RefusedTemplateFiles()
{
    const std::string notAPicture = "it is not a picture in a format the program reads (JPEG, PNG, GIF, BMP or TIFF)";
    const std::string notCarried = "a template carries only pictures in a format the program reads (JPEG, PNG, GIF, "
                                   "BMP or TIFF), style sheets and the disc's autorun files";
    const std::vector<BackgroundBomb> undrawable = UndrawableBackgrounds();
    std::vector<RefusedTemplateFile> rows;
    for (const BackgroundBomb& kind : undrawable)
        rows.push_back({kind.what, kind.fileName, {{kind.fileName, kind.bytes}},
                        "Its picture \"" + std::string(kind.fileName) + "\" is not taken: " + kind.refusal + "."});
    rows.push_back({"the program's own icon as background", "autorun.ico", {},
                    "Its picture \"autorun.ico\" is not taken: " + notAPicture + "."});
    rows.push_back({"a style sheet as background", "extra.css", {{"extra.css", "b{color:red}"}},
                    "Its picture \"extra.css\" is not taken: " + notAPicture + "."});
    rows.push_back({"a page of its own", "", {{"page.html", "<script>alert(1)</script>"}},
                    "Its file \"page.html\" is not taken: " + notCarried + "."});
    rows.push_back({"a drawing of its own", "", {{"drawing.svg", undrawable[0].bytes}},
                    "Its file \"drawing.svg\" is not taken: " + notCarried + "."});
    rows.push_back({"a script and a page", "", {{"run.js", "x()"}, {"index.htm", "<p>"}},
                    "Its file \"run.js\" is not taken: " + notCarried + ".\nIts file \"index.htm\" is not taken: " +
                        notCarried + "."});
    // Names no file in the folder may have: one naming a folder, and ones
    // a file list shows as another name (the XML writes the line break as
    // a character reference, as a writer must inside an attribute).
    const std::string sheet = "b{color:red}";
    const std::string separator = "its name holds a folder separator (\"/\" or \"\\\")";
    rows.push_back({"a name holding a folder", "", {{"sub/extra.css", sheet}, {"fine.css", sheet}},
                    "Its file \"sub/extra.css\" is not taken: " + separator + "."});
    rows.push_back({"a name holding a backslash", "", {{"sub\\extra.css", sheet}},
                    "Its file \"sub\\extra.css\" is not taken: " + separator + "."});
    rows.push_back({"a name holding a line break", "", {{"extra&#10;page.css", sheet}},
                    "Its file \"extra<U+000A>page.css\" is not taken: its name holds a line break or another "
                    "control character."});
    rows.push_back({"a name turned round by a right-to-left override", "", {{"s7\u202Egnp.css", sheet}},
                    "Its file \"s7<U+202E>gnp.css\" is not taken: its name holds a character that sets the "
                    "direction of text, which makes a file list show another name."});
    return rows;
}

// A template file of one template: its ".background" style names the
// given background (none when empty) and holds the given free CSS, and it
// carries the given files (name, bytes).
inline std::string HandWrittenTemplateFile(const std::string& name, const std::string& background,
                                           const std::string& appendCss,
                                           const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string xml = "<?xml version=\"1.0\"?><Templates><Template Version=\"2.0\"><Name>" + name +
                      "</Name><Builtin>false</Builtin><Layout>Default</Layout><Styles><Style><Name>.background</Name>";
    if (!background.empty())
        xml += "<BackgroundImage>" + background + "</BackgroundImage><BackgroundRepeat>Tile</BackgroundRepeat>";
    if (!appendCss.empty())
        xml += "<AppendCss>" + appendCss + "</AppendCss>";
    xml += "</Style></Styles><Files>";
    for (const auto& [file, bytes] : files)
        xml += "<StaticFile Name=\"" + file + "\" Encoding=\"base64\" Type=\"Background\">" + Base64Encode(bytes) +
               "</StaticFile>";
    return xml + "</Files></Template></Templates>";
}

// A template file of one template whose background is the given file.
inline std::string TemplateFileWithBackground(const std::string& name, const std::string& fileName,
                                              const std::string& bytes)
{
    return HandWrittenTemplateFile(name, fileName, "", {{fileName, bytes}});
}

}  // namespace hostile
