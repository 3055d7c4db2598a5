// A TIFF structure's directories in each of its four forms as libtiff
// writes them, and chains that loop, run on or are cut short, walked
// without a read outside the bytes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <string>
#include <vector>

#include "platform/picture/TiffDirectories.h"
#include "tests/support/TempDir.h"

namespace {

std::string Tiff(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    return bytes.toStdString();
}

// The width (tag 256) each directory names, in chain order; 0 when it
// names none. `ended` tells whether the chain ended at an offset of 0.
std::vector<uint64_t> Widths(const std::string& file, bool* ended = nullptr)
{
    const TTiffDirectories tiff(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    std::vector<uint64_t> widths;
    const bool walked = tiff.Walk([&](const TTiffDirectories::Directory& directory) {
        uint64_t width = 0;
        for (size_t i = 0; i < directory.entries; ++i) {
            const TTiffDirectories::Entry entry = tiff.EntryOf(directory, i);
            if (entry.tag == 256)
                tiff.FirstValue(entry, width);
        }
        widths.push_back(width);
        return true;
    });
    if (ended)
        *ended = walked;
    return widths;
}

void PutLE(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(TiffDirectories, EveryFormIsWalkedPageByPage)
{
    TempDir dir;
    const std::string first = dir.Write("first.tif", Tiff(QImage(40, 8, QImage::Format_RGB32)));
    const std::string second = dir.Write("second.tif", Tiff(QImage(24, 8, QImage::Format_RGB32)));
    const struct {
        const char* name;
        const char* options;
    } forms[] = {{"classic, little-endian", "-L"}, {"classic, big-endian", "-B"},
                 {"BigTIFF, little-endian", "-8 -L"}, {"BigTIFF, big-endian", "-8 -B"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string joined = dir / "joined.tif";
        ASSERT_EQ(RunCommand(std::string("tiffcp ") + form.options + " '" + first + "' '" + second + "' '" + joined +
                             "'"),
                  0);
        const std::string file = ReadFileBytes(joined);
        bool ended = false;
        EXPECT_EQ(Widths(file, &ended), (std::vector<uint64_t>{40, 24}));
        EXPECT_TRUE(ended);
        // Every cut walks a first part of the pages, reading nothing past
        // the cut (a copy of exactly its size, for the address sanitizer).
        for (size_t size = 0; size < file.size(); ++size) {
            const std::string cut = file.substr(0, size);
            const std::vector<uint64_t> widths = Widths(cut);
            ASSERT_LE(widths.size(), 2u) << "cut at " << size;
        }
    }
}

TEST(TiffDirectories, ChainsThatLoopOrRunOnEnd)
{
    // Directories of no entries, each naming the next one.
    const auto chain = [](size_t count, uint64_t lastNext) {
        std::string out = "II";
        PutLE(out, 42, 2);
        PutLE(out, 8, 4);
        for (size_t i = 0; i < count; ++i) {
            PutLE(out, 0, 2);
            PutLE(out, i + 1 < count ? out.size() + 4 : lastNext, 4);
        }
        return out;
    };
    const struct {
        const char* name;
        std::string file;
        size_t walked;
        bool ended;
    } cases[] = {
        {"three, then the end", chain(3, 0), 3, true},
        {"three, back to the first", chain(3, 8), 3, false},
        {"three, then past the end", chain(3, 1 << 20), 3, false},
        {"more than a file may have", chain(TTiffDirectories::kMaxDirectories + 10, 0),
         TTiffDirectories::kMaxDirectories, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ended = true;
        EXPECT_EQ(Widths(c.file, &ended).size(), c.walked);
        EXPECT_EQ(ended, c.ended);
    }
}
