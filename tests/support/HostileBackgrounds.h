#pragma once
// The picture bombs of HostilePictures.h as a template's background: each
// with the words the picture intake refuses it with (empty for one it takes
// after taking its metadata out), and a template file written by hand that
// carries one, as a sender would make it.
#include <QBuffer>
#include <QImage>

#include <string>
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

// A template file of one template whose background is the given file.
inline std::string TemplateFileWithBackground(const std::string& name, const std::string& fileName,
                                              const std::string& bytes)
{
    return "<?xml version=\"1.0\"?><Templates><Template Version=\"2.0\"><Name>" + name +
           "</Name><Builtin>false</Builtin><Layout>Default</Layout><Styles><Style><Name>.background</Name>"
           "<BackgroundImage>" +
           fileName + "</BackgroundImage><BackgroundRepeat>Tile</BackgroundRepeat></Style></Styles><Files>"
           "<StaticFile Name=\"" +
           fileName + "\" Encoding=\"base64\" Type=\"Background\">" + Base64Encode(bytes) +
           "</StaticFile></Files></Template></Templates>";
}

}  // namespace hostile
