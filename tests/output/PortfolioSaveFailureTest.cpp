// What a failed save tells the user, and what killed saves leave behind:
// a full disk (a real, small file system) is named with its folder, an
// artwork without a picture is named by its title, and the hidden temporary
// files of killed saves go at the next save of the same file unless some
// process still holds them; the user's own hidden files stay.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/Picture.h"
#include "model/Portfolio.h"
#include "model/TemplateLibrary.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/support/BmpFile.h"
#include "tests/support/HeldOpenFile.h"
#include "tests/support/KilledSave.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

// A 24-bit bitmap of noise: it does not deflate.
std::string NoiseBmp(uint32_t w, uint32_t h)
{
    // Each BMP row is padded to a multiple of 4 bytes: a width of 5 takes 15 bytes, rounded to 16;
    // for 640, 1920 is already a multiple.
    const uint32_t stride = (w * 3 + 3) & ~3u;
    std::string bmp = BmpHeaders(w, h, 24, 0, 54, stride * h, 0);
    // A fixed seed gives the same noise on every run; random bytes barely compress, so each
    // 640×480 picture costs about 921600 bytes.
    std::mt19937 random(7);
    for (uint32_t i = 0; i < stride * h; ++i)
        bmp += char(random() & 0xFF);
    return bmp;
}

std::unique_ptr<Portfolio> MakePortfolio(const std::string& path, int artworks)
{
    auto portfolio = std::make_unique<Portfolio>();
    portfolio->SetFileName(path);
    portfolio->SetTemplate(TemplateLibrary::Instance()->GetDefaultTemplate());
    const std::string bmp = NoiseBmp(640, 480);
    for (int i = 0; i < artworks; ++i) {
        TMemoryStream stream;
        stream.WriteBuffer(bmp.data(), int64_t(bmp.size()));
        // Writing leaves the position at the end; it is rewound so LoadFromStream reads the
        // picture from its first byte.
        stream.SetPosition(0);
        auto picture = std::make_unique<Picture>(portfolio.get());
        EXPECT_TRUE(picture->LoadFromStream(stream));
        // The portfolio is handed the raw pointer, so the unique_ptr gives it up.
        portfolio->AddPicture(picture.release());
    }
    return portfolio;
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(PortfolioSaveFailureTest, FullDiskIsNamedWithItsFolderAndTheOldFileStays)
{
    // The file system holds 512 KiB (524288 bytes): room for an empty portfolio but not for three
    // noise pictures of about 900 KB each.
    SmallDisk disk(512 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string path = disk / "portfolio.pfo";
    // An empty portfolio is saved first, so there is an old file whose bytes must survive the
    // failed save.
    ASSERT_TRUE(MakePortfolio(path, 0)->Save());
    const std::string before = ReadFileBytes(path);

    auto portfolio = MakePortfolio(path, 3);
    std::string failure;
    EXPECT_FALSE(portfolio->Save(&failure));
    EXPECT_EQ(failure, "The disk is full: the folder \"" + disk.Path() + "\" has no room left for \"portfolio.pfo\".");
    EXPECT_TRUE(portfolio->IsModified());
    EXPECT_EQ(ReadFileBytes(path), before);
    // No temporary file of the failed save may remain beside portfolio.pfo.
    EXPECT_EQ(Names(disk.Path()), std::set<std::string>{"portfolio.pfo"});
}

TEST(PortfolioSaveFailureTest, ArtworkWithoutPictureIsNamedAndNothingIsWritten)
{
    TempDir dir;
    const std::string path = dir / "p.pfo";
    struct Case {
        const char* title;
        const char* expected;
    };
    // The blank is the second artwork, after the one from MakePortfolio, hence number 2; without a
    // title the message names it by number alone.
    const Case cases[] = {
        {"Night & Day", "The artwork \"Night & Day\" (number 2) has no picture. Give it a picture or remove it, "
                        "then save again."},
        {"", "The artwork number 2 has no picture. Give it a picture or remove it, then save again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto portfolio = MakePortfolio(path, 1);
        auto blank = std::make_unique<Picture>(portfolio.get());
        blank->SetTitle(c.title);
        portfolio->AddPicture(blank.release());
        std::string failure;
        EXPECT_FALSE(portfolio->Save(&failure));
        EXPECT_EQ(failure, c.expected);
        // p.pfo was never saved, so the folder must stay empty: the check comes before any file is
        // written.
        EXPECT_TRUE(Names(dir.Path().string()).empty());
    }
}

TEST(PortfolioSaveFailureTest, APortfolioThatCouldNotBeOpenedAgainIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    const std::string path = dir / "p.pfo";
    ASSERT_TRUE(MakePortfolio(path, 1)->Save());
    const std::string before = ReadFileBytes(path);
    // Words rather than one letter: the file stays small, as the user's does.
    auto text = [](size_t bytes, int seed) {
        std::mt19937 random(seed);
        std::string words;
        while (words.size() < bytes)
            words += std::string(1 + random() % 9, char('a' + random() % 26)) + ' ';
        words.resize(bytes);
        return words;
    };
    struct Case {
        const char* what;
        size_t description;
        bool saves;
    };
    // 20 descriptions of 900 KiB (921600 bytes) together exceed 16 MiB; 20 of 700 KiB, 14336000
    // bytes, stay under.
    const Case cases[] = {{"over the limit", 900 << 10, false}, {"under it", 700 << 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto portfolio = MakePortfolio(path, 20);
        for (int i = 0; i < 20; ++i) {
            portfolio->GetPicture(i)->SetTitle("Study " + std::to_string(i + 1));
            // Artwork 7 (index 6) gets 1000 bytes more and is the longest: 922600 bytes, shown as
            // 0.9 MiB.
            portfolio->GetPicture(i)->SetDescription(text(c.description + (i == 6 ? 1000 : 0), i));
        }
        std::string failure;
        ASSERT_EQ(portfolio->Save(&failure), c.saves) << failure;
        // Either way only p.pfo is in the folder: a refused save leaves no temporary file.
        EXPECT_EQ(Names(dir.Path().string()), std::set<std::string>{"p.pfo"});
        if (!c.saves) {
            EXPECT_EQ(ReadFileBytes(path), before);
            EXPECT_NE(failure.find("more than the 16.0 MiB a portfolio file may hold: the saved file could not be "
                                   "opened again. The longest description (0.9 MiB) is that of the artwork "
                                   "\"Study 7\" (number 7). Shorten the longest texts, then save again."),
                      std::string::npos)
                << failure;
            continue;
        }
        // Under the limit, the saved file must load again with all 20 artworks and artwork 7's
        // long description intact.
        Portfolio opened;
        opened.SetFileName(path);
        ASSERT_TRUE(opened.Load());
        ASSERT_EQ(opened.GetPictureCount(), 20);
        EXPECT_EQ(opened.GetPicture(6)->GetDescription(false), portfolio->GetPicture(6)->GetDescription(false));
    }
}

TEST(PortfolioSaveFailureTest, LeftoversOfKilledSavesGoAtTheNextSaveUnlessHeld)
{
    TempDir dir;
    const std::string path = dir / "p.pfo";
    ASSERT_TRUE(MakePortfolio(path, 0)->Save());
    // The user's own hidden files, some shaped like temporary names.
    const std::set<std::string> users{".save-backup", ".save-thesis", ".za2024", ".save-AbC123", ".zaQw3rTy",
                                      "notes.txt"};
    for (const std::string& name : users)
        dir.Write(name, std::string(1000, 'x'));
    // Each killed save removes what the one before it left, unless held.
    const std::string held = *LeaveKilledSave(path).begin();
    HeldOpenFile holder(dir / held);
    ASSERT_TRUE(holder.Holds(dir / held));
    const std::string others = *LeaveKilledSave(path).begin();
    // Another user's file is not ours to remove (only root can make one).
    const bool othersFile = ::chown((dir / others).c_str(), 65534, 65534) == 0;
    const std::string killed = *LeaveKilledSave(path).begin();

    std::string failure;
    // The real save must remove only the third killed save's leftover and keep the user's files,
    // including those shaped like temporary names.
    ASSERT_TRUE(MakePortfolio(path, 1)->Save(&failure)) << failure;
    std::set<std::string> expected = users;
    expected.insert({"p.pfo", held});
    if (othersFile)
        expected.insert(others);
    EXPECT_EQ(Names(dir.Path().string()), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / killed));
}

} // namespace
