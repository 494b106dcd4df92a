#include "text_input.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sfx::packer
