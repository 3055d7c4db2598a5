/*
 * Exercises an in-memory stream, a file stream and path-splitting helpers only through their
 * public calls. The memory-stream tests pin down how size, position and content relate: writing
 * past the end grows the stream and fills the gap with zeros, reading past it gives short counts
 * or throws, and size changes keep or zero bytes. The file tests round-trip exact bytes, check
 * that reloading reuses the block already held, and that failed opens throw. One table drives all
 * four path extractors at once.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileName.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/MemoryStream.h"
#include "tests/support/TempDir.h"

TEST(MemoryStream, WriteSeekReadAndGrow)
{
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.GetSize(), 5);
    s.SetPosition(10);
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.GetSize(), 11);
    // Writing at position 10 of a 5-byte stream leaves bytes 5 to 9 as zeros; index 7 is one of
    // them.
    EXPECT_EQ(s.Memory()[7], 0);
    s.SetPosition(1);
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    s.SetPosition(11);
    // At the end Read just returns 0, while ReadBuffer throws when it cannot fill the whole count.
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
}

TEST(MemoryStream, GrowingBySizeReadsZerosAndReservingKeepsTheContent)
{
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    // Reserve only makes room: size, position and the three bytes all stay as they were.
    s.Reserve(1 << 20);
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()), 3), "abc");
    // Bytes a shrink gave up come back as zeros, not as what they held.
    s.SetSize(1);
    s.SetSize(4096);
    EXPECT_EQ(s.Memory()[0], 'a');
    for (int i = 1; i < 4096; ++i)
        ASSERT_EQ(s.Memory()[i], 0) << i;
    s.SetPosition(1);
    s.WriteBuffer("xyz", 3);
    // Trace: "xyz" at 1 gives "axyz" then zeros; shrinking to 2 keeps "ax"; writing at 6 fills 2
    // to 5 with zeros, so size 7 reads "ax\0\0\0\0!".
    s.SetSize(2);
    s.SetPosition(6);
    s.WriteBuffer("!", 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()), 7), std::string("ax\0\0\0\0!", 7));
}

TEST(MemoryStream, FileRoundTripAndCopy)
{
    TempDir dir;
    TMemoryStream s;
    const std::string bytes("a\0b\r\nc", 6);
    s.WriteBuffer(bytes.data(), 6);
    s.SaveToFile(dir / "x.bin");
    EXPECT_EQ(ReadFileBytes(dir / "x.bin"), bytes);

    TMemoryStream t;
    t.LoadFromFile(dir / "x.bin");
    ASSERT_EQ(t.GetSize(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.Memory()), 6), bytes);

    TMemoryStream u;
    // A count of 0 copies all six bytes of t here.
    u.CopyFrom(t, 0);
    EXPECT_EQ(u.GetSize(), 6);
    EXPECT_THROW(t.LoadFromFile(dir / "missing"), EFOpenError);
    EXPECT_EQ(t.GetSize(), 6) << "a failed load keeps the content";
}

TEST(MemoryStream, ReloadFromFileTakesEachFileWholeInTheMemoryItHas)
{
    TempDir dir;
    const std::string large(100000, 'L');
    dir.Write("large.bin", large);
    dir.Write("small.bin", "small");
    TMemoryStream s;
    s.ReloadFromFile(dir / "large.bin");
    ASSERT_EQ(s.GetSize(), int64_t(large.size()));
    const uint8_t* block = s.Memory();
    s.SetPosition(10);
    // The position of 10 is reset to 0, and the 5 bytes land in the block the 100000 bytes used.
    s.ReloadFromFile(dir / "small.bin");
    ASSERT_EQ(s.GetSize(), 5);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.Memory(), block) << "the smaller file goes where the larger was";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 5), "small");
    s.ReloadFromFile(dir / "large.bin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.GetSize())), large);

    // Unlike LoadFromFile, a failed reload leaves the stream empty rather than keeping the old
    // content.
    EXPECT_THROW(s.ReloadFromFile(dir / "missing"), EFOpenError);
    EXPECT_EQ(s.GetSize(), 0);
    // A second argument of 99999, one short of the file's 100000 bytes, also throws and empties
    // the stream.
    EXPECT_THROW(s.ReloadFromFile(dir / "large.bin", 99999), EFOpenError);
    EXPECT_EQ(s.GetSize(), 0);
}

TEST(FileStream, CreateFailsInMissingFolder)
{
    TempDir dir;
    EXPECT_THROW(TFileStream(dir / "no/such/file", fmCreate), EFCreateError);
    // A folder opened for reading throws EFOpenError.
    EXPECT_THROW(TFileStream(dir.Path().string(), fmOpenRead), EFOpenError);
}

TEST(FileName, SplitsAtBothSeparators)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
        const char* safe;
    };
    // Dots in folder names never count as extensions; "." and ".." give "." as extension and an
    // empty safe name, and a trailing separator gives an empty name.
    const Case cases[] = {
        {"C:\\Art\\rose.JPG", "rose.JPG", "C:\\Art\\", ".JPG", "rose.JPG"},
        {"/home/u/a.b/c", "c", "/home/u/a.b/", "", "c"},
        {"mixed\\dir/x.tar.gz", "x.tar.gz", "mixed\\dir/", ".gz", "x.tar.gz"},
        {"../x", "x", "../", "", "x"},
        {"..", "..", "", ".", ""},
        {"a/.", ".", "a/", ".", ""},
        {"", "", "", "", ""},
        {"dir/", "", "dir/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(SafeFileName(c.path), c.safe) << c.path;
    }
    // Only the last component's extension changes; a name without one gets the new one appended.
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\pic.jpg", ".png"), "C:\\a.b\\pic.png");
    EXPECT_EQ(ChangeFileExt("/a.b/pic", ".png"), "/a.b/pic.png");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\x\\"), "C:\\x\\");
}
