// Colour profiles whose tables would cost the colour library seconds and
// hundreds of megabytes are not given to it; real profiles are, and a
// profile cut anywhere is read without a step outside it.
#include <gtest/gtest.h>

#include "platform/icm/ProfileBounds.h"
#include "platform/icm/SrgbTransform.h"
#include "tests/support/BoundedChild.h"
#include "tests/support/ColourPictures.h"
#include "tests/support/HostileProfiles.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool WithinBounds(const std::vector<uint8_t>& profile) { return ProfileWithinBounds(profile.data(), profile.size()); }

std::vector<uint8_t> WithTable(const std::string& tag) { return Bytes(hostile::IccProfile({{"A2B0", tag}})); }

}  // namespace

TEST(ProfileBounds, RealProfilesAreTakenAndProfilesPastTheBoundsAreNot)
{
    const struct {
        const char* name;
        std::vector<uint8_t> profile;
        bool taken;
    } rows[] = {
        {"Adobe RGB", ProfileOf(TestSpace::AdobeRgb), true},
        {"Display P3", ProfileOf(TestSpace::DisplayP3), true},
        {"a lutAtoB grid of 33 points a side", WithTable(hostile::LutAtoBTag(33)), true},
        {"a 16-bit grid of 33 points a side", WithTable(hostile::Lut16Tag(33)), true},
        // 103^3 points of three 16-bit values: 6.5 MB, every byte there.
        {"a lutAtoB grid of 103 points a side", WithTable(hostile::LutAtoBTag(103)), false},
        {"a 16-bit grid claiming 255 points a side", WithTable(hostile::Lut16Tag(255, false)), false},
        {"a lutAtoB grid claiming 255 points a side", WithTable(hostile::LutAtoBTag(255, false)), false},
        {"a lutAtoB grid claiming 33 points it does not hold", WithTable(hostile::LutAtoBTag(33, false)), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WithinBounds(row.profile), row.taken);
        EXPECT_EQ(TSrgbTransform(row.profile, TSrgbTransform::TLayout::Rgb8).IsValid(), row.taken);
    }
}

TEST(ProfileBounds, AGridWithinTheBoundsIsWhatConvertsThePixels)
{
    // The fixtures' grids are live: all zeros, the colour comes out black.
    const TSrgbTransform transform(WithTable(hostile::LutAtoBTag(33)), TSrgbTransform::TLayout::Rgb8);
    ASSERT_TRUE(transform.IsValid());
    uint8_t pixel[3] = {200, 60, 40};
    transform.Convert(pixel, 1);
    EXPECT_LE(pixel[0] + pixel[1] + pixel[2], 3);
}

TEST(ProfileBounds, TagsAndTablesOutsideTheProfileAreRefused)
{
    std::vector<uint8_t> pastEnd = ProfileOf(TestSpace::AdobeRgb);
    // The first tag's size grown past the profile's end.
    pastEnd[132 + 8] = 0x7F;
    std::vector<uint8_t> tooManyTags = ProfileOf(TestSpace::AdobeRgb);
    tooManyTags[128] = 0x10;
    EXPECT_FALSE(WithinBounds(pastEnd));
    EXPECT_FALSE(WithinBounds(tooManyTags));
    EXPECT_FALSE(WithinBounds(std::vector<uint8_t>(kMaxColourProfileBytes + 1, 0)));
    EXPECT_FALSE(ProfileWithinBounds(nullptr, 0));
}

// A table's parametric curve holds the parameters of its function type,
// of which there are five (a copy of exactly the profile's size, for the
// address sanitizer).
TEST(ProfileBounds, ParametricCurvesHoldTheParametersOfTheirFunction)
{
    const unsigned parameters[] = {1, 3, 4, 5, 7, 7};
    for (unsigned type = 0; type < std::size(parameters); ++type)
        for (const unsigned given : {parameters[type] - 1, parameters[type]}) {
            SCOPED_TRACE("function type " + std::to_string(type) + ", " + std::to_string(given) + " parameters");
            // A lutAtoB of one channel in and out with only its B curve.
            std::string table = "mAB ";
            hostile::Put32(table, 0);
            table += std::string{1, 1, 0, 0};
            for (const uint32_t offset : {32u, 0u, 0u, 0u, 0u})
                hostile::Put32(table, offset);
            table += "para";
            hostile::Put32(table, 0);
            hostile::Put16(table, type);
            hostile::Put16(table, 0);
            for (unsigned i = 0; i < given; ++i)
                hostile::Put32(table, 0x00010000);
            EXPECT_EQ(WithinBounds(WithTable(table)), type < 5 && given == parameters[type]);
        }
}

// Entries of the tag table may all name one tag: a megabyte of them naming
// one "mpet" tag of tens of thousands of elements is judged at once, by the
// counts real profiles stay within (the work runs in a child stopped at a
// deadline).
TEST(ProfileBounds, EntriesAndElementsAreBoundedByWhatRealProfilesHold)
{
    struct Case {
        uint32_t entries, elements;
        bool taken;
    };
    for (const Case c : {Case{40000, 60000, false}, Case{kMaxProfileTags + 1, 1, false},
                         Case{1, kMaxProfileElements + 1, false}, Case{kMaxProfileTags, kMaxProfileElements, true},
                         Case{1, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.elements) + " elements");
        const std::vector<uint8_t> profile = Bytes(hostile::SharedElementsProfile(c.entries, c.elements));
        const BoundedResult result = RunBounded([&] { return WithinBounds(profile) ? 1 : 0; }, int64_t{256} << 20, 60);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.value, c.taken ? 1 : 0);
    }
}

// Every cut of a profile with tables of every kind: read within the cut
// (the address sanitizer tells), and never taken once a table is cut.
TEST(ProfileBounds, CutProfilesAreReadWithinTheirBytes)
{
    const std::string whole = hostile::IccProfile({{"A2B0", hostile::LutAtoBTag(3)},
                                                   {"A2B1", hostile::Lut16Tag(3)},
                                                   {"rTRC", hostile::IdentityCurve()}});
    ASSERT_TRUE(WithinBounds(Bytes(whole)));
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(WithinBounds(cut)) << "cut at " << size;
    }
}
