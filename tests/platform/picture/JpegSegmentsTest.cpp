// Only a whole JPEG reaches its end marker: every cut of one, however
// short, is told apart, and no cut is read past. Restart markers, which
// cameras put inside the scan data, are part of the scan.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/picture/JpegSegments.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/LibJpegPictures.h"

namespace {

std::vector<int> Markers(const std::vector<uint8_t>& jpeg, TJpegWalk& walk)
{
    std::vector<int> markers;
    walk = WalkJpegSegments(jpeg.data(), jpeg.size(), [&](uint8_t marker, const uint8_t*, size_t) {
        markers.push_back(marker);
        return true;
    });
    return markers;
}

}  // namespace

TEST(JpegSegments, OnlyAWholeFileReachesItsEnd)
{
    const QByteArray baseline = PhotoLikeJpeg(QSize(64, 48), false);
    const QByteArray progressive = PhotoLikeJpeg(QSize(64, 48), true);
    const std::vector<uint8_t> restarts = CompressJpeg({.width = 64, .height = 48, .restartRows = 1});
    const struct {
        const char* name;
        std::vector<uint8_t> whole;
    } files[] = {
        {"baseline", {baseline.begin(), baseline.end()}},
        {"progressive", {progressive.begin(), progressive.end()}},
        {"restart every row of blocks", restarts},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_FALSE(file.whole.empty());
        for (size_t size = 0; size <= file.whole.size(); ++size) {
            // A copy of exactly the cut's size, so a read past it is caught.
            const std::vector<uint8_t> cut(file.whole.begin(), file.whole.begin() + long(size));
            ASSERT_EQ(JpegReachesItsEnd(cut.data(), cut.size()), size == file.whole.size()) << "cut at " << size;
        }
    }
}

TEST(JpegSegments, RestartMarkersAreScanData)
{
    // Ten rows of blocks, so that the restart markers count through all
    // eight numbers and start again.
    const std::vector<uint8_t> plain = CompressJpeg({.width = 64, .height = 160});
    const std::vector<uint8_t> restarts = CompressJpeg({.width = 64, .height = 160, .restartRows = 1});
    std::set<int> restartMarkers;
    for (size_t i = 0; i + 1 < restarts.size(); ++i)
        if (restarts[i] == 0xFF && restarts[i + 1] >= 0xD0 && restarts[i + 1] <= 0xD7)
            restartMarkers.insert(restarts[i + 1]);
    ASSERT_EQ(restartMarkers.size(), 8u);
    TJpegWalk walk;
    std::vector<int> expected = Markers(plain, walk);
    ASSERT_EQ(walk, TJpegWalk::ReachedEnd);
    // The encoder's segments with the restart interval before the scan.
    expected.insert(expected.end() - 1, 0xDD);
    EXPECT_EQ(Markers(restarts, walk), expected);
    EXPECT_EQ(walk, TJpegWalk::ReachedEnd);
}
