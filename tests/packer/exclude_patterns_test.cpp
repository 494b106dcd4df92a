// --exclude: .gitignore patterns against a small tree, and the build's note.
#include "checks/exclude_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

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
    // gtest builds a new fixture for each row, so rows cannot affect one another. The names set
    // near misses side by side: build is a folder at the top and in doc but a file in src/lib, and
    // src/Build differs from it by case.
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
    // Patterns are added in the row's order, which counts: a later one such as !notes.txt takes
    // back what an earlier *.txt left out.
    for (const std::string& pattern : GetParam().patterns) ASSERT_TRUE(exclude.Add(pattern, error)) << error;
    FolderContents contents;
    ASSERT_TRUE(CollectFolder(temp.Path(), temp.Path("out.exe"), exclude, contents, error)) << error;
    std::string packed;
    for (const SourceEntry& entry : contents.entries)
        if (!entry.folder) packed += (packed.empty() ? "" : " ") + entry.shown;
    EXPECT_EQ(packed, GetParam().packed);
}

// Sorted by bytes, as the archive must list the files, and not in the order SetUp writes them: '.'
// comes before letters, and B before l puts src/Build ahead of src/lib. It must be defined above
// kExcludeCases, whose rows copy it, because such objects are initialised from top to bottom
// within one source file.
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

// The label becomes the end of the test's name, so it must be unique in the table and made of
// ASCII letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Patterns, ExcludeFromTree, ::testing::ValuesIn(kExcludeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// One row: patterns, the files of a tree, and the files the patterns leave
// out. `git` says how `git check-ignore` reads the same lines: alike, or
// otherwise where git's answer is an accident of its implementation (the
// manual names each such reading); `posixOnly` trees hold names Windows
// cannot have.
enum class Git { Agrees, Differs };
struct GitCase {
    const char* label;
    std::vector<std::string> patterns;
    std::vector<std::string> tree;
    std::string leftOut;  // in tree order, one blank between them
    Git git = Git::Agrees;
    bool posixOnly = false;
};

void PrintTo(const GitCase& c, std::ostream* os) { *os << c.label; }

const GitCase kGitCases[] = {
    {"trailing_blanks_dropped", {"build/ ", "*.log  "}, {"build/out.o", "a.log", "b.txt"}, "build/out.o a.log"},
    {"escaped_blank_kept", {"a\\ ", "b\\  "}, {"a ", "a", "b ", "b"}, "a  b ", Git::Agrees, true},
    {"trailing_tab_kept", {"a.log\t"}, {"a.log"}, ""},
    {"posix_classes", {"[[:digit:]]x", "[[:upper:][:punct:]]y"}, {"1x", "ax", "Ay", "_y", "by"}, "1x Ay _y"},
    {"dash_after_class_is_a_member", {"[[:digit:]-a]x"}, {"1x", "ax", "-x", "bx"}, "1x ax -x"},
    {"no_class_without_brackets", {"[:digit:]x"}, {"dx", "1x", ":x"}, "dx :x", Git::Agrees, true},
    {"comment_sign_escaped", {"\\#c"}, {"#c", "c"}, "#c"},
    {"negated_sets", {"[!a]x", "[^b]y"}, {"ax", "bx", "by", "cy"}, "bx cy"},
    {"bracket_first_in_a_set", {"[]a]z"}, {"]z", "az", "bz"}, "]z az"},
    {"ranges_and_escapes_in_sets", {"[a-c\\]]1", "[--0]2"}, {"b1", "]1", "d1", "-2", "02", "12"},
     "b1 ]1 -2 02"},
    {"three_stars_as_two", {"***/x"}, {"x", "e/x", "s/d/x", "xx"}, "x e/x s/d/x"},
    {"stars_inside_a_name", {"a**b"}, {"ab", "aXYb", "a/b"}, "ab aXYb"},
    {"stars_between_folders", {"a/**/b"}, {"a/b", "a/x/b", "a/x/y/b", "a/xb", "b"}, "a/b a/x/b a/x/y/b"},
    {"stars_at_the_end", {"a/**"}, {"a/x", "a/y/z", "ab/x"}, "a/x a/y/z"},
    {"escaped_bang_and_star", {"\\!x", "\\*y"}, {"!x", "x", "*y", "zy"}, "!x *y", Git::Agrees, true},
    {"no_take_back_inside_a_folder_left_out", {"d/", "!d/f"}, {"d/f", "e/f"}, "d/f"},
    {"take_back_a_folder", {"s/*", "!s/d"}, {"s/d/g", "s/x"}, "s/x"},
    {"anchored_by_a_slash_inside", {"s/x", "/y"}, {"s/x", "t/s/x", "y", "s/y"}, "s/x y"},
    // git gives up on an unclosed '[' (the pattern matches nothing); here it is a '[' of the name.
    {"unclosed_bracket_is_a_character", {"q[1", "[x"}, {"q[1", "q1", "[x"}, "q[1 [x", Git::Differs},
    // git compares bytes: its '?' takes one byte of a character of three.
    {"question_mark_takes_a_character", {"?.txt"}, {"说.txt", "a.txt", "ab.txt"}, "说.txt a.txt", Git::Differs},
    {"set_of_characters", {"[说明].txt"}, {"说.txt", "明.txt", "a.txt"}, "说.txt 明.txt", Git::Differs},
};

// Writes `files` under `root`, each holding its own name.
void MakeTree(const std::string& root, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const std::filesystem::path path = FsPath(root + "/" + file);
        std::filesystem::create_directories(path.parent_path());
        WriteFile(root + "/" + file, file);
    }
}

// The tree's files that `patterns` leave out as `git check-ignore` reads
// them from a repository's info/exclude; nothing where git cannot run.
std::optional<std::string> GitLeavesOut(const std::vector<std::string>& patterns,
                                        const std::vector<std::string>& tree) {
#if defined(_WIN32)
    (void)patterns;
    (void)tree;
    // No value means that there is no answer to compare, unlike an empty string, which means that
    // git leaves nothing out.
    return std::nullopt;
#else
    // A shell that finds no git gives a status other than 0, which counts as having no git and not
    // as a failure. Past this point a git command that fails is reported as one.
    if (std::system("git --version >/dev/null 2>&1") != 0) return std::nullopt;
    TempFolder repository;
    MakeTree(repository.Path(), tree);
    if (std::system(("cd '" + repository.Path() + "' && git init -q .").c_str()) != 0) {
        ADD_FAILURE() << "git init failed";
        return std::nullopt;
    }
    // Patterns end in a line end, as in a .gitignore, but paths end in a zero byte for -z. With -z
    // git also writes its answer unquoted, so names such as 说.txt come back byte for byte.
    std::string lines, paths;
    for (const std::string& pattern : patterns) lines += pattern + "\n";
    // "./" first: a path such as ":x" would be pathspec magic.
    for (const std::string& file : tree) paths += "./" + file + '\0';
    // These files go into .git, which git init has made by now, so that the tree itself holds just
    // what the row lists.
    WriteFile(repository.Path(".git/info/exclude"), lines);
    WriteFile(repository.Path(".git/paths"), paths);
    // The two -c settings keep the user's own configuration out of the result: no personal ignore
    // file, and letter case counts.
    const int status = std::system(("cd '" + repository.Path() +
                                    "' && git -c core.excludesFile=/dev/null -c core.ignoreCase=false check-ignore "
                                    "--stdin -z <.git/paths >.git/ignored")
                                       .c_str());
    // On POSIX, system returns a wait status and not the plain exit code, so it must be unpacked
    // before it is compared. git check-ignore exits with 0 when some path is ignored and with a
    // value above 1 on an error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {  // 1: nothing ignored
        ADD_FAILURE() << "git check-ignore failed";
        return std::nullopt;
    }
    const std::string ignored = ReadFile(repository.Path(".git/ignored"));
    std::string leftOut;
    // Going through tree, not through git's answer, gives the order the tables use. A zero byte is
    // put before the answer so that its first path, like the rest, stands between two zero bytes;
    // names are then found whole, and a does not match inside ./ab. The length 3 is needed because
    // the text begins with a zero byte, where a plain C string would end.
    for (const std::string& file : tree)
        if (('\0' + ignored).find(std::string("\0./", 3) + file + '\0') != std::string::npos)
            leftOut += (leftOut.empty() ? "" : " ") + file;
    return leftOut;
#endif
}

class ExcludeAsGitDoes : public ::testing::TestWithParam<GitCase> {};

TEST_P(ExcludeAsGitDoes, LeavesOutWhatTheTableSays) {
    const GitCase& c = GetParam();
#if defined(_WIN32)
    if (c.posixOnly) GTEST_SKIP() << "names Windows cannot have";
#endif
    TempFolder temp;
    MakeTree(temp.Path("tree"), c.tree);
    ExcludePatterns exclude;
    std::string error;
    for (const std::string& pattern : c.patterns) ASSERT_TRUE(exclude.Add(pattern, error)) << error;
    FolderContents contents;
    ASSERT_TRUE(CollectFolder(temp.Path("tree"), temp.Path("out.exe"), exclude, contents, error)) << error;
    std::string leftOut;
    // CollectFolder tells what is packed, so what is left out is the rest: the names in tree that
    // have no file entry. A folder entry of the same name does not count.
    for (const std::string& file : c.tree) {
        const bool packed = std::any_of(contents.entries.begin(), contents.entries.end(),
                                        [&](const SourceEntry& entry) { return !entry.folder && entry.shown == file; });
        if (!packed) leftOut += (leftOut.empty() ? "" : " ") + file;
    }
    EXPECT_EQ(leftOut, c.leftOut);

    const std::optional<std::string> git = GitLeavesOut(c.patterns, c.tree);
    // The packer's half has run by now, and a failure in it still counts: gtest reports a test as
    // skipped only if it has not failed.
    if (!git) GTEST_SKIP() << "no git to compare with (none is run on Windows)";
    // A Differs row must differ: once git gives the table's answer too, the row fails and its mark
    // has to change.
    if (c.git == Git::Agrees)
        EXPECT_EQ(*git, c.leftOut) << "git check-ignore reads these patterns otherwise";
    else
        EXPECT_NE(*git, c.leftOut) << "git now reads these patterns as sfxpack does: the manual should say so";
}

INSTANTIATE_TEST_SUITE_P(Table, ExcludeAsGitDoes, ::testing::ValuesIn(kGitCases),
                         [](const auto& info) { return std::string(info.param.label); });

// error is the whole text expected, with the pattern quoted as it was typed. tree holds likely
// targets, so that an empty answer from git says something about the pattern.
struct RefusedCase {
    std::string pattern;
    std::string error;
    std::vector<std::string> tree;  // what the pattern might have been meant for
};

// The row of three blanks loses them as trailing blanks, so no name remains, yet its message still
// quotes all three.
const RefusedCase kRefused[] = {
    {"", "'' names no file or folder", {"a"}},
    {"/", "'/' names no file or folder", {"a"}},
    {"!", "'!' names no file or folder", {"a"}},
    {"!/", "'!/' names no file or folder", {"a"}},
    {"   ", "'   ' names no file or folder", {"a"}},
    {"#c", "'#c' begins with '#', which makes it a comment in .gitignore that leaves out nothing; write '\\#c' "
           "for names that begin with '#'",
     {"#c", "c"}},
    {"d//", "'d//' has two slashes in a row, an empty name between them, so it matches nothing (as in "
            ".gitignore); one slash is enough",
     {"d/f"}},
    {"s//d", "'s//d' has two slashes in a row, an empty name between them, so it matches nothing (as in "
             ".gitignore); one slash is enough",
     {"s/d/f"}},
    {"d\\", "'d\\' ends in a '\\' that takes no character, so it matches nothing (as in .gitignore)", {"d"}},
    {"[[:letter:]]x", "'[[:letter:]]x': [:letter:] is no character class, so it matches nothing (as in "
                      ".gitignore); the classes are alnum, alpha, blank, cntrl, digit, graph, lower, print, punct, "
                      "space, upper and xdigit",
     {"ax", "lx"}},
};

// What matches nothing, in git too, is refused with the reason.
TEST(ExcludePatterns, RefusesPatternsThatMatchNothing) {
    for (const RefusedCase& c : kRefused) {
        ExcludePatterns exclude;
        std::string error;
        EXPECT_FALSE(exclude.Add(c.pattern, error)) << c.pattern;
        EXPECT_EQ(error, c.error);
        // Without git this half is passed over. GTEST_SKIP would leave the test at once, and with
        // it the rows still to come.
        if (const std::optional<std::string> git = GitLeavesOut({c.pattern}, c.tree)) {
            EXPECT_EQ(*git, "") << "git leaves something out with '" << c.pattern << "'";
        }
    }
}

// The command line's patterns add to the package file's; one note says how
// much was left out; --zip takes none.
TEST(ExcludeBuild, NotesWhatWasLeftOut) {
    TempFolder temp;
    // Of these five, .git/ takes out a folder with two files, *~ takes notes~ and *.log takes
    // a.log, which leaves app.exe as the one archive entry. The note counts the folder once and
    // not the files in it: 2 files and 1 folder.
    for (const char* file : {"dist/app.exe", "dist/.git/config", "dist/.git/HEAD", "dist/notes~", "dist/a.log"}) {
        std::filesystem::create_directories(FsPath(temp.Path(file)).parent_path());
        WriteFile(temp.Path(file), "x");
    }
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    // exclude stands on the third line, which is where the :3: in the expected note comes from.
    WriteFile(temp.Path("sfxkit.toml"), "files = \"dist\"\nstub = \"stub.exe\"\nexclude = [\".git/\", \"*~\"]\n");
    CliRun run = RunCli({"build", temp.Path("sfxkit.toml"), "-o", temp.Path("out.exe"), "--exclude", "*.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("sfxpack: " + temp.Path("sfxkit.toml") +
                           ":3: exclude: left out 2 files and 1 folder with all they hold\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 archive entries"), std::string::npos) << run.out;

    // Now nothing is left to pack. The status is 1, as the command line itself is in order; a
    // mistake in it gives 2, as in the last build below.
    WriteFile(temp.Path("sfxkit.toml"), "files = \"dist\"\nstub = \"stub.exe\"\nexclude = [\"*\"]\n");
    run = RunCli({"build", temp.Path("sfxkit.toml"), "-o", temp.Path("out.exe")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds nothing that --exclude leaves in"), std::string::npos) << run.err;

    // The archive and the stub both exist, so the pairing of --zip with --exclude is what gets
    // refused.
    WriteFile(temp.Path("a.zip"), MakeZip({{"a.txt", "a"}}));
    run = RunCli({"build", "-o", temp.Path("z.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("a.zip"),
                  "--exclude", "*"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--exclude goes with --files, not --zip"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx::packer::testing
