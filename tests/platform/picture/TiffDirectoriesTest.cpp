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

// A directory whose entries end less than an offset before the bytes do is
// not whole, and its next offset is not read (a copy of exactly the file's
// size, for the address sanitizer).
TEST(TiffDirectories, ANextOffsetCutShortIsNotRead)
{
    for (const bool big : {false, true}) {
        const size_t offsetBytes = big ? 8 : 4;
        for (size_t present = 0; present <= offsetBytes; ++present) {
            SCOPED_TRACE(std::string(big ? "BigTIFF, " : "classic, ") + std::to_string(present) + " bytes of the next offset");
            std::string file = "II";
            PutLE(file, big ? 43 : 42, 2);
            if (big) {
                PutLE(file, 8, 2);
                PutLE(file, 0, 2);
            }
            PutLE(file, file.size() + offsetBytes, offsetBytes);
            // One entry: a width of 5.
            PutLE(file, 1, big ? 8 : 2);
            PutLE(file, 256, 2);
            PutLE(file, 3, 2);
            PutLE(file, 1, offsetBytes);
            PutLE(file, 5, offsetBytes);
            file += std::string(present, '\0');
            const std::vector<uint8_t> exact(file.begin(), file.end());
            const TTiffDirectories tiff(exact.data(), exact.size());
            std::vector<bool> whole;
            const bool ended = tiff.Walk([&](const TTiffDirectories::Directory& directory) {
                whole.push_back(directory.whole);
                return true;
            });
            EXPECT_EQ(whole, std::vector<bool>{present == offsetBytes});
            EXPECT_EQ(ended, present == offsetBytes);
        }
    }
}

// Directories at distinct offsets whose entries overlap: each claims more
// than half the file, so the walk ends at the second rather than visiting
// a thousand directories of a thousand entries each.
TEST(TiffDirectories, OverlappingDirectoriesEndTheChain)
{
    const size_t kDirectories = 1000, kEntries = 1000;
    // Entry counts every 6 bytes from offset 8; each directory's next
    // offset lies 2 + 12 * kEntries bytes after its count.
    const size_t nextFrom = 8 + 2 + 12 * kEntries;
    std::string file(nextFrom + 6 * kDirectories + 4, '\0');
    const auto put = [&file](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    file.replace(0, 4, "II*\0", 4);
    put(4, 8, 4);
    for (size_t i = 0; i < kDirectories; ++i) {
        put(8 + 6 * i, kEntries, 2);
        put(nextFrom + 6 * i, i + 1 < kDirectories ? 8 + 6 * (i + 1) : 0, 4);
    }
    const TTiffDirectories tiff(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    size_t visited = 0;
    const bool ended = tiff.Walk([&](const TTiffDirectories::Directory& directory) {
        EXPECT_EQ(directory.entries, kEntries);
        ++visited;
        return true;
    });
    EXPECT_LE(visited, 2u);
    EXPECT_FALSE(ended);
}
