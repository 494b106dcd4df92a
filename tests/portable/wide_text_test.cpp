// Code page 936 texts that carry UTF-16 units code page 936 cannot hold.
#include <gtest/gtest.h>

#include "utils/cp936.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

class WideEscapeTable : public ::testing::TestWithParam<char16_t> {};

TEST_P(WideEscapeTable, RoundTripsAsThreeDoubleByteCharactersWithoutAscii) {
    AnsiText text = "C:\\";
    AppendWideEscape(GetParam(), text);
    ASSERT_EQ(text.size(), 3 + kWideEscapeSize);
    for (std::size_t i = 3; i < text.size(); ++i) EXPECT_TRUE(IsLeadByte(text[i])) << i;
    char16_t unit = 0;
    ASSERT_TRUE(ReadWideEscape(text, 3, unit));
    EXPECT_EQ(unit, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Units, WideEscapeTable,
                         ::testing::Values(u'\x0001', u'\\', u'\x00E9', u'\xAC00', u'\xD83D', u'\xDE00', u'\xF8F5',
                                           u'\xFFFF'));

TEST(WideEscape, CharacterwiseRulesSeeOnlyTheRealSeparators) {
    // "C:\<Hangul>\" : the escape in the middle is no separator, the last "\" is.
    AnsiText folder = "C:\\";
    AppendWideEscape(u'\xD55C', folder);
    EXPECT_FALSE(EndsWithCharacter(folder, '\\'));
    folder += "\\";
    EXPECT_TRUE(EndsWithCharacter(folder, '\\'));
    EXPECT_EQ(FindLastCharacter(folder, '\\'), folder.size() - 1);
    const AnsiText spec = folder + "app.exe|Link";
    EXPECT_EQ(FindFirstCharacter(spec, '|'), folder.size() + 7);
    EXPECT_EQ(FindFirstCharacter(spec, '.'), folder.size() + 3);
}

TEST(WideEscape, IncompleteOrForeignSequencesAreNoEscapes) {
    AnsiText text;
    AppendWideEscape(u'\xAC00', text);
    char16_t unit = 0;
    EXPECT_FALSE(ReadWideEscape(text.substr(0, kWideEscapeSize - 2), 0, unit));
    AnsiText changed = text;
    changed[3] = '\x41';  // a trail byte outside 0x80..0xBF
    EXPECT_FALSE(ReadWideEscape(changed, 0, unit));
    changed = text;
    changed[5] = '\x90';  // the last part holds four bits only
    EXPECT_FALSE(ReadWideEscape(changed, 0, unit));
    EXPECT_FALSE(ReadWideEscape(text, 1, unit));
}

#if defined(_WIN32)
// 安装 in code page 936.
constexpr char kInstall936[] = "\xb0\xb2\xd7\xb0";

TEST(WideText, Cp936TextsConvertBothWays) {
    EXPECT_EQ(WideOf(kInstall936), L"\u5B89\u88C5");
    EXPECT_EQ(Cp936Of(L"\u5B89\u88C5"), kInstall936);
    EXPECT_EQ(WideOf(std::string("ab\0cd", 5)), L"ab");  // as the ANSI functions read it
}

TEST(WideText, NamesCodePage936LacksTravelAsEscapesAndComeBackWhole) {
    const std::wstring folder = L"C:\\\uD55C\uAE00\\\u5B89\u88C5\\\U0001F600\\";
    const AnsiText text = Cp936Of(folder);
    EXPECT_EQ(text.find('?'), AnsiText::npos);
    EXPECT_NE(text.find(kInstall936), AnsiText::npos);
    EXPECT_TRUE(EndsWithCharacter(text, '\\'));
    EXPECT_EQ(WideOf(text), folder);
    AnsiText strict;
    EXPECT_FALSE(StrictCp936Of(folder, strict));
    EXPECT_TRUE(StrictCp936Of(L"\u5B89\u88C5", strict));
    EXPECT_EQ(strict, kInstall936);
}

TEST(WideText, NoBestFitLookAlikes) {
    // Capital A with grave has no code page 936 form, only look-alikes.
    EXPECT_EQ(WideOf(Cp936Of(L"x\u00C0y")), L"x\u00C0y");
}

TEST(WideText, Utf8ConvertsStrictly) {
    std::wstring wide;
    ASSERT_TRUE(WideOfUtf8("\xe5\xae\x89\xe8\xa3\x85", wide));
    EXPECT_EQ(wide, L"\u5B89\u88C5");
    EXPECT_FALSE(WideOfUtf8("\xe5\xae", wide));
    EXPECT_EQ(Utf8Of(L"\u5B89\u88C5"), "\xe5\xae\x89\xe8\xa3\x85");
}
#endif

}  // namespace
}  // namespace sfx
