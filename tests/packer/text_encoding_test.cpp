// Text files in GBK, UTF-16 and UTF-8, and where a problem in them is.
#include "checks/text_encoding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "package/package_reader.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer {
namespace {

// Each row is one run of DecodeTextFile in the test below. An empty problem means that decoding
// must succeed and give utf8; otherwise it must fail with exactly that problem, and utf8 is not
// looked at.
struct DecodeCase {
    const char* label;
    TextEncoding encoding;
    std::string input;
    std::string utf8;     // when decoded
    std::string problem;  // else the whole reason
};

// GoogleTest finds this through the argument's type, so it has to stay in DecodeCase's namespace.
// A failing case is then printed by its label instead of its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class DecodeText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, GivesUtf8OrSaysWhere) {
    std::string utf8, problem;
    const bool decoded = DecodeTextFile(GetParam().input, GetParam().encoding, utf8, problem);
    if (GetParam().problem.empty()) {
        ASSERT_TRUE(decoded) << problem;
        EXPECT_EQ(utf8, GetParam().utf8);
    } else {
        // What utf8 holds after a refusal is left open. The reason is compared in full, so a
        // change of wording in the decoder breaks these rows.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(problem, GetParam().problem);
    }
}

const DecodeCase kDecodeCases[] = {
    {"utf8_as_it_is", TextEncoding::Utf8, "许可\n", "许可\n", ""},
    {"gbk", TextEncoding::Gbk, "\xD0\xED\xBF\xC9 \x80\r\n", "许可 €\r\n", ""},
    {"utf16_little_endian_without_bom", TextEncoding::Utf16, std::string("\xB8\x8BK\0\n\0", 6), "许K\n", ""},
    {"utf16_little_endian_bom", TextEncoding::Utf16, std::string("\xFF\xFE\xB8\x8B", 4), "许", ""},
    {"utf16_big_endian_bom", TextEncoding::Utf16, std::string("\xFE\xFF\x8B\xB8\xD8\x3D\xDE\x00", 8), "许😀", ""},
    {"gbk_file_without_the_option", TextEncoding::Utf8, "ok\n\xD0\xED\xBF\xC9",
     "",
     "line 2, column 1: the text is not valid UTF-8, but it is valid GBK (code page 936): give --encoding gbk if "
     "it is GBK"},
    {"utf16_file_without_the_option", TextEncoding::Utf8, std::string("\xFF\xFEh\0", 4), "",
     "line 1, column 1: the text is not valid UTF-8; it begins with a UTF-16 BOM: give --encoding utf-16"},
    {"latin1_is_neither", TextEncoding::Utf8, "caf\xE9", "", "line 1, column 4: the text is not valid UTF-8"},
    {"gbk_lone_lead_byte", TextEncoding::Gbk, "ab\n\xD0\xED\xBF", "",
     "line 2, column 2: the text is not valid GBK (code page 936)"},
    {"gbk_bad_trail_byte", TextEncoding::Gbk, "\xD0\xED\x81\x0A", "",
     "line 1, column 2: the text is not valid GBK (code page 936)"},
    {"utf16_odd_length", TextEncoding::Utf16, std::string("a\0b", 3), "",
     "line 1, column 2: the text is not valid UTF-16 (little-endian, as no BOM says otherwise): it ends in half a "
     "character"},
    {"utf16_lone_high_surrogate", TextEncoding::Utf16, std::string("\xFE\xFF\0a\0\n\xD8\x3D\0b", 10), "",
     "line 2, column 1: the text is not valid UTF-16 (big-endian, as its BOM says): a high surrogate without a low "
     "one"},
    {"utf16_lone_low_surrogate", TextEncoding::Utf16, std::string("\xFF\xFE\x00\xDC", 4), "",
     "line 1, column 1: the text is not valid UTF-16 (little-endian, as its BOM says): a low surrogate without a "
     "high one"},
    // A BOM says the encoding, whatever the option says.
    {"utf8_bom_given_gbk", TextEncoding::Gbk, "\xEF\xBB\xBFHello", "",
     "line 1, column 1: the text begins with a UTF-8 BOM, so it is UTF-8, not GBK: give --encoding utf-8"},
    {"utf8_bom_given_utf16", TextEncoding::Utf16, "\xEF\xBB\xBFHello", "",
     "line 1, column 1: the text begins with a UTF-8 BOM, so it is UTF-8, not UTF-16: give --encoding utf-8"},
    {"utf16_bom_given_gbk", TextEncoding::Gbk, std::string("\xFF\xFEh\0", 4), "",
     "line 1, column 1: the text is not valid GBK (code page 936): the byte FF is no GBK character (Windows reads "
     "it as U+F8F5, a private-use character); it begins with a UTF-16 BOM: give --encoding utf-16"},
    // UTF-16 without a BOM: NUL bytes at odd positions.
    {"utf16_without_bom_without_the_option", TextEncoding::Utf8, std::string("H\0i\0\n\0", 6), "",
     "line 1, column 2: U+0000 (NUL) cannot be stored in a text; it reads as UTF-16 without a BOM (NUL bytes at "
     "odd positions): give --encoding utf-16"},
    {"utf16_chinese_without_bom_without_the_option", TextEncoding::Utf8, std::string("\xB8\x8BK\0", 4), "",
     "line 1, column 1: the text is not valid UTF-8; it reads as UTF-16 without a BOM (NUL bytes at odd "
     "positions): give --encoding utf-16"},
    {"utf16_without_bom_given_gbk", TextEncoding::Gbk, std::string("H\0i\0", 4), "",
     "line 1, column 2: the text is not valid GBK (code page 936); it reads as UTF-16 without a BOM (NUL bytes at "
     "odd positions): give --encoding utf-16"},
    {"nul_in_utf8", TextEncoding::Utf8, std::string("ab\0", 3), "",
     "line 1, column 3: U+0000 (NUL) cannot be stored in a text"},
    // Windows reads these as private-use characters: refused, saying so.
    {"gbk_user_defined_area", TextEncoding::Gbk, "ab\xAA\xA1", "",
     "line 1, column 3: the text is not valid GBK (code page 936): the bytes AA A1 are no GBK character but a code "
     "Windows reads as a character of Unicode's private-use area (U+E000 to U+F8FF), which each font draws its own "
     "way or not at all"},
    {"gbk_unassigned_code", TextEncoding::Gbk, "\xA2\xAB", "",
     "line 1, column 1: the text is not valid GBK (code page 936): the bytes A2 AB are no GBK character but a code "
     "Windows reads as a character of Unicode's private-use area (U+E000 to U+F8FF), which each font draws its own "
     "way or not at all"},
    {"gbk_byte_ff", TextEncoding::Gbk, "a\xFF", "",
     "line 1, column 2: the text is not valid GBK (code page 936): the byte FF is no GBK character (Windows reads "
     "it as U+F8F5, a private-use character)"},
    // CR, LF and CR LF each end a line.
    {"cr_only_lines", TextEncoding::Utf8, "a\rb\rc\xE9", "", "line 3, column 2: the text is not valid UTF-8"},
    {"mixed_line_ends_in_gbk", TextEncoding::Gbk, "a\r\r\nb\n\xAA\xA1", "",
     "line 4, column 1: the text is not valid GBK (code page 936): the bytes AA A1 are no GBK character but a code "
     "Windows reads as a character of Unicode's private-use area (U+E000 to U+F8FF), which each font draws its own "
     "way or not at all"},
};

// GoogleTest takes only letters, digits and underscores in these names and refuses duplicates, so
// each label must keep to that.
INSTANTIATE_TEST_SUITE_P(Files, DecodeText, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TextEncoding, NamesAreTakenInAnyLetterCase) {
    // Starts as Utf8, so the first comparison passes only if ParseTextEncoding writes its result.
    TextEncoding encoding = TextEncoding::Utf8;
    EXPECT_TRUE(ParseTextEncoding("GBK", encoding));
    EXPECT_EQ(encoding, TextEncoding::Gbk);
    EXPECT_TRUE(ParseTextEncoding("utf-16", encoding));
    EXPECT_EQ(encoding, TextEncoding::Utf16);
    EXPECT_FALSE(ParseTextEncoding("latin1", encoding));
}

TEST(PositionText, CountsCharactersNotBytesFromOne) {
    EXPECT_EQ(PositionText("ab", 0), "line 1, column 1");
    // 许可 takes bytes 0 to 5 and x byte 6, so byte 7 begins the fourth character.
    EXPECT_EQ(PositionText("许可x😀", 7), "line 1, column 4");
    EXPECT_EQ(PositionText("a\r\n许b", 6), "line 2, column 2");
    EXPECT_EQ(PositionText("a\r许\rb", 6), "line 3, column 1");
    // Byte 6 is the end of the text, which is a valid position. LF, CR LF and CR have ended three
    // lines before it.
    EXPECT_EQ(PositionText("a\n\r\nb\r", 6), "line 4, column 1");
    // Byte 2 is the LF of a CR LF, and a position between the two already counts as the start of
    // the next line.
    EXPECT_EQ(PositionText("a\r\nb", 2), "line 2, column 1");
    // Passing false leaves out the line number.
    EXPECT_EQ(PositionText("许b", 3, false), "column 2");
}

// Through the command line and the package file: a GBK licence is stored as
// it is when the encoding is given, and refused with the hint when not.
TEST(TextEncodingBuild, GbkLicenceWithAndWithoutTheOption) {
    using namespace testing;
    TempFolder temp;
    std::filesystem::create_directories(FsPath(temp.Path("dist")));
    WriteFile(temp.Path("dist/a.txt"), "a");
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    const std::string gbk = "\xD0\xED\xBF\xC9\r\n";  // 许可
    WriteFile(temp.Path("gbk.txt"), gbk);
    // The BOM, then 8BB8, 53EF and 000A in little-endian order: 许可 and a line feed without CR. The
    // loop below still expects the CR LF of gbk in the package, so the line end is converted as
    // well as the encoding.
    WriteFile(temp.Path("utf16.txt"), std::string("\xFF\xFE\xB8\x8B\xEF\x53\x0A\x00", 8));
    const std::vector<std::string> base = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                           "--files", temp.Path("dist")};
    // Works on a copy of base, so options given to one build do not carry over to the next.
    const auto build = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    };

    // Without --encoding the file is read as UTF-8, where D0 must be followed by a byte from 80 to
    // BF; ED is none, so the first character already fails.
    CliRun run = build({"--licence", temp.Path("gbk.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gbk.txt, line 1, column 1: the text is not valid UTF-8, but it is valid GBK"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--encoding gbk"), std::string::npos) << run.err;

    for (const auto& [file, encoding] : {std::pair{"gbk.txt", "gbk"}, std::pair{"utf16.txt", "utf-16"}}) {
        run = build({"--licence", temp.Path(file), "--encoding", encoding});
        // All builds here write the same out.exe, so success must be asserted before the package
        // is read; otherwise the installer of an earlier run could be checked instead.
        ASSERT_EQ(run.status, 0) << run.err;
        // The package holds the licence in GBK whichever encoding the file had, so both files are
        // compared with the same six bytes.
        EXPECT_EQ(std::string(ReadInnerField(ReadInstallData(PackageOf(temp.Path("out.exe"))),
                                             PackageField::LicenceText)),
                  gbk)
            << file;
    }

    // A UTF-8 file with its BOM, said to be GBK: refused, not stored as "锘縃ello".
    WriteFile(temp.Path("bom.txt"), "\xEF\xBB\xBFHello\r\n");
    run = build({"--licence", temp.Path("bom.txt"), "--encoding", "gbk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sfxpack: --licence: " + temp.Path("bom.txt") +
                           ", line 1, column 1: the text begins with a UTF-8 BOM, so it is UTF-8, not GBK: give "
                           "--encoding utf-8\n");
    run = build({"--licence", temp.Path("bom.txt"), "--encoding", "utf-8"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The three bytes of the BOM are gone from the stored text, while the CR LF is kept as it was.
    EXPECT_EQ(std::string(ReadInnerField(ReadInstallData(PackageOf(temp.Path("out.exe"))), PackageField::LicenceText)),
              "Hello\r\n");

    // UTF-16 without a BOM and without the option: the hint, not only the NUL.
    WriteFile(temp.Path("utf16-nobom.txt"), std::string("H\0i\0", 4));
    // H, i and NUL are all valid UTF-8, so only the NUL bytes at offsets 1 and 3 point to UTF-16.
    run = build({"--licence", temp.Path("utf16-nobom.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("give --encoding utf-16"), std::string::npos) << run.err;

    WriteFile(temp.Path("sfxkit.toml"), "encoding = \"gbk\"\nlicence = \"gbk.txt\"\n");
    // The package file supplies only the encoding and the licence. The output, stub and files
    // still come from base, so the two sources are combined.
    run = build({temp.Path("sfxkit.toml")});
    EXPECT_EQ(run.status, 0) << run.err;

    // No licence is given, so it is the value itself that is refused. A wrong option value ends
    // with status 2, a text that cannot be used with status 1.
    run = build({"--encoding", "latin1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--encoding: expected gbk, utf-8 or utf-16, not latin1"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx::packer
