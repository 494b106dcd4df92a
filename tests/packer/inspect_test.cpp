/*
 * Runs the inspect command on installers that are good, altered, cut short, hand-assembled or
 * randomly damaged, and checks its report and exit status. The fixture builds one good installer
 * through the command line and keeps its bytes; tests change a copy and pass it to the Inspect
 * helper. Packages with contents chosen field by field are put together with BuildInstallPackage
 * and AssembleInstallerImage. Throughout, status 0 stands for a good installer, 1 for one that can
 * be read but has something wrong with it, and 2 for a file that cannot be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_writer.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder and its own build of good.exe, so changes made by one test do not
// reach another.
class InspectTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        fs::create_directories(FsPath(temp.Path("src/文档")));
        // The file serves twice, as the only file in the archive and as the licence text; its 3000
        // bytes are the size the listing has to show.
        WriteFile(temp.Path("src/文档/说明.txt"), std::string(3000, 'n'));
        const CliRun run =
            RunCli({"build", "-o", temp.Path("good.exe"), "--stub", temp.Path("stub.exe"), "--files", temp.Path("src"),
                    "--name", "示例软件", "--licence", temp.Path("src/文档/说明.txt")});
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on an empty `good`.
        ASSERT_EQ(run.status, 0) << run.err;
        good = ReadFile(temp.Path("good.exe"));
    }

    // Writes `bytes` as a scratch file and inspects it.
    CliRun Inspect(ByteView bytes) {
        // The same name is overwritten at each call, so a result belongs to the latest bytes only.
        WriteFile(temp.Path("subject.exe"), bytes);
        return RunCli({"inspect", temp.Path("subject.exe")});
    }

    TempFolder temp;
    ByteBuffer good;
};

// The folder counts as an entry of its own, which makes two with the file inside it. Fields that
// were not given are listed too, such as the icon with 0 bytes.
TEST_F(InspectTest, GoodInstallerShowsFieldsAndEntries) {
    const CliRun run = RunCli({"inspect", temp.Path("good.exe")});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"name: 示例软件\n", "check: ok\n", "entries: 2\n", "  文档/\n",
                             "        3000  文档/说明.txt\n", "icon: 0 bytes\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    // Every field under its package-file key, so that the output can be copied into one.
    for (const char* key : {"\nname:", "\nlicence-title:", "\nlicence:", "\nagreement-title:", "\nagreement:",
                            "\nicon:", "\ncover:", "\nrun:", "\nkill:", "\nshortcut:", "\nhelp-url:", "\narchive: "})
        EXPECT_NE(run.out.find(key), std::string::npos) << key << "\n" << run.out;
}

// A winget manifest's Architecture: which stub the installer carries.
TEST_F(InspectTest, NamesTheStubsArchitecture) {
    const struct {
        sfx::test::PeMachine machine;
        const char* architecture;
    } cases[] = {{sfx::test::PeMachine::I386, "x86"}, {sfx::test::PeMachine::Amd64, "x64"}};
    for (const auto& c : cases) {
        // Replaces the fixture's stub; good.exe was built before and is not used here.
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage(512, c.machine));
        const std::string installer = temp.Path(std::string(c.architecture) + ".exe");
        ASSERT_EQ(RunCli({"build", "-o", installer, "--stub", temp.Path("stub.exe"), "--files", temp.Path("src")}).status,
                  0);
        CliRun run = RunCli({"inspect", installer});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("\narchitecture: ") + c.architecture + "\n"), std::string::npos) << run.out;
        run = RunCli({"inspect", "--json", installer});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string(R"("architecture" : ")") + c.architecture + "\""), std::string::npos)
            << run.out;
    }
}

// Covers the three exit statuses that a calling script can tell apart, with several ways to be
// unusable.
TEST_F(InspectTest, ExitStatusTellsGoodFromTamperedFromUnusable) {
    ByteBuffer tampered = good;
    // XOR with a nonzero mask changes the byte whatever it was, so the check cannot pass by chance
    // as it could with a fixed replacement value.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x40);
    const ByteBuffer noPackage = sfx::test::MakePeImage();
    // Ends like an installer, with an 8-byte length and the marker, but the length has all its
    // bits set. It exceeds any file, and arithmetic on it must not wrap round to something
    // plausible.
    ByteBuffer hugeLength = sfx::test::MakePeImage() + std::string(8, '\xFF') + "SFXKIT01";
    // Cutting three bytes off the good installer takes away the end of its marker, hence status 2
    // and not a mismatch.
    const struct {
        const char* label;
        ByteBuffer bytes;
        int status;
    } cases[] = {
        {"good", good, 0},
        {"tampered", tampered, 1},
        {"cut short", good.substr(0, good.size() - 3), 2},
        {"stub alone", noPackage, 2},
        {"huge length", hugeLength, 2},
        {"text", "plain text, no installer here", 2},
        {"empty", "", 2},
    };
    for (const auto& c : cases) {
        const CliRun run = Inspect(c.bytes);
        EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.err;
        if (c.status == 2) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            EXPECT_EQ(run.err.rfind("sfxpack: ", 0), 0u) << c.label;
        }
    }
    EXPECT_NE(Inspect(tampered).out.find("check: mismatch\n"), std::string::npos);
}

TEST_F(InspectTest, MissingFileIsUnusable) {
    const CliRun run = RunCli({"inspect", temp.Path("absent.exe")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;
}

TEST_F(InspectTest, ArchiveTheInstallerCannotReadFailsEvenWithAGoodCheck) {
    PackageValues values;
    values[PackageField::ArchiveBytes] = "this is no ZIP archive";
    std::string installer, error;
    // Assembled directly from the values: the check is computed over the bad archive bytes and
    // therefore holds, which separates an intact package from a usable one.
    ASSERT_TRUE(
        AssembleInstallerImage(sfx::test::MakePeImage(), BuildInstallPackage(values, BuiltInPackageSalt()), installer, error));
    const CliRun run = Inspect(installer);
    // The report still comes out in full, and only the archive line and the status tell of the
    // problem.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("check: ok\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("archive: unreadable"), std::string::npos) << run.out;
}

// An installer someone else made may carry control characters in its texts
// and entry names: they reach the terminal escaped, never raw (a help address
// that retitles and clears the terminal, a name that forges a line).
TEST_F(InspectTest, ControlCharactersOfThePackageReachNoTerminalRaw) {
    PackageValues values;
    values[PackageField::HelpPageAddress] = "http://x/\x1B]0;pwned\x07\x1B[2J";
    // A carriage return in a text counts as a line break: the title is shown as two indented
    // lines, with the escape character spelled out in the second.
    values[PackageField::LicenceTitle] = "one\rtwo\x1B[31m";
    // In an entry name a line feed is escaped instead, because the listing gives each entry one
    // line; raw, the second name would print a line starting with "check: ok".
    values[PackageField::ArchiveBytes] = MakeZip({{"a\x1B[31m.txt", "x", 0}, {"b\ncheck: ok.txt", "y", 0}});
    std::string installer, error;
    ASSERT_TRUE(AssembleInstallerImage(sfx::test::MakePeImage(), BuildInstallPackage(values, BuiltInPackageSalt()),
                                       installer, error));
    const CliRun run = Inspect(installer);
    // The line feed is left out of this list, since the report uses it between its own lines.
    for (const char raw : {'\x1B', '\x07', '\r'}) EXPECT_EQ(run.out.find(raw), std::string::npos) << run.out;
    for (const char* line : {"\nhelp-url: http://x/\\u001B]0;pwned\\u0007\\u001B[2J\n",
                             "\nlicence-title:\n  one\n  two\\u001B[31m\n", "  a\\u001B[31m.txt\n",
                             "  b\\u000Acheck: ok.txt\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    // An uninstaller's record-file name, shown twice, forges no line either.
    PackageValues uninstaller;
    uninstaller[PackageField::UninstallRecordFile] = "u\x1B]0;x\x07\ncheck: ok";
    ASSERT_TRUE(AssembleInstallerImage(sfx::test::MakePeImage(), BuildInstallPackage(uninstaller, BuiltInPackageSalt()),
                                       installer, error));
    const CliRun shown = Inspect(installer);
    EXPECT_EQ(shown.status, 1) << shown.out;
    for (const char raw : {'\x1B', '\x07'}) EXPECT_EQ(shown.out.find(raw), std::string::npos) << shown.out;
    // First and last occurrence are the same place, so the line appears at most once.
    EXPECT_EQ(shown.out.find("\ncheck: ok"), shown.out.rfind("\ncheck: ok")) << shown.out;
}

// File names in messages are escaped too.
TEST_F(InspectTest, NamesInMessagesAreEscaped) {
    // The escape character arrives through the command line here, not through a package, and comes
    // back in the error message.
    const CliRun run = RunCli({"inspect", temp.Path("gone\x1B]0;x\x07.exe")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("gone\\u001B]0;x\\u0007.exe"), std::string::npos) << run.err;
}

// The statuses 0, 1 and 2 are all accepted; what counts is that the run ends with one of them.
// Status 0 can occur because a random byte may equal the one it replaces.
TEST_F(InspectTest, DamagedInstallersNeverCrashIt) {
    std::mt19937 random(1234);  // fixed seed: the same damage every run
    for (int round = 0; round < 60; ++round) {
        ByteBuffer damaged = good;
        // Runs from 1 to 8 and starts over: round 7 makes 8 changes, round 8 makes 1 again.
        const int flips = 1 + round % 8;
        // Only the package: the stub's bytes would just hide it.
        const std::size_t stubSize = sfx::test::MakePeImage().size();
        // The offset ranges from the first byte behind the stub to the last of the file, so the
        // length and marker at the end can be hit too.
        for (int i = 0; i < flips; ++i)
            damaged[stubSize + random() % (damaged.size() - stubSize)] = char(random() & 0xFF);
        const CliRun run = Inspect(damaged);
        EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 2) << run.status;
    }
}

}  // namespace
}  // namespace sfx::packer::testing
