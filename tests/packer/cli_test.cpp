#include <gtest/gtest.h>

#include "default_stub.h"
#include "packer_test_support.h"

namespace sfx::packer::testing {
namespace {

struct UsageCase {
    const char* label;
    std::vector<std::string> args;
    std::string message;
};

// Test names show the label, not the arguments.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.label; }

const std::string kBadSalt(158, 'g');

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, SaysWhatIsWrongThenShowsUsage) {
    const CliRun run = RunCli(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("sfxpack: " + GetParam().message + "\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: sfxpack build"), std::string::npos);
    EXPECT_EQ(run.err.find("abcd"), std::string::npos) << "a salt is never shown";
    EXPECT_TRUE(run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageError,
    ::testing::Values(UsageCase{"nothing", {}, "no command given"},
                      UsageCase{"unknown_command", {"pack"}, "unknown command pack"},
                      UsageCase{"no_output", {"build", "--stub", "s.exe", "--files", "d"}, "build needs -o OUT.exe"},
                      UsageCase{"no_source",
                                {"build", "-o", "o.exe", "--stub", "s.exe"},
                                "build needs exactly one of --files DIR and --zip ARCHIVE.zip"},
                      UsageCase{"two_sources",
                                {"build", "-o", "o.exe", "--stub", "s.exe", "--files", "d", "--zip", "z.zip"},
                                "build needs exactly one of --files DIR and --zip ARCHIVE.zip"},
                      UsageCase{"option_twice", {"build", "-o", "o.exe", "-o", "p.exe"}, "-o is given twice"},
                      UsageCase{"unknown_option", {"build", "--colour", "red"}, "unknown option --colour"},
                      UsageCase{"value_missing", {"build", "-o", "o.exe", "--name"}, "--name needs a value"},
                      UsageCase{"stray_argument",
                                {"build", "-o", "o.exe", "--stub", "s.exe", "--files", "d", "extra"},
                                "unexpected argument extra"},
                      UsageCase{"short_salt",
                                {"build", "-o", "o.exe", "--stub", "s.exe", "--files", "d", "--salt-hex", "abcd"},
                                "--salt-hex: expected 158 hexadecimal digits (79 bytes)"},
                      UsageCase{"salt_not_hex",
                                {"inspect", "--salt-hex=" + kBadSalt, "f.exe"},
                                "--salt-hex: expected 158 hexadecimal digits (79 bytes)"},
                      UsageCase{"inspect_without_file", {"inspect"}, "inspect needs exactly one FILE"},
                      UsageCase{"inspect_two_files", {"inspect", "a.exe", "b.exe"}, "inspect needs exactly one FILE"}));

TEST(Help, PrintsUsageAndSucceeds) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"build", "--help"}, {"inspect", "-h"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << args.front();
        EXPECT_EQ(run.out.rfind("usage: sfxpack build", 0), 0u) << run.out;
        EXPECT_TRUE(run.err.empty());
    }
}

TEST(Version, PrintsTheProjectVersion) {
    const CliRun run = RunCli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("sfxpack ", 0), 0u) << run.out;
    EXPECT_GT(run.out.size(), std::string("sfxpack \n").size());
}

// Without --stub: the installed layout first, then beside the program, then
// the build tree; when none is there, one line names every place looked at.
TEST(DefaultStub, IsLookedForWhereItIsInstalled) {
    const TempFolder dir;
    const std::string programFolder = dir.Path("bin") + "/";
    std::filesystem::create_directories(FsPath(programFolder));
    const std::vector<std::string> candidates = DefaultStubCandidates(programFolder);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], programFolder + "../share/sfxkit/sfxstub.exe");
    EXPECT_EQ(candidates[1], programFolder + "sfxstub.exe");

    std::string stub, error;
    EXPECT_FALSE(FindDefaultStub(programFolder, stub, error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    for (const std::string& candidate : candidates) EXPECT_NE(error.find(candidate), std::string::npos) << error;

    for (std::size_t found : {std::size_t{1}, std::size_t{0}}) {
        std::filesystem::create_directories(FsPath(candidates[found]).parent_path());
        WriteFile(candidates[found], "MZ");
        ASSERT_TRUE(FindDefaultStub(programFolder, stub, error)) << error;
        EXPECT_EQ(stub, candidates[found]);
    }
}

}  // namespace
}  // namespace sfx::packer::testing
