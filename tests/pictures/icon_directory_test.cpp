/*
 * Checks the path an icon takes from file bytes to a window: ReadIconDirectory splits the file
 * into entries, a Choose function returns the index of one, and ReadIconImageInfo measures the
 * image that entry refers to. The choosers look only at the entries, so their tests build entries
 * by hand with empty images. Reading tests start from a fixture and change or cut its bytes. An
 * entry's image is a view into the file's buffer, which therefore has to outlive the entries.
 */
#include <gtest/gtest.h>

#include "pictures/icon_directory.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

TEST(IconDirectory, TakesTheLastEntryForBothIconsWhenAllColourCountsAreZero) {
    const ByteBuffer file = test::PictureFixture("true-colour.ico");
    const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(file);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].width, 48);
    EXPECT_EQ(entries[1].width, 32);
    EXPECT_EQ(entries[2].width, 16);
    for (const IconDirectoryEntry& entry : entries) EXPECT_EQ(entry.colourCount, 0);

    // Entry 1 is 32 wide and entry 2 is 16 wide, yet width alone does not decide: a colour count
    // of 0 never qualifies, so both choices fall back to the last index.
    EXPECT_EQ(ChooseLargeIconEntry(entries), 2u);
    EXPECT_EQ(ChooseSmallIconEntry(entries), 2u);
    IconImageInfo info;
    ASSERT_TRUE(ReadIconImageInfo(entries[2].image, info));
    EXPECT_EQ(info.width, 16);
    // An icon's bitmap header stores the height of the colour rows and mask rows together, so 16
    // here means the stored value was halved.
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.bitCount, 32u);
    EXPECT_FALSE(info.png);
}

// Pairs of width and colour count in directory order, with the indexes expected for the large and
// the small icon.
struct ChoiceCase {
    std::vector<std::pair<int, int>> widthsAndColours;
    std::size_t large;
    std::size_t small;
};

class ChoosesWindowIcons : public testing::TestWithParam<ChoiceCase> {};

// A large icon needs width 32 and a small one width 16, both with enough colours: 16 is enough, 8
// is not. In {32, 8}, {16, 16}, {48, 16} nothing qualifies as large, so index 2 is taken, while
// the small icon is index 1.
TEST_P(ChoosesWindowIcons, FirstQualifyingEntryElseTheLast) {
    std::vector<IconDirectoryEntry> entries;
    for (const auto& [width, colours] : GetParam().widthsAndColours) {
        entries.push_back({std::uint8_t(width), std::uint8_t(colours), ByteView()});
    }
    EXPECT_EQ(ChooseLargeIconEntry(entries), GetParam().large);
    EXPECT_EQ(ChooseSmallIconEntry(entries), GetParam().small);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, ChoosesWindowIcons,
    testing::Values(ChoiceCase{{{32, 16}, {16, 16}}, 0, 1}, ChoiceCase{{{16, 16}, {32, 16}}, 1, 0},
                    ChoiceCase{{{32, 0}, {16, 0}, {48, 0}}, 2, 2},           // true colour: the last
                    ChoiceCase{{{32, 8}, {16, 16}, {48, 16}}, 2, 1},          // 8 colours do not qualify
                    ChoiceCase{{{48, 16}}, 0, 0},                             // one image gives both
                    ChoiceCase{{{32, 16}, {32, 255}, {16, 0}, {24, 4}}, 0, 3}, // first 32 wins
                    ChoiceCase{{{16, 255}, {32, 16}, {16, 16}}, 1, 0}));

// Above 96 DPI: the image nearest 16 or 32 pixels times DPI / 96.
TEST(IconDirectory, ChoosesTheImageNearestTheSizeForTheDpi) {
    // At 120 DPI a small icon wants 16 × 120 / 96 = 20 pixels: 16 is 4 away and 32 is 12 away, so
    // index 0 wins. For 24 both are 8 away and the larger is taken. Between two images of the same
    // width the first one stays.
    const struct {
        std::vector<int> widths;
        int size;
        std::size_t expected;
    } cases[] = {
        {{16, 32, 48, 64}, 20, 0},   {{16, 32, 48, 64}, 24, 1}, {{16, 32, 48, 64}, 40, 2},
        {{16, 32, 48, 64}, 48, 2},   {{64, 48, 32, 16}, 64, 0}, {{16, 32, 0}, 200, 2},  // 0 is 256
        {{16, 32, 32}, 30, 1},       {{48}, 20, 0},             {{16, 24, 32}, 20, 1},  // equally near: the larger
    };
    for (const auto& c : cases) {
        std::vector<IconDirectoryEntry> entries;
        for (const int width : c.widths) entries.push_back({std::uint8_t(width), 0, ByteView()});
        EXPECT_EQ(ChooseNearestIconEntry(entries, c.size), c.expected) << c.size;
    }
}

TEST(IconDirectory, ReadsNothingFromDamagedOrForeignFiles) {
    using namespace std::literals;
    const ByteBuffer valid = test::PictureFixture("true-colour.ico");
    // The s suffix keeps the zero bytes, which a plain C string would end at.
    const ByteBuffer typeThree = "\0\0\x03\0"s + valid.substr(4);
    const ByteBuffer reserved = "\x01\0"s + valid.substr(2);
    const ByteBuffer noImages = valid.substr(0, 4) + "\0\0"s + valid.substr(6);
    // The cut at 6 + 2 * 16 leaves the header and two of the three promised entries; the directory
    // is then refused whole, not returned with two.
    for (const ByteView file : {ByteView(), ByteView(valid).substr(0, 5), ByteView(typeThree), ByteView(reserved),
                                ByteView(noImages), ByteView(valid).substr(0, 6 + 2 * 16), "BM not an icon"sv}) {
        EXPECT_TRUE(ReadIconDirectory(file).empty());
    }
}

TEST(IconDirectory, CutsImagesToTheFileAndRejectsIncompleteOnes) {
    const ByteBuffer valid = test::PictureFixture("true-colour.ico");
    const ByteBuffer cut = valid.substr(0, valid.size() - 10);
    const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(cut);
    ASSERT_EQ(entries.size(), 3u);
    // The last image is shortened to end exactly where the file does, and its entry stays in the
    // list so that indexes still match the directory.
    EXPECT_EQ(entries[2].image.data() + entries[2].image.size(), cut.data() + cut.size());
    IconImageInfo info;
    EXPECT_TRUE(ReadIconImageInfo(entries[0].image, info));
    EXPECT_FALSE(ReadIconImageInfo(entries[2].image, info)) << "its mask runs past the file";

    ByteBuffer offsetPastEnd = valid;
    // The offset field is at byte 12 of a 16-byte entry, and the third entry starts at 6 + 2 * 16.
    offsetPastEnd.replace(6 + 2 * 16 + 12, 4, "\xFF\xFF\xFF\x7F", 4);
    EXPECT_TRUE(ReadIconDirectory(offsetPastEnd)[2].image.empty());
}

// The system puts biClrUsed table entries before the bits at any depth, and
// three masks after a 40-byte header with bit fields: an image must hold them.
TEST(IconDirectory, CountsTheColourTableAndMasksTheSystemReads) {
    const ByteBuffer file = test::PictureFixture("true-colour.ico");
    // Copied out of the file so that the image can grow; it has no spare bytes, so each case's
    // extra bytes alone decide whether the table or masks fit.
    const ByteBuffer exact(ReadIconDirectory(file)[2].image);
    struct Case {
        const char* what;
        // Offset in the bitmap header: 32 is biClrUsed, 16 is biCompression, where 3 means bit
        // fields.
        std::size_t field;
        std::uint32_t value;
        std::size_t extraBytes;
        bool readable;
    };
    // A table entry takes 4 bytes, so 16 need 64, and three masks need 12. With 0xFFFFFFFF entries
    // the table size would wrap to -4 in 32-bit arithmetic and seem to fit, so the sum has to be
    // made in a wider type or bounded first.
    const Case cases[] = {
        {"16 table entries, bytes for none", 32, 16, 0, false},
        {"16 table entries, bytes for 15", 32, 16, 60, false},
        {"16 table entries, bytes for all", 32, 16, 64, true},
        {"a table of 4 billion entries", 32, 0xFFFFFFFF, 64, false},
        {"bit fields, no bytes for the masks", 16, 3, 0, false},
        {"bit fields with their masks", 16, 3, 12, true},
    };
    for (const Case& c : cases) {
        ByteBuffer image = exact + ByteBuffer(c.extraBytes, '\0');
        for (int i = 0; i < 4; ++i) image[c.field + i] = char(c.value >> (8 * i));
        IconImageInfo info;
        EXPECT_EQ(ReadIconImageInfo(image, info), c.readable) << c.what;
    }
}

TEST(IconDirectory, SizesPngImagesFromTheirHeader) {
    const ByteBuffer file = test::PictureFixture("png-image.ico");
    const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(file);
    ASSERT_EQ(entries.size(), 1u);
    IconImageInfo info;
    ASSERT_TRUE(ReadIconImageInfo(entries[0].image, info));
    EXPECT_TRUE(info.png);
    // A directory entry's one-byte width cannot hold 256, so the size has to come from the PNG
    // data itself.
    EXPECT_EQ(info.width, 256);
    EXPECT_EQ(info.height, 256);
}

}  // namespace
}  // namespace sfx
