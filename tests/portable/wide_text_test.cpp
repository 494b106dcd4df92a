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
    for (std::size_t i = 3; i < text.size(); ++i) EXPECT_GE(static_cast<unsigned char>(text[i]), 0x80) << i;
    EXPECT_EQ(WideLength(text), 4u);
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

// The euro sign is the single byte 0x80: the byte after it is a character
// of its own, a separator or a list's comma among them.
TEST(Cp936, TheEuroSignIsOneByte) {
    EXPECT_TRUE(EndsWithCharacter("C:\\Shop\x80\\", '\\'));
    EXPECT_EQ(FindFirstCharacter("a\x80,b.exe", ','), 2u);
    EXPECT_EQ(FindFirstCharacter("app.exe|Shop\x80|Desc", '|', 8), 13u);
    EXPECT_EQ(FindCharacterwise("\x80" "A", "A", 0, false), 1u);
    EXPECT_EQ(WideLength("\x80\xB0\xB2x"), 3u);
    // Before an escape, the escape is still read as one.
    AnsiText text = "\x80";
    AppendWideEscape(u'\xD55C', text);
    std::size_t units = 0;
    char16_t escaped = 0;
    WalkEscapedText(text, [&](ByteView run) { EXPECT_EQ(run, "\x80"); }, [&](char16_t unit) {
        escaped = unit;
        ++units;
    });
    EXPECT_EQ(units, 1u);
    EXPECT_EQ(escaped, u'\xD55C');
}

TEST(Cp936, OnlyWellFormedTextsAreCodePage936) {
    const struct {
        std::string text;
        bool wellFormed;
    } cases[] = {
        {"", true},
        {"plain ASCII\\", true},
        {"\xB0\xB2\xD7\xB0", true},  // 安装
        {"\x80", true},               // the euro sign
        {"\x81\x40\x81\x7E\x81\x80\xFE\xFE\x81\x5C", true},
        {"\xFF\x80\xFF\x82\xFF\x8E", false},  // an escape (of '.')
        {"\xFF", false},
        {"\xB0", false},      // a lone lead byte
        {"\xB0 ", false},     // a blank is no trail byte
        {"\xB0\x3F", false},  // nor is '?'
        {"\xB0\x7F", false},
        {"\xB0\xFF", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWellFormedCp936(c.text), c.wellFormed) << testing::PrintToString(c.text);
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

TEST(WideText, TheEuroSignBeforeALackingCharacterComesBackWhole) {
    EXPECT_EQ(WideOf(Cp936Of(L"\u20AC\uD55C\u20AC\\")), L"\u20AC\uD55C\u20AC\\");
    EXPECT_EQ(Cp936Of(L"\u20AC\\"), "\x80\\");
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
