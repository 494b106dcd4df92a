// The packer leaves its inputs as they were: an output naming one of them is
// refused, a folder packed into itself does not take in the output or the
// packer's own scratch file, and oversized inputs are refused unread.
#include <gtest/gtest.h>

#include <filesystem>

#include "checks/archive_check.h"
#include "package/package_reader.h"
#include "packer_test_support.h"
#include "platform/platform.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// Fixture with one small file for each option that names an input, and a source folder of two
// files. The licence, icon and cover files hold plain words instead of real content, so a refusal
// the tests expect has to come whatever the contents are.
class OwnInputs : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(FsPath(temp.Path("src/docs")));
        WriteFile(temp.Path("src/readme.txt"), "read me");
        WriteFile(temp.Path("src/docs/guide.txt"), "guide");
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("licence.txt"), "licence");
        WriteFile(temp.Path("agreement.txt"), "agreement");
        WriteFile(temp.Path("icon.ico"), "icon");
        WriteFile(temp.Path("cover.png"), "cover");
        WriteFile(temp.Path("archive.zip"), MakeZip({{"a.txt", "a"}}));
    }

    // Names in the order the archive lists them, which lets the tests compare whole vectors
    // without sorting. The package stays in a local so that it outlives whatever is read from it.
    // EXPECT is used because ASSERT needs a function returning void; after a failure the names
    // collected so far are still returned.
    std::vector<std::string> EntryNames(const std::string& installer) {
        const ByteBuffer package = PackageOf(installer);
        std::vector<ZipEntry> entries;
        std::string error;
        EXPECT_TRUE(ListZipEntries(ReadInnerField(ReadInstallData(package), PackageField::ArchiveBytes), entries,
                                   error))
            << error;
        std::vector<std::string> names;
        for (const ZipEntry& entry : entries) names.push_back(entry.name);
        return names;
    }

    // gtest makes a new fixture object for each test, so each starts with its own folder, and no
    // test sees another's outputs.
    TempFolder temp;
};

TEST_F(OwnInputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    const struct {
        const char* option;
        const char* input;
    } cases[] = {
        {"--stub", "stub.exe"},   {"--licence", "licence.txt"}, {"--agreement", "agreement.txt"},
        {"--icon", "icon.ico"},   {"--cover", "cover.png"},     {"--zip", "archive.zip"},
    };
    // Each input is tried twice: under its own path, and as for example src/../stub.exe, which is
    // the same file under a different text. The second run fails if the packer only compares the
    // strings.
    for (const auto& c : cases) {
        for (const bool spelledOtherwise : {false, true}) {
            SCOPED_TRACE(std::string(c.option) + (spelledOtherwise ? " spelled otherwise" : ""));
            const std::string input = temp.Path(c.input);
            const ByteBuffer before = ReadFile(input);
            const std::string output = spelledOtherwise ? temp.Path(std::string("src/../") + c.input) : input;
            std::vector<std::string> args = {"build", "-o", output, c.option, input};
            // The option under test already supplies the stub in one case and the archive in
            // another, so only what is still needed is added. For --zip the arguments become build
            // -o X --zip X --stub stub.exe, without --files.
            if (std::string(c.option) != "--stub") args.insert(args.end(), {"--stub", temp.Path("stub.exe")});
            if (std::string(c.option) != "--zip") args.insert(args.end(), {"--files", temp.Path("src")});
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.status, 1) << run.out;
            // The message repeats the output as the user spelled it, then the option and the input
            // as given, so both spellings show up in the second run.
            EXPECT_NE(run.err.find("-o: " + output + " is " + c.option + " " + input), std::string::npos)
                << run.err;
            // Comparing the bytes after the run also catches an output that was opened and
            // truncated before the refusal.
            EXPECT_EQ(ReadFile(input), before);
        }
    }
}

// Two hard links are equal names of one file, so no tidying of the paths can reveal the match. The
// packer has to compare the files' identity.
TEST_F(OwnInputs, AnOutputThatIsAHardLinkToAnInputIsRefused) {
    std::error_code failed;
    fs::create_hard_link(FsPath(temp.Path("stub.exe")), FsPath(temp.Path("linked.exe")), failed);
    if (failed) GTEST_SKIP() << "no hard links here: " << failed.message();
    const ByteBuffer before = ReadFile(temp.Path("stub.exe"));
    const CliRun run = RunCli(
        {"build", "-o", temp.Path("linked.exe"), "--stub", temp.Path("stub.exe"), "--files", temp.Path("src")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is --stub"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(temp.Path("stub.exe")), before);
}

// The output key is taken relative to the package file's folder, so it names the package file
// itself. This ends with status 1, like the other refused outputs, and not with the 2 that a
// mistake in a key gives.
TEST_F(OwnInputs, APackageFileNamedAsItsOwnOutputIsKept) {
    const std::string toml = temp.Path("sfxkit.toml");
    const std::string text = "stub = \"stub.exe\"\nfiles = \"src\"\noutput = \"sfxkit.toml\"\n";
    WriteFile(toml, text);
    const CliRun run = RunCli({"build", toml});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is the package file"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(toml), text);
}

// Both kinds of scratch file: the nameless one, and the named one of file
// systems that make no nameless files (Linux; Windows always names it).
class FolderIntoItself : public OwnInputs, public ::testing::WithParamInterface<bool> {
protected:
    // The base SetUp has to be called by hand, since this one replaces it. RunCli works in this
    // process, so the switch set here reaches the builds of the test.
    void SetUp() override {
        OwnInputs::SetUp();
        NameScratchFilesAlways(GetParam());
    }
    // The switch outlives the fixture object; without the reset, tests that run later in this
    // program would inherit it.
    void TearDown() override { NameScratchFilesAlways(false); }
};

// Two builds with the same arguments: the first finds no earlier output, the second finds the
// installer of the first among the files to pack. Both must hold the same three entries.
TEST_P(FolderIntoItself, PacksNeitherTheScratchFileNorAnEarlierOutput) {
    const std::vector<std::string> args = {"build", "-o", temp.Path("src/setup.exe"), "--stub", temp.Path("stub.exe"),
                                           "--files", temp.Path("src")};
    const std::vector<std::string> packed = {"docs/", "docs/guide.txt", "readme.txt"};
    CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(EntryNames(temp.Path("src/setup.exe")), packed);
    // With no earlier output in the folder there is nothing to report as left out.
    EXPECT_EQ(run.out.find("left out"), std::string::npos) << run.out;

    run = RunCli(args);  // now with the first installer in the folder
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(EntryNames(temp.Path("src/setup.exe")), packed);
    EXPECT_NE(run.out.find("--files: left out setup.exe, the output of an earlier build"), std::string::npos)
        << run.out;
    // What is in the folder itself after both builds: a scratch file left behind would appear as a
    // fourth name.
    std::vector<std::string> items;
    for (const auto& item : fs::directory_iterator(FsPath(temp.Path("src"))))
        items.push_back(item.path().filename().u8string());
    // directory_iterator promises no order.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"docs", "readme.txt", "setup.exe"}));
}

// The files key names the package file's own folder, so sfxkit.toml is packed like any other file
// and only setup.exe is left out. The second round meets the output of the first.
TEST_P(FolderIntoItself, APackageFileBesideWhatItPacks) {
    WriteFile(temp.Path("src/sfxkit.toml"), "stub = \"../stub.exe\"\nfiles = \".\"\noutput = \"setup.exe\"\n");
    const std::vector<std::string> packed = {"docs/", "docs/guide.txt", "readme.txt", "sfxkit.toml"};
    for (int run = 0; run < 2; ++run) {
        const CliRun built = RunCli({"build", temp.Path("src/sfxkit.toml")});
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(EntryNames(temp.Path("src/setup.exe")), packed);
    }
}

// Once the output is left out the folder has nothing to pack. The build must then fail instead of
// replacing the earlier installer with an empty one.
TEST_P(FolderIntoItself, AFolderOfNothingButTheOutputIsRefused) {
    fs::create_directories(FsPath(temp.Path("only")));
    WriteFile(temp.Path("only/setup.exe"), "an earlier installer");
    const CliRun run = RunCli(
        {"build", "-o", temp.Path("only/setup.exe"), "--stub", temp.Path("stub.exe"), "--files", temp.Path("only")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds nothing but the output"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(temp.Path("only/setup.exe")), "an earlier installer");
}

// The returned word ends the test's name, as in
// PacksNeitherTheScratchFileNorAnEarlierOutput/Named.
INSTANTIATE_TEST_SUITE_P(ScratchFiles, FolderIntoItself, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Nameless"; });

// Files larger than a test could read into memory: only their size can have
// been looked at.
TEST_F(OwnInputs, OversizedInputsAreRefusedByTheirSizeUnread) {
    // The cast comes before the shift because 8 << 30 does not fit a 32-bit int. The result is
    // 8,589,934,592, the number the messages below quote.
    constexpr std::uintmax_t kHuge = std::uintmax_t(8) << 30;  // 8 GiB, sparse
    // resize_file works only on a file that exists, so an empty one is made first.
    WriteFile(temp.Path("huge.bin"), "");
    std::error_code failed;
    fs::resize_file(FsPath(temp.Path("huge.bin")), kHuge, failed);
    if (failed) GTEST_SKIP() << "no sparse file of 8 GiB here: " << failed.message();
    // Each message is a fragment looked for anywhere in the error text. The licence one starts
    // with a space because the words before it are not checked.
    const struct {
        const char* option;
        const char* message;
    } cases[] = {
        {"--cover", "--cover: the value is 8589934592 bytes; the installer takes at most 67108864 (64 MiB)"},
        {"--icon", "--icon: the value is 8589934592 bytes"},
        {"--licence", " is 8589934592 bytes, more than a text the installer takes can come from"},
        {"--stub", "--stub: the stub is 8,589,934,592 bytes (8.00 GiB); an installer must stay below 4 GiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--files", temp.Path("src"),
                                         c.option, temp.Path("huge.bin")};
        if (std::string(c.option) != "--stub") args.insert(args.end(), {"--stub", temp.Path("stub.exe")});
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
    }
}

#ifndef _WIN32
// A device reports no useful size, so a check ahead of reading cannot help here. The read has to
// stop one byte past the limit, which is enough to know the input is too large: 67,108,864 + 1 =
// 67,108,865.
TEST_F(OwnInputs, AnEndlessInputIsReadNoFurtherThanItsLimit) {
    const CliRun run = RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--files",
                               temp.Path("src"), "--cover", "/dev/zero"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--cover: the value is 67108865 bytes; the installer takes at most"), std::string::npos)
        << run.err;
}
#endif

}  // namespace
}  // namespace sfx::packer::testing
