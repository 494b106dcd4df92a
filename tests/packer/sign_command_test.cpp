// build --sign: the command is refused when it cannot work, the installer's
// path reaches the system's shell as one word, and a command that fails or
// does not sign stops the build with nothing left at the output or beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "packer_test_support.h"
#include "platform/platform.h"
#include "signing/sign_command.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

TEST(SignCommand, EmptyOrWithoutTheFileIsRefused) {
    const struct {
        const char* command;
        const char* problem;  // part of it; empty when the command is taken
    } cases[] = {
        {"", "the command is empty"},
        {"  \t", "the command is empty"},
        {"signtool sign /fd sha256 setup.exe", "write {file} for its path"},
        {"sign {File}", "write {file} for its path"},
        {"signtool sign /fd sha256 {file}", ""},
        {"sign -in {file} -out {file}.signed && mv {file}.signed {file}", ""},
    };
    for (const auto& c : cases) {
        const std::string problem = SignCommandProblem(c.command);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "") << c.command;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.command << ": " << problem;
    }
}

// What each shell gets for a path: sh takes everything inside single quotes
// but the quote itself; cmd.exe expands % (and, where a command asks, !) even
// inside double quotes, and no path can hold a double quote or a control character.
TEST(SignCommand, PathsAreQuotedAsOneWordOrRefused) {
    const struct {
        const char* path;
        CommandShell shell;
        const char* quoted;  // nullptr: refused
    } cases[] = {
        {"/tmp/out/installer.exe", CommandShell::PosixShell, "'/tmp/out/installer.exe'"},
        {"/tmp/a b;c$HOME`id`\"q\"/x", CommandShell::PosixShell, "'/tmp/a b;c$HOME`id`\"q\"/x'"},
        {"/tmp/it's/x", CommandShell::PosixShell, "'/tmp/it'\\''s/x'"},
        {"/tmp/100%/x!", CommandShell::PosixShell, "'/tmp/100%/x!'"},
        {"/tmp/line\nbreak", CommandShell::PosixShell, "'/tmp/line\nbreak'"},
        {"C:\\Out\\installer.exe", CommandShell::WindowsCmd, "\"C:\\Out\\installer.exe\""},
        {"C:\\A & B (x86)\\^y;z,w=v'q`\\x.exe", CommandShell::WindowsCmd, "\"C:\\A & B (x86)\\^y;z,w=v'q`\\x.exe\""},
        {"C:\\中文\\x.exe", CommandShell::WindowsCmd, "\"C:\\中文\\x.exe\""},
        {"C:\\100%\\x.exe", CommandShell::WindowsCmd, nullptr},
        {"C:\\%PATH%\\x.exe", CommandShell::WindowsCmd, nullptr},
        {"C:\\Wow!\\x.exe", CommandShell::WindowsCmd, nullptr},
        {"C:\\a\"b\\x.exe", CommandShell::WindowsCmd, nullptr},
        {"C:\\a\rb\\x.exe", CommandShell::WindowsCmd, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> quoted = QuotedPath(c.path, c.shell);
        if (!c.quoted) {
            EXPECT_FALSE(quoted) << c.path << " -> " << *quoted;
            EXPECT_NE(UnquotablePathProblem(c.path), "") << c.path;
        } else {
            ASSERT_TRUE(quoted) << c.path;
            EXPECT_EQ(*quoted, c.quoted);
        }
    }
}

TEST(SignCommand, EveryPlaceholderTakesThePath) {
    EXPECT_EQ(ExpandSignCommand("sign -in {file} -out {file}.signed && mv {file}.signed {file}", "'/a b'"),
              "sign -in '/a b' -out '/a b'.signed && mv '/a b'.signed '/a b'");
    EXPECT_EQ(ExpandSignCommand("{file}{file}", "\"x\""), "\"x\"\"x\"");
    EXPECT_EQ(ExpandSignCommand("{fil} {file", "x"), "{fil} {file");
}

class SignBuild : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(FsPath(temp.Path("src/App")));
        WriteFile(temp.Path("src/App/App.exe"), "program");
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        fs::create_directories(FsPath(temp.Path("out")));
    }

    CliRun Build(const std::string& output, const std::string& command) {
        return RunCli({"build", "-o", output, "--stub", temp.Path("stub.exe"), "--files", temp.Path("src"), "--name",
                       "App", "--sign", command});
    }

    TempFolder temp;
};

TEST_F(SignBuild, EmptyOrPlaceholderlessCommandsAreUsageErrors) {
    for (const char* command : {"", "signtool sign /fd sha256 setup.exe"}) {
        const CliRun run = Build(temp.Path("out/setup.exe"), command);
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_NE(run.err.find("sfxpack: --sign: "), std::string::npos) << run.err;
        EXPECT_TRUE(FolderListing(temp.Path("out")).empty());
    }
}

// Each stops the build with its reason, and the output's folder stays empty:
// no installer, no scratch file, not the folder the command ran in, nor what
// the command wrote there.
TEST_F(SignBuild, FailingCommandsStopTheBuildAndLeaveNothing) {
    const bool cmd = ShellIsWindowsCmd();
    const struct {
        const char* label;
        std::string command;
        const char* message;
    } cases[] = {
        {"exits with 3", cmd ? "copy /b {file} {file}.signed >nul & exit 3" : "cp {file} {file}.signed; exit 3",
         "the command failed with exit code 3"},
        {"signs nothing", cmd ? "copy /b {file} {file}.signed >nul" : "cp {file} {file}.signed",
         "the command did not sign the installer: it carries no certificate table"},
        {"appends bytes", cmd ? "echo more>>{file}" : "echo more >>{file}", "after the command, the installer"},
        {"empties the file", cmd ? "type nul >{file}" : ": >{file}", "after the command, the installer"},
        {"removes the file", cmd ? "del {file}" : "rm {file}", "the command left no installer where {file} named it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun run = Build(temp.Path("out/setup.exe"), c.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("sfxpack: --sign: ") + c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("no installer was written"), std::string::npos) << run.err;
        EXPECT_TRUE(FolderListing(temp.Path("out")).empty()) << FolderListing(temp.Path("out")).front();
    }
}

// A package file's sign key is named as the file gives it.
TEST_F(SignBuild, ThePackageFilesKeyIsNamedInMessages) {
    WriteFile(temp.Path("sfxkit.toml"),
              "output = \"out/setup.exe\"\nfiles = \"src\"\nname = \"App\"\nstub = \"stub.exe\"\nsign = \"exit 7 {file}\"\n");
    CliRun run = RunCli({"build", temp.Path("sfxkit.toml")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sfxkit.toml:5: sign: the command failed with exit code 7"), std::string::npos) << run.err;
    EXPECT_TRUE(FolderListing(temp.Path("out")).empty());
    WriteFile(temp.Path("sfxkit.toml"), "stub = \"stub.exe\"\noutput = \"out/setup.exe\"\nfiles = \"src\"\nsign = \"sign it\"\n");
    run = RunCli({"build", temp.Path("sfxkit.toml")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("sfxkit.toml:4: sign: the command does not say where the installer goes"),
              std::string::npos)
        << run.err;
}

#ifdef _WIN32
// cmd.exe takes the quoted path as one argument, & ^ ( ) and blanks included;
// a folder whose path holds a % is refused before anything is built.
TEST_F(SignBuild, CmdTakesTheQuotedPathAsOneArgument) {
    const std::string folder = temp.Path("a & b (x) ^c;d");
    fs::create_directories(FsPath(folder));
    const std::string copy = temp.Path("copy.exe");
    const CliRun run = Build(folder + "\\setup.exe", "copy /b {file} \"" + copy + "\" >nul & exit 5");
    EXPECT_NE(run.err.find("exit code 5"), std::string::npos) << run.err;
    EXPECT_TRUE(Exists(copy)) << run.err;
    EXPECT_TRUE(FolderListing(folder).empty());

    const std::string percent = temp.Path("100%");
    fs::create_directories(FsPath(percent));
    const CliRun refused = Build(percent + "\\setup.exe", "copy /b {file} \"" + copy + "\"");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cmd.exe expands % even inside quotes"), std::string::npos) << refused.err;
    EXPECT_TRUE(FolderListing(percent).empty());
}
#else
// sh gets the path as one word whatever it holds: blanks, quotes, $,
// backquotes and ; change nothing of what the command does.
TEST_F(SignBuild, ShTakesTheQuotedPathAsOneArgument) {
    const std::string folder = temp.Path("a b'c\"d $HOME `touch gotcha`;touch gotcha;x");
    fs::create_directories(FsPath(folder));
    WriteFile(temp.Path("record-arguments"), "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } >\"$0.txt\"\nexit 4\n");
    fs::permissions(FsPath(temp.Path("record-arguments")), fs::perms::owner_all);
    const CliRun run = Build(folder + "/setup.exe", "cd '" + temp.Path() + "' && ./record-arguments {file}");
    EXPECT_NE(run.err.find("exit code 4"), std::string::npos) << run.err;
    const std::string recorded = ReadFile(temp.Path("record-arguments.txt"));
    const std::string expectedStart = "1\n" + fs::canonical(FsPath(folder)).u8string() + "/.sfxpack-sign-";
    EXPECT_EQ(recorded.substr(0, expectedStart.size()), expectedStart) << recorded;
    EXPECT_EQ(recorded.substr(recorded.size() - std::string("/installer.exe\n").size()), "/installer.exe\n");
    EXPECT_FALSE(Exists(temp.Path("gotcha")));
    EXPECT_FALSE(Exists(folder + "/gotcha"));
    EXPECT_TRUE(FolderListing(folder).empty());
}
#endif

}  // namespace
}  // namespace sfx::packer::testing
