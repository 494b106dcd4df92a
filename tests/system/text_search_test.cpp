// Character-wise code page 936 searches and TextBetween.
#include <gtest/gtest.h>

#include "system/default_folder.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

// "表" is B1 ED; "\x81\x5C" is a double-byte character whose second byte is "\".
constexpr const char* kCharacterEndingInSeparator = "\x81\x5C";

// Positions count bytes from 1, both where the search starts and where the text was found. In
// "a<b>c" the "b" has index 2, so its position is 3. Position -1 comes with an empty text and
// means that a marker was not found.
struct TextBetweenCase {
    const char* name;
    std::string text, start, end;
    int startPosition;
    bool ignoreCase;
    std::string expected;
    int expectedPosition;
};

class TextBetweenTable : public testing::TestWithParam<TextBetweenCase> {};

TEST_P(TextBetweenTable, GivesTextAndPosition) {
    const TextBetweenCase& c = GetParam();
    // No case expects this value, so a TextBetween that leaves the position untouched when it
    // finds nothing fails the check for -1.
    int position = 12345;
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.startPosition, c.ignoreCase, position), c.expected);
    EXPECT_EQ(position, c.expectedPosition);
}

// Adjacent markers and a missing marker both give an empty text; only the position (3 against -1)
// tells them apart. Start position 2 in "<1><2>" begins at index 1, past the first "<", so the "2"
// at index 4 is reported as 5. The last argument turns each case's name into the test's name, so
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    TextSearch, TextBetweenTable,
    testing::Values(
        TextBetweenCase{"Basic", "a<b>c", "<", ">", kFromFirstByte, false, "b", 3},
        TextBetweenCase{"MarkersAdjacent", "x<>y", "<", ">", kFromFirstByte, false, "", 3},
        TextBetweenCase{"NoStartMarker", "abc", "<", ">", kFromFirstByte, false, "", -1},
        TextBetweenCase{"NoEndMarker", "a<bc", "<", ">", kFromFirstByte, false, "", -1},
        TextBetweenCase{"EndMarkerOnlyBeforeStart", "a>b<c", "<", ">", kFromFirstByte, false, "", -1},
        TextBetweenCase{"FirstOccurrencesDecide", "<1><2>", "<", ">", kFromFirstByte, false, "1", 2},
        TextBetweenCase{"StartPositionSkips", "<1><2>", "<", ">", 2, false, "2", 5},
        TextBetweenCase{"StartPositionBelowOne", "<1>", "<", ">", -7, false, "1", 2},
        TextBetweenCase{"StartPositionPastEnd", "<1>", "<", ">", 9, false, "", -1},
        TextBetweenCase{"CaseSignificant", "===C:\\Tools\\editor\\x", "===", "\\Editor", kFromFirstByte, false, "", -1},
        TextBetweenCase{"CaseIgnored", "===C:\\Tools\\editor\\x", "===", "\\Editor", kFromFirstByte, true, "C:\\Tools",
                        4},
        // A trailing byte 0x5C inside a double-byte character is no separator.
        TextBetweenCase{"SeparatorInsideCharacter", "===A\x81\x5C" "Ed\\Ed", "===", "\\Ed", kFromFirstByte, false,
                        "A\x81\x5C" "Ed", 4},
        // Trailing bytes that look like letters are not folded.
        TextBetweenCase{"DoubleByteNotFolded", "<\x81" "a>", "<\x81" "A", ">", kFromFirstByte, true, "", -1},
        TextBetweenCase{"ChineseMarkers", "\xB0\xB2\xD7\xB0\xC3\xFB\xB3\xC6", "\xB0\xB2", "\xB3\xC6", kFromFirstByte,
                        false, "\xD7\xB0\xC3\xFB", 3}),  // 安装名称
    [](const testing::TestParamInfo<TextBetweenCase>& info) { return std::string(info.param.name); });

TEST(TextSearch, MatchesBeginOnlyOnCharacterBoundariesFromTheSearchStart) {
    // "\xB0\x41" is one character: its "A" is not a match...
    EXPECT_EQ(FindCharacterwise("\xB0" "AA", "A", 0, false), 2u);
    // ...but a search that starts on that byte walks from there.
    EXPECT_EQ(FindCharacterwise("\xB0" "AA", "A", 1, false), 1u);
    // An empty search text matches wherever the search may start, the end of the text included: 3
    // is the length of "abc", while 4 lies beyond it.
    EXPECT_EQ(FindCharacterwise("abc", "", 3, false), 3u);
    EXPECT_EQ(FindCharacterwise("abc", "", 4, false), ByteView::npos);
}

// Folding applies to single-byte letters. After the equal pair B1 ED, "A" and "a" still match, but
// 81 61 and 81 41 are two different characters although their second bytes look like "a" and "A".
TEST(TextSearch, EqualIgnoringCaseComparesDoubleByteCharactersAsUnits) {
    EXPECT_TRUE(EqualIgnoringCase("Editor.EXE", "editor.exe"));
    EXPECT_FALSE(EqualIgnoringCase("editor.exe", "editor.ex"));
    EXPECT_TRUE(EqualIgnoringCase("\xB1\xED" "A", "\xB1\xED" "a"));
    EXPECT_FALSE(EqualIgnoringCase("\x81" "a", "\x81" "A"));
}

// The last byte alone does not decide. In the third check it is 5C, the second half of a
// double-byte character, so the text does not end in a separator; with a further "\" it does.
TEST(TextSearch, EndsWithCharacterLooksAtTheLastCharacter) {
    EXPECT_TRUE(EndsWithCharacter("C:\\", '\\'));
    EXPECT_FALSE(EndsWithCharacter("", '\\'));
    EXPECT_FALSE(EndsWithCharacter(std::string("C:\\") + kCharacterEndingInSeparator, '\\'));
    EXPECT_TRUE(EndsWithCharacter(std::string("C:\\") + kCharacterEndingInSeparator + "\\", '\\'));
}

}  // namespace
}  // namespace sfx
