/*
 * Checks how text from outside is taken in: UTF-8 input becomes code page 936 bytes or is refused
 * with a reason and an offset, text files lose a leading BOM and get CRLF line ends, and file
 * names get a key that sets letter case aside. Two tables drive the conversion tests, one of
 * accepted and one of refused inputs. The key is compared with the platform's own upper-case
 * mapping across the code page, a comparison that is skipped where the needed locale is absent.
 */
#include "checks/text_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

#include "platform/platform.h"

namespace sfx::packer {
namespace {

struct ConversionCase {
    const char* label;
    std::string input;
    std::string expected;  // code page 936 bytes when accepted
};

// Test names show the label, not the bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.label; }

class AcceptedText : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(AcceptedText, BecomesCodePage936Bytes) {
    AnsiText result;
    TextProblem problem;
    // Stops here on a refusal, so that the bytes are compared only after a successful conversion.
    ASSERT_TRUE(ConvertToCodePage936(GetParam().input, result, problem)) << problem.reason;
    EXPECT_EQ(result, GetParam().expected);
}

const ConversionCase kAccepted[] = {
    {"empty", "", ""},
    {"ascii", "Setup 1.0 (x64)", "Setup 1.0 (x64)"},
    {"chinese", "示例软件", "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE"},
    {"euro_sign_is_single_byte_0x80", "€", "\x80"},
    {"line_ends_kept", "a\r\nb", "a\r\nb"},
};

INSTANTIATE_TEST_SUITE_P(Texts, AcceptedText, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusalCase {
    const char* label;
    std::string input;
    std::string reason;
    // Counted in bytes from 0, not in characters: in the yen case 中 takes three UTF-8 bytes, so
    // the refused character is at 3.
    std::size_t offset;
};

// Test names show the label, not the bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class RefusedText : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedText, NamesTheCharacterAndWhere) {
    AnsiText result;
    TextProblem problem;
    ASSERT_FALSE(ConvertToCodePage936(GetParam().input, result, problem));
    EXPECT_EQ(problem.reason, GetParam().reason);
    EXPECT_EQ(problem.offset, GetParam().offset);
}

// The malformed inputs break UTF-8 in different ways: C0 AF spells '/' in two bytes where one is
// required, ED A0 80 would encode the surrogate U+D800, and E4 B8 lacks its third byte. The NUL
// case passes a length, since a string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedText,
    ::testing::Values(RefusalCase{"emoji", "ab😀", "U+1F600 cannot be written in code page 936", 2},
                      RefusalCase{"no_best_fit_for_yen", "中\xC2\xA5", "U+00A5 cannot be written in code page 936", 3},
                      RefusalCase{"replacement_character", "\xEF\xBF\xBD", "U+FFFD cannot be written in code page 936",
                                  0},
                      RefusalCase{"invalid_byte", "ab\xFF", "the text is not valid UTF-8", 2},
                      RefusalCase{"overlong_slash", "\xC0\xAF", "the text is not valid UTF-8", 0},
                      RefusalCase{"surrogate", "x\xED\xA0\x80", "the text is not valid UTF-8", 1},
                      RefusalCase{"cut_short", "\xE4\xB8", "the text is not valid UTF-8", 0},
                      RefusalCase{"nul", std::string("a\0b", 3), "U+0000 (NUL) cannot be stored in a text", 1}),
    [](const auto& info) { return std::string(info.param.label); });

// The longest mixed case holds four line breaks: a lone CR, a CRLF, a lone LF and a lone CR. So CR
// followed by LF is one break, but LF followed by CR is two.
TEST(PrepareTextFile, DropsBomAndEndsEveryLineWithCrLf) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"\xEF\xBB\xBFhello", "hello"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc"},
        {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},  // only a leading BOM is one
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PrepareTextFile(c.input), c.expected) << c.input;
}

// The system's simple upper-case mapping of one character: what Windows
// compares file names by, and glibc's equivalent.
class SystemUpperCase {
public:
#ifdef _WIN32
    bool Available() const { return true; }
    char32_t Of(char32_t codePoint) const {
        const wchar_t unit = wchar_t(codePoint);
        wchar_t upper = unit;
        // The result starts as the character itself, so a failed call leaves it unchanged. Input
        // and output are one UTF-16 unit each, so callers must stay within U+FFFF.
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &unit, 1, &upper, 1, nullptr, nullptr, 0);
        return char32_t(upper);
    }
#else
    // newlocale gives a null locale where C.UTF-8 is not installed. Available must be asked before
    // Of, because towupper_l needs a valid locale.
    SystemUpperCase() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {}
    ~SystemUpperCase() {
        if (locale_) freelocale(locale_);
    }
    bool Available() const { return locale_ != locale_t(0); }
    char32_t Of(char32_t codePoint) const { return char32_t(towupper_l(wint_t(codePoint), locale_)); }

private:
    locale_t locale_;
#endif
};

// Every character of code page 936 (all in the BMP, one UTF-16 unit each):
// two names are one for the key exactly when the system upper-cases them alike.
TEST(FileNameCaseKey, TakesCharactersForOneExactlyWhenTheSystemUpperCasesThemAlike) {
    const SystemUpperCase upper;
    if (!upper.Available()) GTEST_SKIP() << "no C.UTF-8 locale";
    // The candidates are the euro byte, 95 printable ASCII bytes and 126 lead bytes times 190
    // trail bytes, 24036 in all. Pairs that stand for no single character drop out after decoding.
    std::vector<std::string> sequences = {"\x80"};
    for (int byte = 0x20; byte < 0x7F; ++byte) sequences.push_back(std::string(1, char(byte)));
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) sequences.push_back({char(lead), char(trail)});
    std::map<std::string, std::set<std::string>> byKey;
    std::map<char32_t, std::set<std::string>> bySystem;
    std::vector<std::pair<std::string, char32_t>> characters;
    for (const std::string& bytes : sequences) {
        const std::u32string decoded = std::filesystem::u8path(DecodeCodePage936(bytes)).u32string();
        if (decoded.size() != 1 || decoded[0] == 0xFFFD || decoded[0] > 0xFFFF) continue;
        const std::string utf8 = DecodeCodePage936(bytes);
        characters.emplace_back(utf8, upper.Of(decoded[0]));
        byKey[FileNameCaseKey(utf8)].insert(utf8);
        bySystem[characters.back().second].insert(utf8);
    }
    ASSERT_GT(characters.size(), 21000u) << "code page 936 decodes";
    std::size_t pairs = 0, mismatches = 0;
    for (const auto& [utf8, systemUpper] : characters) {
        const std::set<std::string>& ours = byKey[FileNameCaseKey(utf8)];
        // A group is counted at its smallest member: for A and a that is A, since the set sorts by
        // byte value.
        if (ours.size() > 1 && *ours.begin() == utf8) ++pairs;
        // The increment runs for each mismatch, but only the first ten are printed, which keeps a
        // broad failure readable.
        if (ours != bySystem[systemUpper] && ++mismatches <= 10)
            ADD_FAILURE() << utf8 << " (" << CodePointName(std::filesystem::u8path(utf8).u32string()[0])
                          << "): the key takes " << ours.size() << " characters for one, the system "
                          << bySystem[systemUpper].size();
    }
    EXPECT_EQ(mismatches, 0u);
    // Without this floor of 119 groups the test would also pass if neither side folded any case at
    // all.
    EXPECT_GE(pairs, 26u + 24u + 33u + 26u + 10u) << "ASCII, Greek, Cyrillic, full-width Latin, Roman numerals";
}

TEST(FileNameCaseKey, LeavesOtherCharactersAndLengthsAlone) {
    EXPECT_EQ(FileNameCaseKey("Readme.TXT"), "README.TXT");
    EXPECT_EQ(FileNameCaseKey("αβγ-ж-ａ-ⅹ.txt"), "ΑΒΓ-Ж-Ａ-Ⅹ.TXT");
    EXPECT_EQ(FileNameCaseKey("说明 ß ü"), "说明 ß ü") << "no upper-case form in code page 936, or none simple";
}

}  // namespace
}  // namespace sfx::packer
