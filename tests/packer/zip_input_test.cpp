#include <gtest/gtest.h>

#include "package/package_reader.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

constexpr std::uint32_t kDosFolder = 0x10, kDosFile = 0x20;
constexpr std::uint32_t kUnixFolder = 0040755u << 16, kUnixFile = 0100644u << 16;

struct ZipCase {
    const char* label;
    std::vector<TestEntry> entries;
    std::string message;  // empty: the archive is accepted
};

// Test names show the label, not the bytes.
void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.label; }

class ZipInput : public ::testing::TestWithParam<ZipCase> {
protected:
    CliRun BuildFrom(ByteView archive) {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("in.zip"), archive);
        return RunCli(
            {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("in.zip")});
    }

    TempFolder temp;
};

TEST_P(ZipInput, IsTakenUnchangedOnlyWhenTheInstallerCouldInstallIt) {
    const ByteBuffer archive = MakeZip(GetParam().entries);
    const CliRun run = BuildFrom(archive);
    if (GetParam().message.empty()) {
        ASSERT_EQ(run.status, 0) << run.err;
        const ByteBuffer package = PackageOf(temp.Path("out.exe"));
        EXPECT_EQ(ReadInnerField(ReadInstallData(package), PackageField::ArchiveBytes), archive);
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ZipInput,
    ::testing::Values(ZipCase{"dos_folder_entry", {{"docs/", "", kDosFolder}, {"docs/a.txt", "a", kDosFile}}, ""},
                      ZipCase{"unix_folder_entry", {{"docs/", "", kUnixFolder}, {"docs/a.txt", "a", kUnixFile}}, ""},
                      ZipCase{"deeper_entry_makes_parents", {{"a/b/", "", kDosFolder}, {"a/x.txt", "x", kDosFile}}, ""},
                      ZipCase{"letter_case_ignored", {{"Docs/", "", kDosFolder}, {"docs/a.txt", "a", kDosFile}}, ""},
                      ZipCase{"backslash_as_second_byte",  // 0x95 0x5C is one character, not a separator
                              {{"\x95\x5C/", "", kDosFolder}, {"\x95\x5C/a.txt", "a", kDosFile}},
                              ""},
                      ZipCase{"top_level_files_only", {{"a.txt", "a", kDosFile}}, ""},
                      ZipCase{"no_folder_entry",
                              {{"readme.txt", "r", kDosFile}, {"docs/a.txt", "a", kDosFile}},
                              "'docs/a.txt' lies in a folder that has no folder entry"},
                      ZipCase{"folder_entry_after_its_file",
                              {{"docs/a.txt", "a", kDosFile}, {"docs/", "", kDosFolder}},
                              "'docs/a.txt' lies in a folder that has no folder entry before it"},
                      ZipCase{"slash_without_folder_bits",
                              {{"docs/", "", 0}, {"docs/a.txt", "a", kDosFile}},
                              "'docs/' ends with '/' but its attributes do not mark it as a folder"},
                      ZipCase{"dot_dot_component", {{"../evil.txt", "x", kDosFile}}, "has a '..' component"},
                      ZipCase{"no_entries", {}, "the archive holds no entries"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipInputWarnings, UnicodeNamesAreTakenWithAWarning) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("utf8.zip"), MakeZip({{"文档/", "", kDosFolder}, {"文档/说明.txt", "x", kDosFile}}));
    const CliRun run =
        RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("utf8.zip")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("sfxpack: warning: --zip: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("entry names look like UTF-8 (e.g. '文档/')"), std::string::npos) << run.err;
}

TEST(ZipInputErrors, RefusesWhatIsNoArchive) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("text.zip"), std::string(5000, 'x'));
    const CliRun run =
        RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("text.zip")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("it is not a ZIP archive"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
}

TEST(ZipInputErrors, RefusesAnArchiveBehindOtherBytes) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("prefixed.zip"), "#!prefix\n" + MakeZip({{"a.txt", "a", kDosFile}}));
    const CliRun run = RunCli(
        {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("prefixed.zip")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
}

}  // namespace
}  // namespace sfx::packer::testing
