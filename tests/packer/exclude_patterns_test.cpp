// --exclude: .gitignore patterns against a small tree, and the build's note.
#include "checks/exclude_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "packer_test_support.h"
#include "support/pe_image_builder.h"
#include "zip/folder_archive.h"

namespace sfx::packer::testing {
namespace {

struct ExcludeCase {
    const char* label;
    std::vector<std::string> patterns;
    std::string packed;  // the files packed, one blank between them, in archive order
};

void PrintTo(const ExcludeCase& c, std::ostream* os) { *os << c.label; }

class ExcludeFromTree : public ::testing::TestWithParam<ExcludeCase> {
protected:
    void SetUp() override {
        for (const char* file : {".git/config", ".git/objects/ab", ".DS_Store", "notes~", "notes.txt", "src/main.c",
                                 "src/.DS_Store", "src/lib/build", "src/lib/util.c", "src/lib/util.o", "build/out.o",
                                 "doc/build/page.txt", "src/Build", "doc/说明.txt", "a[1].txt"}) {
            std::filesystem::create_directories(FsPath(temp.Path(file)).parent_path());
            WriteFile(temp.Path(file), file);
        }
    }
    TempFolder temp;
};

TEST_P(ExcludeFromTree, PacksWhatThePatternsLeaveIn) {
    ExcludePatterns exclude;
    std::string error;
    for (const std::string& pattern : GetParam().patterns) ASSERT_TRUE(exclude.Add(pattern, error)) << error;
    FolderContents contents;
    ASSERT_TRUE(CollectFolder(temp.Path(), temp.Path("out.exe"), exclude, contents, error)) << error;
    std::string packed;
    for (const SourceEntry& entry : contents.entries)
        if (!entry.folder) packed += (packed.empty() ? "" : " ") + entry.shown;
    EXPECT_EQ(packed, GetParam().packed);
}

const std::string kAll =
    ".DS_Store .git/config .git/objects/ab a[1].txt build/out.o doc/build/page.txt doc/说明.txt notes.txt notes~ "
    "src/.DS_Store src/Build src/lib/build src/lib/util.c src/lib/util.o src/main.c";

const ExcludeCase kExcludeCases[] = {
    {"nothing", {}, kAll},
    {"name_at_any_depth", {".DS_Store"},
     ".git/config .git/objects/ab a[1].txt build/out.o doc/build/page.txt doc/说明.txt notes.txt notes~ src/Build "
     "src/lib/build src/lib/util.c src/lib/util.o src/main.c"},
    {"folder_and_backups", {".git/", "*~"},
     ".DS_Store a[1].txt build/out.o doc/build/page.txt doc/说明.txt notes.txt src/.DS_Store src/Build src/lib/build "
     "src/lib/util.c src/lib/util.o src/main.c"},
    {"trailing_slash_spares_a_file", {"build/"},
     ".DS_Store .git/config .git/objects/ab a[1].txt doc/说明.txt notes.txt notes~ src/.DS_Store src/Build "
     "src/lib/build src/lib/util.c src/lib/util.o src/main.c"},
    {"leading_slash_anchors", {"/build"},
     ".DS_Store .git/config .git/objects/ab a[1].txt doc/build/page.txt doc/说明.txt notes.txt notes~ src/.DS_Store "
     "src/Build src/lib/build src/lib/util.c src/lib/util.o src/main.c"},
    {"letter_case_counts", {"build"},
     ".DS_Store .git/config .git/objects/ab a[1].txt doc/说明.txt notes.txt notes~ src/.DS_Store src/Build "
     "src/lib/util.c src/lib/util.o src/main.c"},
    {"slash_inside_anchors", {"lib/*.o", "src/*.o"}, kAll},
    {"double_star_folders", {"**/*.o", "src/**", "!src/main.c"},
     ".DS_Store .git/config .git/objects/ab a[1].txt doc/build/page.txt doc/说明.txt notes.txt notes~ src/main.c"},
    {"double_star_between", {"src/**/util.?"},
     ".DS_Store .git/config .git/objects/ab a[1].txt build/out.o doc/build/page.txt doc/说明.txt notes.txt notes~ "
     "src/.DS_Store src/Build src/lib/build src/main.c"},
    {"take_back", {"*.txt", "!notes.txt"},
     ".DS_Store .git/config .git/objects/ab build/out.o notes.txt notes~ src/.DS_Store src/Build src/lib/build "
     "src/lib/util.c src/lib/util.o src/main.c"},
    {"classes_question_and_escapes", {"[.]*", "?otes[!.]", "doc/?.txt", "doc/??.txt", "a\\[1\\].txt"},
     "build/out.o doc/build/page.txt notes.txt src/Build src/lib/build src/lib/util.c src/lib/util.o src/main.c"},
    {"every_file_but_no_folder", {"*", "!*/"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Patterns, ExcludeFromTree, ::testing::ValuesIn(kExcludeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ExcludePatterns, RefusesPatternsThatNameNothing) {
    ExcludePatterns exclude;
    std::string error;
    for (const char* pattern : {"", "/", "!", "!/"}) EXPECT_FALSE(exclude.Add(pattern, error)) << pattern;
    EXPECT_EQ(error, "'!/' names no file or folder");
}

// The command line's patterns add to the package file's; one note says how
// much was left out; --zip takes none.
TEST(ExcludeBuild, NotesWhatWasLeftOut) {
    TempFolder temp;
    for (const char* file : {"dist/app.exe", "dist/.git/config", "dist/.git/HEAD", "dist/notes~", "dist/a.log"}) {
        std::filesystem::create_directories(FsPath(temp.Path(file)).parent_path());
        WriteFile(temp.Path(file), "x");
    }
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("sfxkit.toml"), "files = \"dist\"\nstub = \"stub.exe\"\nexclude = [\".git/\", \"*~\"]\n");
    CliRun run = RunCli({"build", temp.Path("sfxkit.toml"), "-o", temp.Path("out.exe"), "--exclude", "*.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("sfxpack: " + temp.Path("sfxkit.toml") +
                           ":3: exclude: left out 2 files and 1 folder with all they hold\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 archive entries"), std::string::npos) << run.out;

    WriteFile(temp.Path("sfxkit.toml"), "files = \"dist\"\nstub = \"stub.exe\"\nexclude = [\"*\"]\n");
    run = RunCli({"build", temp.Path("sfxkit.toml"), "-o", temp.Path("out.exe")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds nothing that --exclude leaves in"), std::string::npos) << run.err;

    WriteFile(temp.Path("a.zip"), MakeZip({{"a.txt", "a"}}));
    run = RunCli({"build", "-o", temp.Path("z.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("a.zip"),
                  "--exclude", "*"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--exclude goes with --files, not --zip"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx::packer::testing
