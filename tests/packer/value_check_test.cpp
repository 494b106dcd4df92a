// The texts the installer acts on (--run, --shortcut, --kill and their
// package-file keys), judged at pack time as the installer will read them.
#include <gtest/gtest.h>

#include <filesystem>

#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class ValueCheck : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        fs::create_directories(FsPath(temp.Path("src/sub dir")));
        fs::create_directories(FsPath(temp.Path("src/docs")));
        fs::create_directories(FsPath(temp.Path("src/Hello")));
        WriteFile(temp.Path("src/Hello/Hello.exe"), "MZ");  // the link's target when --shortcut gives none
        WriteFile(temp.Path("src/hello.exe"), "MZ");
        WriteFile(temp.Path("src/sub dir/tool.exe"), "MZ");
        WriteFile(temp.Path("src/docs/readme.txt"), "read me");
    }

    CliRun Build(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                          "--files", temp.Path("src")};
        if (std::find(extra.begin(), extra.end(), "--name") == extra.end())
            args.insert(args.end(), {"--name", "Hello"});
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    // The run's stderr lines start with `expected`, one each, in order; a
    // build's warnings end with the one about the fixture's flat folder.
    void ExpectLines(const CliRun& run, const std::vector<std::string>& expected, const char* label) {
        std::vector<std::string> lines = LinesOf(run.err);
        if (run.status == 0) {
            ASSERT_FALSE(lines.empty()) << label;
            EXPECT_NE(lines.back().find("files: files will be placed directly in the install folder"),
                      std::string::npos)
                << label << ": " << lines.back();
            lines.pop_back();
        }
        ASSERT_EQ(lines.size(), expected.size()) << label << ":\n" << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << label << ": " << lines[i];
    }

    // The run's stderr up to the flat folder's warning, which ends every
    // build of the fixture.
    static std::string ErrBeforeLayoutWarning(const CliRun& run) {
        const std::size_t at = run.err.rfind("sfxpack: warning: --files: files will be placed directly");
        return at == std::string::npos ? run.err : run.err.substr(0, at);
    }

    TempFolder temp;
};

struct ValueCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // the start of each stderr line
};

// Mistakes that the installer would act on without a word: the build stops,
// naming the option and the form it takes, every mistake in one run.
TEST_F(ValueCheck, RefusesValuesTheInstallerCannotUseAsMeant) {
    const std::string shortcut = "sfxpack: --shortcut: ";
    const std::string kill = "sfxpack: --kill: ";
    const std::string run = "sfxpack: --run: ";
    const ValueCase cases[] = {
        {"fourth_shortcut_item", {"--shortcut", "a|b|c|extra"}, {shortcut + "'a|b|c|extra' has 4 items"}},
        {"commas_for_bars",
         {"--shortcut", "hello.exe,Hello,desc"},
         {shortcut + "'hello.exe,Hello,desc' is one item, a target the archive does not hold; the items are "
                     "separated by '|': expected TARGET|NAME|DESCRIPTION"}},
        {"blanks_around_bars",
         {"--shortcut", "hello.exe | Hello | desc"},
         {shortcut + "the target 'hello.exe ' has a blank", shortcut + "the link name ' Hello ' has a blank"}},
        {"link_outside_the_desktop", {"--shortcut", "hello.exe|..\\x|d"}, {shortcut + "expected TARGET|NAME"}},
        {"blank_after_comma",
         {"--kill", "hello.exe, other.exe"},
         {kill + "' other.exe' has a blank at its start or end; the installer compares names exactly, so it would "
                 "end no program; expected NAME.exe,NAME.exe with no blanks around the commas"}},
        {"blanks_on_both_items", {"--kill", " a.exe ,b.exe\t"}, {kill + "' a.exe '", kill + "'b.exe\\u0009'"}},
        {"quoted_program", {"--run", "\"hello.exe\" /x"}, {run + "'\"hello.exe\" /x' is quoted"}},
        {"blank_before_program", {"--run", " hello.exe"}, {run + "' hello.exe' starts with a blank"}},
        {"name_not_a_file_name", {"--name", "a/b"}, {"sfxpack: --name: the name becomes file names"}},
        {"every_mistake_at_once",
         {"--run", " hello.exe", "--kill", "a, b", "--shortcut", "a|b|c|d"},
         {run, kill, shortcut}},
    };
    for (const ValueCase& c : cases) {
        const CliRun result = Build(c.args);
        EXPECT_EQ(result.status, 1) << c.label;
        ExpectLines(result, c.lines, c.label);
        EXPECT_FALSE(Exists(temp.Path("out.exe"))) << c.label;
    }
}

// What the installer takes but may not be meant: the build goes on and says
// what the installer will do. A program or link target missing from the
// archive may be left there by an earlier installation in the same folder.
TEST_F(ValueCheck, WarnsWhereTheInstallerFillsInOrFindsNothing) {
    const std::string run = "sfxpack: warning: --run: the archive holds no program that ";
    const std::string shortcut = "sfxpack: warning: --shortcut: ";
    const ValueCase cases[] = {
        {"program_not_packed", {"--run", "nothere.exe"}, {run + "'nothere.exe' names"}},
        {"program_is_a_folder", {"--run", "docs"}, {run + "'docs' names"}},
        {"program_outside", {"--run", "..\\hello.exe"}, {run}},
        {"program_with_arguments", {"--run", "hello.exe --flag \"a b\""}, {}},
        {"program_without_extension", {"--run", "HELLO"}, {}},
        {"program_in_a_folder_with_a_blank", {"--run", "sub dir\\tool.exe /x"}, {}},
        {"target_only",
         {"--shortcut", "hello.exe"},
         {shortcut + "'hello.exe' gives no link name or description, so the installer uses the link name 'Hello' "
                     "and the description 'Hello - 桌面快捷图标'"}},
        {"no_description", {"--shortcut", "hello.exe|Hi"}, {shortcut + "'hello.exe|Hi' gives no description"}},
        {"defaults_asked_for", {"--shortcut", "hello.exe||"}, {}},
        {"default_target_packed", {"--shortcut", "|Hello|desc"}, {}},
        {"default_target_missing",
         {"--name", "Other", "--shortcut", "|Other|desc"},
         {shortcut + "the desktop link's target 'Other\\Other.exe' (NAME\\NAME.exe when --shortcut gives none) is "
                     "not in the archive"}},
        {"target_not_packed", {"--shortcut", "gone.exe|Hello|desc"}, {shortcut + "the desktop link's target"}},
        {"all_three_items", {"--shortcut", "hello.exe|Hello|desc", "--kill", "hello.exe,other.exe,"}, {}},
    };
    for (const ValueCase& c : cases) {
        const CliRun result = Build(c.args);
        EXPECT_EQ(result.status, 0) << c.label << ": " << result.err;
        ExpectLines(result, c.lines, c.label);
    }
}

// The package file's keys are judged alike; messages name the key and line.
TEST_F(ValueCheck, PackageFileKeysAreJudgedAlikeAndNamed) {
    const std::string toml = temp.Path("sfxkit.toml");
    WriteFile(toml, "stub = \"stub.exe\"\nfiles = \"src\"\noutput = \"out.exe\"\nname = \"Hello\"\n"
                    "shortcut = \"hello.exe|Hello|desc\"\nrun = \"nothere.exe\"\nkill = \"hello.exe, other.exe\"\n");
    CliRun run = RunCli({"build", toml});
    EXPECT_EQ(run.status, 1);
    ExpectLines(run, {"sfxpack: " + toml + ":7: kill: ' other.exe' has a blank"}, "kill");

    run = RunCli({"build", toml, "--kill", "hello.exe,other.exe"});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectLines(run, {"sfxpack: warning: " + toml + ":6: run: the archive holds no program"}, "run");
}

// The installer extracts the archive straight into the folder the user
// picks: what is not under one folder lands loose there, and the build says
// where, by one example, whether the archive comes from --files or --zip.
TEST(ArchiveLayout, WarnsWhereFilesWouldLieLooseInTheInstallFolder) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    const std::string loose = ": files will be placed directly in the install folder, e.g. C:\\Program Files (x86)\\";
    const struct {
        const char* label;
        std::vector<std::string> files;
        const char* name;
        std::string warning;  // after "sfxpack: warning: --files"; empty: none
    } cases[] = {
        {"flat", {"readme.txt", "app.exe"}, "App",
         loose + "app.exe: the installer extracts the archive into the folder the user picks, and the archive has 2 "
                 "files at its top level; put everything under one folder named after the software, App\\"},
        {"under_the_name", {"App/App.exe", "App/docs/readme.txt"}, "App", ""},
        {"under_another_folder", {"Tool/Tool.exe"}, "App", ""},
        {"mixed", {"App/App.exe", "readme.txt"}, "App", loose + "readme.txt: the installer extracts the archive "
                  "into the folder the user picks, and the archive has 1 file and 1 folder at its top level"},
        {"two_folders", {"App/App.exe", "Docs/guide.txt"}, "App", loose + "Docs\\: the installer extracts the "
                        "archive into the folder the user picks, and the archive has 2 folders at its top level"},
        {"flat_without_a_name", {"文档.txt"}, "", loose + "文档.txt: "},
    };
    for (const auto& c : cases) {
        const std::string folder = temp.Path(c.label);
        for (const std::string& file : c.files) {
            fs::create_directories(FsPath(folder + "/" + file).parent_path());
            WriteFile(folder + "/" + file, "MZ");
        }
        const std::string shortcut = c.files.front() + "|link|d";  // no warning about the link's target
        const CliRun run = RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--files",
                                   folder, "--name", c.name, "--shortcut", shortcut});
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        const std::vector<std::string> lines = LinesOf(run.err);
        const std::string layout = "sfxpack: warning: --files" + c.warning;
        const bool warned = !lines.empty() && lines.back().rfind(layout, 0) == 0;
        EXPECT_EQ(warned, !c.warning.empty()) << c.label << ": " << run.err;
        if (!c.warning.empty()) {
            EXPECT_NE(lines.back().find(c.warning), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("placed directly"), std::string::npos) << c.label;
        }
    }
    // A --zip archive alike, a missing folder entry added or not.
    WriteFile(temp.Path("flat.zip"), MakeZip({{"readme.txt", "r"}}));
    WriteFile(temp.Path("nested.zip"), MakeZip({{"App/readme.txt", "r"}}));
    const auto build = [&](const char* zip) {
        return RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path(zip),
                       "--name", "App", "--shortcut", "readme.txt|link|d"});
    };
    EXPECT_NE(build("flat.zip").err.find("sfxpack: warning: --zip" + loose + "readme.txt: "), std::string::npos);
    EXPECT_EQ(build("nested.zip").err.find("placed directly"), std::string::npos);
}

// --kill: each item must be a plain file name, the installer comparing it
// whole with a running program's file name; anything else names no program.
TEST_F(ValueCheck, KillItemsMustBeProgramFileNames) {
    const std::string kill = "sfxpack: --kill: the item ";
    const std::string form = ", so it would end no program; expected NAME.exe,NAME.exe with no blanks around the "
                             "commas";
    const struct {
        const char* value;
        std::vector<std::string> lines;  // the whole of each stderr line; none: the build goes on
    } cases[] = {
        {"a.exe,b.exe", {}},
        {"a.exe,", {}},  // a comma at the end adds no item
        {"应用.exe,A B.EXE", {}},
        {"C:\\Apps\\a.exe",
         {kill + "'C:\\Apps\\a.exe' is a path, and the installer compares each item with a program's file name "
                 "alone: give 'a.exe'" + form}},
        {"bin/a.exe", {kill + "'bin/a.exe' is a path, and the installer compares each item with a program's file "
                              "name alone: give 'a.exe'" + form}},
        {"\"a.exe\"", {kill + "'\"a.exe\"' is quoted, and the installer compares names as they are: give it without "
                              "quotes" + form}},
        {"a*.exe", {kill + "'a*.exe' holds the wildcard '*', and the installer compares names exactly" + form}},
        {"a?.exe", {kill + "'a?.exe' holds the wildcard '?', and the installer compares names exactly" + form}},
        {"a.exe\r\nb.exe",
         {kill + "'a.exe\\u000D\\u000Ab.exe' holds a control character, which no file name has" + form}},
        {"a<b>.exe", {kill + "'a<b>.exe' holds '<', which no file name has" + form}},
        {"a.exe,,b.exe",
         {kill + "'' of 'a.exe,,b.exe' is empty (two commas in a row, or one first)" + form}},
        {",a.exe", {kill + "'' of ',a.exe' is empty (two commas in a row, or one first)" + form}},
        {"a.exe.", {kill + "'a.exe.' ends with a dot, which no file name keeps" + form}},
        {"nul.exe", {kill + "'nul.exe' is a device name (CON, NUL, COM1, ...), which no program file has" + form}},
        {"ok.exe,C:\\x.exe,*", {kill + "'C:\\x.exe' is a path, and the installer compares each item with a "
                                       "program's file name alone: give 'x.exe'" + form,
                                kill + "'*' holds the wildcard '*', and the installer compares names exactly" + form}},
    };
    for (const auto& c : cases) {
        const CliRun result = Build({"--kill", c.value});
        EXPECT_EQ(result.status, c.lines.empty() ? 0 : 1) << c.value << ": " << result.err;
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(ErrBeforeLayoutWarning(result), expected) << c.value;
    }
}

// The staged archive, NAME安装包文件.zip (9 characters more), must be a file
// name Windows can make (255 characters at most, counted in UTF-16 units as
// Windows counts them); under C:\Program Files (x86)\, the folder the
// installer proposes, its path must stay below MAX_PATH (260).
TEST_F(ValueCheck, NameLongerThanItsStagedArchiveAllows) {
    const std::string name = "sfxpack: --name: ";
    const auto build = [&](const std::string& softwareName) {
        return Build({"--name", softwareName, "--shortcut", "hello.exe|Hello|desc"});
    };
    CliRun run = build(std::string(227, 'a'));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ErrBeforeLayoutWarning(run), "");

    run = build(std::string(228, 'a'));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ErrBeforeLayoutWarning(run), "sfxpack: warning: --name: the name is 228 characters long; in the folder the installer "
                       "proposes, C:\\Program Files (x86)\\, its staged archive's path would be 260 characters, and "
                       "Windows takes at most 259 there, so installing fails unless the user picks a shorter "
                       "folder; a name of at most 227 characters fits\n");

    // Characters, not bytes: 246 Chinese characters are 492 bytes.
    std::string chinese;
    for (int i = 0; i < 246; ++i) chinese += "中";
    run = build(chinese);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the name is 246 characters long"), std::string::npos) << run.err;

    fs::remove(FsPath(temp.Path("out.exe")));
    run = build(chinese + "x");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ErrBeforeLayoutWarning(run), name + "the name is 247 characters long; the installer stages its archive as "
                              "NAME安装包文件.zip, 256 characters, and a file name holds at most 255, so every "
                              "installation would fail: give at most 246 characters\n");
    EXPECT_FALSE(Exists(temp.Path("out.exe")));

    run = build(std::string(240, 'a'));  // builds, and says that installing under the proposed folder fails
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("path would be 272 characters"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx::packer::testing
