/*
 * Runs the packer through RunCli with chosen arguments and checks the exit status and the two text
 * streams that come back. A mistake on the command line must give status 2 with its message in
 * err, while help and the version must give status 0 with their text in out. The search for the
 * default stub is tested without RunCli, by calling its two functions on a temporary program
 * folder that is filled step by step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "commands/default_stub.h"
#include "packer_test_support.h"

namespace sfx::packer::testing {
namespace {

// args leaves out the program's name and starts with the command, if there is one. message is the
// middle of the first line expected in err: the test puts "sfxpack: " before it and the line end
// after it.
struct UsageCase {
    const char* label;
    std::vector<std::string> args;
    std::string message;
};

// Test names show the label, not the arguments.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.label; }

// Has the right length, 158 digits for 79 bytes, so the length cannot be what is refused: 'g' is
// no hexadecimal digit.
const std::string kBadSalt(158, 'g');

class UsageError : public ::testing::TestWithParam<UsageCase> {};

// One line, then where the whole usage is; not the usage itself.
TEST_P(UsageError, SaysWhatIsWrongThenWhereTheHelpIs) {
    const CliRun run = RunCli(GetParam().args);
    EXPECT_EQ(run.status, 2);
    // The hint names a command only when args[0] is a known one: {"inspect"} gives try 'sfxpack
    // inspect --help', but {"biuld"} gives try 'sfxpack --help'. A new row that begins with
    // another unknown command must be added to this condition. empty() stands first because
    // args[0] may not be read in an empty vector.
    const std::string command =
        GetParam().args.empty() || GetParam().args[0] == "pack" || GetParam().args[0] == "biuld" ||
                GetParam().args[0] == "help"
            ? ""
            : GetParam().args[0] + " ";
    EXPECT_EQ(run.err, "sfxpack: " + GetParam().message + "\ntry 'sfxpack " + command + "--help'\n");
    // abcd is the salt of the short_salt row, so no other row may use these letters in its
    // message.
    EXPECT_EQ(run.err.find("abcd"), std::string::npos) << "a salt is never shown";
    EXPECT_TRUE(run.out.empty());
}

// Some rows also fix which mistake is reported first: option_twice gives neither stub nor source,
// yet the repeated -o is what is told. --r leads to --run, but --lic begins several options, so
// none is suggested. Repeats are counted across synonyms, and the note in brackets appears when
// --output follows -o but not when --licence follows --license.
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
                      UsageCase{"mistyped_option",
                                {"build", "--licence-titel", "x"},
                                "unknown option --licence-titel; did you mean --licence-title?"},
                      UsageCase{"option_of_another_command",
                                {"inspect", "--jsn", "f.exe"},
                                "unknown option --jsn; did you mean --json?"},
                      UsageCase{"mistyped_command", {"biuld"}, "unknown command biuld; did you mean build?"},
                      UsageCase{"help_of_a_mistyped_command",
                                {"help", "biuld"},
                                "unknown command biuld; did you mean build?"},
                      UsageCase{"mistyped_command_with_help",
                                {"biuld", "--help"},
                                "unknown command biuld; did you mean build?"},
                      UsageCase{"help_of_no_command", {"help", "version"}, "unknown command version"},
                      UsageCase{"start_of_one_option",
                                {"build", "--r", "x"},
                                "unknown option --r; did you mean --run?"},
                      UsageCase{"start_of_several_options", {"build", "--lic", "x"}, "unknown option --lic"},
                      UsageCase{"start_of_a_switch", {"build", "--q"}, "unknown option --q; did you mean --quiet?"},
                      UsageCase{"no_letter_kept", {"build", "-x", "a"}, "unknown option -x"},
                      UsageCase{"synonym_and_option",
                                {"build", "--license", "a.txt", "--licence", "b.txt"},
                                "--licence is given twice"},
                      UsageCase{"option_and_synonym",
                                {"build", "-o", "a.exe", "--output", "b.exe"},
                                "-o is given twice (--output is -o)"},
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
                      UsageCase{"inspect_two_files", {"inspect", "a.exe", "b.exe"}, "inspect needs exactly one FILE"},
                      UsageCase{"extract_without_folder", {"extract", "a.exe"}, "extract needs FILE and DIR"}));

// The installer is written beside -o first: a missing folder, or a folder
// given for the file, is named before anything is read.
TEST(OutputPath, AMissingFolderOrAFolderIsNamed) {
    const TempFolder temp;
    std::filesystem::create_directories(FsPath(temp.Path("o")));
    WriteFile(temp.Path("file"), "x");
    // message is the start of the expected text, not always all of it. For nodir/sub/s.exe it
    // names nodir, the first folder that is missing; for o/sub/s.exe it names o/sub, since o
    // exists.
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {temp.Path("nodir/sub/s.exe"),
         "-o: " + temp.Path("nodir") + ": no such folder, so " + temp.Path("nodir/sub/s.exe") +
             " cannot be written (sfxpack creates no folders)"},
        {temp.Path("o/sub/s.exe"), "-o: " + temp.Path("o/sub") + ": no such folder"},
        {temp.Path("file/s.exe"), "-o: " + temp.Path("file") + " is a file, not a folder"},
        {temp.Path("o/"), "-o: " + temp.Path("o/") + " is a folder; give the installer's file name, as in " +
                              temp.Path("o") + "/setup.exe"},
        {temp.Path("o"), "-o: " + temp.Path("o") + " is a folder"},
    };
    for (const auto& c : cases) {
        // The test makes no s.exe, so an error about -o shows that the output path is checked
        // before the stub is needed.
        const CliRun run = RunCli({"build", "--output", c.output, "--stub", "s.exe", "--files", temp.Path("o")});
        EXPECT_EQ(run.status, 2) << c.output;
        // rfind with position 0 can match at the start alone, which makes it a test for a prefix.
        EXPECT_EQ(run.err.rfind("sfxpack: " + c.message, 0), 0u) << run.err;
        // A single line end means that the hint at --help, which follows the usage mistakes above,
        // is not printed here.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// sfxpack --help tells every command; a command's --help that command alone.
TEST(Help, PrintsUsageAndSucceeds) {
    // left keeps one command's help free of another's options. The row with -o x.exe and --help is
    // an incomplete build, yet it must succeed: --help goes before the check for a source.
    const struct {
        std::vector<std::string> args;
        const char* start;                     // of the output
        std::vector<std::string> shown, left;  // parts that must be there, or not
    } cases[] = {
        {{"--help"},
         "usage: sfxpack build -o",
         {"       sfxpack inspect", "       sfxpack extract", "       sfxpack init", "--exclude", "--json", "--force",
          "       sfxpack --help | --version"},
         {}},
        {{"-h"}, "usage: sfxpack build -o", {"       sfxpack extract"}, {}},
        {{"help"}, "usage: sfxpack build -o", {"       sfxpack extract"}, {}},
        {{"build", "--help"}, "usage: sfxpack build -o", {"       sfxpack build PACKAGE.toml", "--exclude"},
         {"sfxpack inspect", "--json", "--force", "extract"}},
        {{"build", "-o", "x.exe", "--help"}, "usage: sfxpack build -o", {"--quiet"}, {"--json"}},
        {{"help", "build"}, "usage: sfxpack build -o", {"--encoding"}, {"--json"}},
        {{"inspect", "-h"}, "usage: sfxpack inspect [--json]", {"--salt-hex"}, {"sfxpack build", "--name", "--force"}},
        {{"extract", "--help"}, "usage: sfxpack extract", {"--force"}, {"sfxpack build", "--json", "--name"}},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 0) << c.args.front();
        EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << run.out;
        for (const std::string& part : c.shown) EXPECT_NE(run.out.find(part), std::string::npos) << part;
        for (const std::string& part : c.left) EXPECT_EQ(run.out.find(part), std::string::npos) << part;
        EXPECT_TRUE(run.err.empty());
    }
    // The line end inside the prefix shows that no suggestion follows the unknown word.
    const CliRun unknown = RunCli({"help", "nothing"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("sfxpack: unknown command nothing\n", 0), 0u) << unknown.err;
}

TEST(Version, PrintsTheProjectVersion) {
    const CliRun run = RunCli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("sfxpack ", 0), 0u) << run.out;
    // Asks for at least one character of version text between the name and the line end without
    // fixing the version, so a new version needs no change here.
    EXPECT_GT(run.out.size(), std::string("sfxpack \n").size());
}

// Without --stub: the installed layout first, then beside the program, then
// the build tree; when none is there, one line names every place looked at.
TEST(DefaultStub, IsLookedForWhereItIsInstalled) {
    const TempFolder dir;
    const std::string programFolder = dir.Path("bin") + "/";
    // bin must exist although it stays empty: on POSIX systems a path through bin/../share cannot
    // be followed without it.
    std::filesystem::create_directories(FsPath(programFolder));
    const std::vector<std::string> candidates = DefaultStubCandidates(programFolder);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], programFolder + "../share/sfxkit/sfxstub.exe");
    EXPECT_EQ(candidates[1], programFolder + "sfxstub.exe");

    std::string stub, error;
    // Holds only while none of the three candidates exists, the build tree's included.
    EXPECT_FALSE(FindDefaultStub(programFolder, stub, error));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    for (const std::string& candidate : candidates) EXPECT_NE(error.find(candidate), std::string::npos) << error;

    // The less preferred place comes first, and its file stays. In the second round both files
    // exist, so finding index 0 proves that it takes precedence; in the other order index 0 would
    // win both rounds and the test would fail.
    for (std::size_t found : {std::size_t{1}, std::size_t{0}}) {
        std::filesystem::create_directories(FsPath(candidates[found]).parent_path());
        // Two bytes are enough, as the search does not ask for a complete executable.
        WriteFile(candidates[found], "MZ");
        ASSERT_TRUE(FindDefaultStub(programFolder, stub, error)) << error;
        EXPECT_EQ(stub, candidates[found]);
    }
}

}  // namespace
}  // namespace sfx::packer::testing
