// The progress line of `sfxpack build`: drawn only on a terminal, never with --quiet.
#include "zip/build_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "packer_test_support.h"
#include "sfxpack.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

TEST(ProgressLine, ShowsBytesAndFilesDone) {
    const struct {
        // In order: bytes done, bytes in all, files done, files in all. Nothing out of nothing
        // counts as 100%, so a zero total must not be divided by. The percentage is cut, not
        // rounded: 327680000 of 1073741824 is 30.5%, shown as 30%. GiB is the largest unit, so 5
        // TiB reads 5120.0 GiB.
        ProgressCounts counts;
        const char* line;
    } cases[] = {
        {{0, 0, 0, 0}, "packing: 0 bytes of 0 bytes (100%), 0 of 0 files"},
        {{512, 2048, 1, 3}, "packing: 512 bytes of 2.0 KiB (25%), 1 of 3 files"},
        {{327680000, 1073741824, 1204, 3850}, "packing: 312.5 MiB of 1.0 GiB (30%), 1204 of 3850 files"},
        {{5ull << 40, 5ull << 40, 7, 7}, "packing: 5120.0 GiB of 5120.0 GiB (100%), 7 of 7 files"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.counts), c.line);
}

// The first line has 50 characters after the carriage return and the second 48, hence two blanks
// to cover the rest. Finish then needs only 48, as those two columns are blank already.
TEST(ProgressDisplay, DrawsOverItselfAndWipesTheLineWhenFinished) {
    std::ostringstream out;
    {
        ProgressDisplay display(out);
        display.Update({2048, 2048, 10, 10});  // the last file: always drawn
        EXPECT_EQ(out.str(), "\rpacking: 2.0 KiB of 2.0 KiB (100%), 10 of 10 files");
        out.str("");
        display.Update({1, 1, 1, 1});  // shorter: blanks cover the rest
        EXPECT_EQ(out.str(), "\rpacking: 1 bytes of 1 bytes (100%), 1 of 1 files" + std::string(2, ' '));
        out.str("");
        display.Finish();
        EXPECT_EQ(out.str(), "\r" + std::string(48, ' ') + "\r");
        // Emptied once more so that anything the destructor writes at the end of the block would
        // show: after Finish it must not wipe a second time.
        out.str("");
    }
    EXPECT_EQ(out.str(), "") << "finished once";
}

class BuildOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Laid out as the installer wants it: everything under the software's folder.
        std::filesystem::create_directories(FsPath(temp.Path("dist/App/sub")));
        WriteFile(temp.Path("dist/App/App.exe"), "MZ");  // the shortcut's target
        WriteFile(temp.Path("dist/App/a.txt"), std::string(100000, 'a'));
        WriteFile(temp.Path("dist/App/sub/b.txt"), "b");
        // Matches the *~ pattern that Build passes, so a run has one file to report as left out
        // and three to pack.
        WriteFile(temp.Path("dist/App/notes~"), "n");
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    }
    // The switch outlasts a single test. TearDown runs after a failed ASSERT too, so later tests
    // do not start with progress forced on.
    void TearDown() override { DrawProgressAlways(false); }
    CliRun Build(std::vector<std::string> extra) {
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                         "--files", temp.Path("dist"), "--exclude", "*~", "--name", "App"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }
    TempFolder temp;
};

TEST_F(BuildOutput, NoProgressWhenNotOnATerminal) {
    const CliRun run = Build({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the text.
    EXPECT_EQ(run.out.rfind("sfxpack: --exclude: left out 1 file and 0 folders with all they hold\nwrote ", 0), 0u)
        << run.out;
}

TEST_F(BuildOutput, ProgressOnATerminalIsWipedBeforeTheSummary) {
    DrawProgressAlways(true);
    const CliRun run = Build({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("\rpacking: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("(100%), 3 of 3 files"), std::string::npos) << run.err;
    // The last character is the carriage return that ends the wipe, so the search starts one
    // before it and finds the one that begins it. Between the two lie size - wipe - 2 characters,
    // all of which must be blanks.
    const std::size_t wipe = run.err.rfind('\r', run.err.size() - 2);
    EXPECT_EQ(run.err.substr(wipe), "\r" + std::string(run.err.size() - wipe - 2, ' ') + "\r") << run.err;
}

TEST_F(BuildOutput, QuietDropsProgressAndNotesButNotWarnings) {
    DrawProgressAlways(true);
    WriteFile(temp.Path("sfxkit.toml"), "quiet = true\n");
    // Quiet is asked for once by the option and once by the settings file, given as a plain
    // argument. Either way the note on left-out files goes too, and the single line left is the
    // "wrote" one.
    for (const std::vector<std::string>& quiet : {std::vector<std::string>{"--quiet"}, {temp.Path("sfxkit.toml")}}) {
        CliRun run = Build(quiet);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("wrote ", 0), 0u) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    }
    // No file absent.exe is packed, so the link's target draws a warning, which must come through
    // in spite of --quiet.
    const CliRun warned = Build({"--quiet", "--shortcut", "absent.exe|A|B"});
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.err.rfind("sfxpack: warning: ", 0), 0u) << warned.err;
}

}  // namespace
}  // namespace sfx::packer::testing
