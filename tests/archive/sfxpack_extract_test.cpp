// `sfxpack extract`: installers and plain archives through the installer's code.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "archive_test_support.h"
#include "sfxpack.h"
#include "support/pe_image_builder.h"

namespace sfx {
namespace {

using test::FileEntry;
using test::FixtureEntry;
using test::FolderEntry;
using test::PortableScratchFolder;

// Runs the build, extract and inspect commands inside the test process and checks their exit
// status, their messages and the files they leave. The fixture gives each test a scratch folder
// with an archive and a stub; Build joins the two into setup.exe, so a test that wants other
// contents must rewrite a.zip before calling it. In these tests status 0 means success, 1 an
// extraction that fails, and 2 a command turned down for its arguments, a folder already in use or
// a cut installer.
struct CommandRun {
    int status;
    std::string out, err;
};

// Each run has its own streams, so a message can be compared whole or its lines counted without
// text from earlier runs. The arguments begin with the command, not with a program name.
CommandRun Sfxpack(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunSfxpack(args, out, err);
    return {status, out.str(), err.str()};
}

// GoogleTest makes a new object of this class for each test, so tests can overwrite a.zip and
// stub.exe without affecting one another.
class SfxpackExtract : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteZipFixture(Path("a.zip"), {FolderEntry("d/"), FileEntry("d/x.txt", "x"), FileEntry("y.txt", "y")});
        test::WriteFileBytes(Path("stub.exe"), test::MakePeImage());
    }
    std::string Path(const std::string& name) const { return (scratch.Native() / name).string(); }
    // Returns the run instead of asserting success, because one test expects the build to be
    // refused. The extra arguments follow the fixed ones.
    CommandRun Build(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"build", "-o", Path("setup.exe"), "--stub", Path("stub.exe"),
                                         "--zip", Path("a.zip")};
        args.insert(args.end(), extra.begin(), extra.end());
        return Sfxpack(args);
    }

    PortableScratchFolder scratch;
};

TEST_F(SfxpackExtract, PlainArchive) {
    const CommandRun run = Sfxpack({"extract", Path("a.zip"), Path("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The exact list, folders included, also shows that no temporary file stays behind in the
    // output.
    EXPECT_EQ(test::ListTree(scratch.Native() / "out"), (std::vector<std::string>{"d", "d/x.txt", "y.txt"}));
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "no bar when the output is no terminal";
}

// The euro sign is one byte in code page 936: the separator after it separates.
TEST_F(SfxpackExtract, IntoAFolderBelowTheEuroSign) {
#ifdef _WIN32
    GTEST_SKIP() << "the command line's code page decides there; the installer's tests cover Windows";
#endif
    // The three UTF-8 bytes of the euro sign become one byte in code page 936. If the separator
    // after it were lost, "out" would not come out as a folder of its own.
    const CommandRun run = Sfxpack({"extract", Path("a.zip"), Path("some/\u20AC/out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ListTree(scratch.Native() / "some"),
              (std::vector<std::string>{"\u20AC", "\u20AC/out", "\u20AC/out/d", "\u20AC/out/d/x.txt", "\u20AC/out/y.txt"}));
}

// Info-ZIP's -fz writes ZIP64 records for every entry: sizes escaped as
// 0xFFFFFFFF in the directory, the real ones in each entry's ZIP64 block.
TEST_F(SfxpackExtract, ArchiveWithZip64RecordsGivesItsFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "Info-ZIP zip runs on the Linux side only (tests/windows installs such an archive)";
#endif
    const std::filesystem::path folder = scratch.Native() / "tree";
    std::filesystem::create_directories(folder / "docs");
    test::WriteFileBytes(folder / "docs" / "readme.txt", "read me");
    test::WriteFileBytes(folder / "numbers.txt", std::string(100000, '7'));
    // Zipping from within the tree stores relative names such as "docs/readme.txt". The archive is
    // written outside the tree, so it cannot pick up itself, and "&&" makes a failed cd show in
    // the status.
    const std::string zip = "cd '" + folder.string() + "' && zip -q -fz -r '" + Path("zip64.zip") + "' . >/dev/null";
    ASSERT_EQ(std::system(zip.c_str()), 0) << "zip (Info-ZIP) is needed";
    const CommandRun run = Sfxpack({"extract", Path("zip64.zip"), Path("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "docs" / "readme.txt"), "read me");
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "numbers.txt"), std::string(100000, '7'));

    // The same archive with one entry's CRC-32 changed (in both its headers):
    // its sizes in ZIP64 blocks must not let the check slip.
    std::string damaged = test::ReadFileBytes(Path("zip64.zip"));
    const std::string numbers(100000, '7');
    // ZIP stores the CRC-32 of the uncompressed data, so it can be computed from the known
    // contents without reading the archive's structure.
    const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(numbers.data()), uInt(numbers.size())));
    // Lowest byte first, as ZIP stores its numbers.
    const std::string crcBytes = {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)};
    int changed = 0;
    // Changes the first byte of each match. XOR with 0x55 always alters it, and the search goes on
    // one byte further.
    for (std::size_t at = damaged.find(crcBytes); at != std::string::npos; at = damaged.find(crcBytes, at + 1), ++changed)
        damaged[at] ^= 0x55;
    // One match in the local header and one in the central directory. Any other count would mean
    // that the archive is laid out differently or that the pattern also hit other bytes, and the
    // damage would not be the one intended.
    ASSERT_EQ(changed, 2);
    test::WriteFileBytes(Path("damaged64.zip"), damaged);
    const CommandRun failed = Sfxpack({"extract", Path("damaged64.zip"), Path("out64")});
    EXPECT_NE(failed.status, 0) << failed.out;
    // The message must name the damaged entry; readme.txt in the same archive is intact.
    EXPECT_NE(failed.err.find("numbers.txt"), std::string::npos) << failed.err;
}

TEST_F(SfxpackExtract, InstallerIsCheckedStagedAndCleanedUp) {
    ASSERT_EQ(Build().status, 0);
    const CommandRun run = Sfxpack({"extract", Path("setup.exe"), Path("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "d" / "x.txt"), "x");
    // Lists the whole scratch folder, so a staging file or folder left beside the output would
    // show up.
    EXPECT_EQ(test::ListTree(scratch.Native()),
              (std::vector<std::string>{"a.zip", "out", "out/d", "out/d/x.txt", "out/y.txt", "setup.exe", "stub.exe"}));
}

TEST_F(SfxpackExtract, InstallerIntoAFolderGivenWithATrailingSeparator) {
    ASSERT_EQ(Build().status, 0);
    // With a trailing separator std::filesystem sees an empty last component, so taking the parent
    // or the name of the target gives other answers than for "out". The result must still be the
    // same.
    const CommandRun run = Sfxpack({"extract", Path("setup.exe"), Path("out") + "/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ListTree(scratch.Native()),
              (std::vector<std::string>{"a.zip", "out", "out/d", "out/d/x.txt", "out/y.txt", "setup.exe", "stub.exe"}));
}

// The folders above the target are made, as for a plain archive; a path
// that cannot be a folder is named as it was given.
TEST_F(SfxpackExtract, InstallerIntoFoldersNotYetMade) {
    ASSERT_EQ(Build().status, 0);
    const CommandRun run = Sfxpack({"extract", Path("setup.exe"), Path("new/deeper/out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "new" / "deeper" / "out" / "y.txt"), "y");
    EXPECT_EQ(test::ListTree(scratch.Native() / "new"),
              (std::vector<std::string>{"deeper", "deeper/out", "deeper/out/d", "deeper/out/d/x.txt",
                                        "deeper/out/y.txt"}));

    // stub.exe is a file, so no folder can be made below it.
    const std::string underAFile = (scratch.Native() / "stub.exe" / "sub").string();
    const CommandRun refused = Sfxpack({"extract", Path("setup.exe"), underAFile});
    EXPECT_EQ(refused.status, 1);
    // Only the beginning is compared, because the reason after the last colon comes from the
    // system.
    EXPECT_EQ(refused.err.rfind("sfxpack: cannot make the folder " + underAFile + ": ", 0), 0u) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

// An archive or installer holding an entry of its own name, extracted into
// its own folder: as on Windows, where the file is in use, that entry fails
// and the file stays as it was.
TEST_F(SfxpackExtract, NoEntryReplacesTheFileBeingExtracted) {
    test::WriteZipFixture(Path("self.zip"), {FileEntry("self.zip", "replaced"), FileEntry("z.txt", "z")});
    // Must come before Build, which packs a.zip: setup.exe then holds an entry called "setup.exe".
    test::WriteZipFixture(Path("a.zip"), {FileEntry("setup.exe", "replaced"), FileEntry("z.txt", "z")});
    ASSERT_EQ(Build().status, 0);
    for (const std::string file : {"self.zip", "setup.exe"}) {
        SCOPED_TRACE(file);
        const std::string before = test::ReadFileBytes(Path(file));
        // The scratch folder is not empty, so --force is needed to get as far as the entries. It
        // also permits overwriting, so only the protection of the file being read can keep it
        // unchanged.
        const CommandRun run = Sfxpack({"extract", "--force", Path(file), scratch.Native().string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("entry 1 '" + file + "' cannot be written: its file cannot be created or replaced"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(test::ReadFileBytes(Path(file)), before);
    }
}

TEST_F(SfxpackExtract, Failures) {
    // The 158 hex digits make 79 bytes of 0x77. The build accepts them, and the setup.exe case
    // below expects extract to refuse the resulting package.
    ASSERT_EQ(Build({"--salt-hex", std::string(158, '7')}).status, 0);
    FixtureEntry damaged = FileEntry("damaged.txt", "payload");
    damaged.wrongCrc = true;
    test::WriteZipFixture(Path("damaged.zip"), {damaged});
    // "a.txt" comes first so that the bzip2 entry is the second, which shows that the number in
    // the message follows the entry at fault.
    FixtureEntry first = FileEntry("a.txt", "a"), bzip2 = FileEntry("b.bz2", "not decoded"),
                 encrypted = FileEntry("secret.txt", "scrambled");
    first.method = encrypted.method = 0;
    // Method 12 is bzip2 in the ZIP format. The fixture writer stores such data as it is, so the
    // bytes need not be real bzip2 data.
    bzip2.method = 12;
    // Bit 0 of the general-purpose flags marks an entry as encrypted; the data itself is plain
    // text.
    encrypted.flags = 0x01;
    test::WriteZipFixture(Path("bzip2.zip"), {first, bzip2});
    test::WriteZipFixture(Path("locked.zip"), {encrypted});
    // Many ZIP readers find the directory from the end and would accept the six extra bytes in
    // front; extract insists that an entry stands at the very beginning.
    test::WriteFileBytes(Path("prefixed.zip"), "prefix" + test::ReadFileBytes(Path("a.zip")));
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {Path("missing.zip"), "sfxpack: cannot open " + Path("missing.zip") + ": "},
        {Path("damaged.zip"), "failed with result 0: entry 1 'damaged.txt' cannot be written: its data"},
        {Path("bzip2.zip"), "failed with result 0: entry 2 'b.bz2' uses a compression method the installer cannot"},
        {Path("locked.zip"), "entry 1 'secret.txt' is encrypted"},
        {Path("prefixed.zip"), "the file does not begin with a ZIP entry"},
        {Path("setup.exe"), "the package does not check out"},
    };
    for (const Case& c : cases) {
        // The cases share one output folder. Without --force, anything an earlier case left there
        // would end the run with status 2 before the fault under test is reached.
        const CommandRun run = Sfxpack({"extract", "--force", c.file, Path("out")});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // One line break means one message, with no second complaint after the first.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The target folder is missing, which is a fault of the command line and so gives 2, not 1.
    EXPECT_EQ(Sfxpack({"extract", Path("a.zip")}).status, 2);
}

// What is in the folder stays as it was unless --force says otherwise.
TEST_F(SfxpackExtract, AFolderThatHoldsSomethingNeedsForce) {
    std::filesystem::create_directories(scratch.Native() / "out");
    test::WriteFileBytes(scratch.Native() / "out" / "y.txt", "mine");
    CommandRun run = Sfxpack({"extract", Path("a.zip"), Path("out")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "sfxpack: " + Path("out") +
                           " is not empty, and extract would write over what is there; give an empty or new folder, "
                           "or --force\n");
    // Neither "d" nor anything else from the archive is there, so the refusal came before the
    // first write.
    EXPECT_EQ(test::ListTree(scratch.Native() / "out"), std::vector<std::string>{"y.txt"});
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "y.txt"), "mine");

    // Here --force follows the paths, while other tests put it before them; both orders must work.
    run = Sfxpack({"extract", Path("a.zip"), Path("out"), "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "y.txt"), "y");

    // A folder that exists but is empty needs no --force.
    std::filesystem::create_directories(scratch.Native() / "empty");
    EXPECT_EQ(Sfxpack({"extract", Path("a.zip"), Path("empty")}).status, 0);
}

// One fault, one message: extract says of a cut installer what inspect says,
// and both exit with 2, before anything is written.
TEST_F(SfxpackExtract, ACutInstallerIsToldAsInspectTellsIt) {
    ASSERT_EQ(Build().status, 0);
    const std::string whole = test::ReadFileBytes(Path("setup.exe"));
    // Drops the last 100 bytes, leaving the beginning of the installer as it was.
    test::WriteFileBytes(Path("cut.exe"), whole.substr(0, whole.size() - 100));
    const CommandRun inspect = Sfxpack({"inspect", Path("cut.exe")});
    const CommandRun extract = Sfxpack({"extract", Path("cut.exe"), Path("out")});
    EXPECT_EQ(inspect.status, 2);
    EXPECT_EQ(extract.status, 2);
    // The texts can be equal because both commands are given the same path.
    EXPECT_EQ(extract.err, inspect.err);
    EXPECT_NE(extract.err.find("cut short"), std::string::npos) << extract.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.Native() / "out"));
}

TEST_F(SfxpackExtract, PackerRefusesNamesTheInstallerRefuses) {
    // The device name stands below a folder and carries an extension, so the packer has to examine
    // each part of the name and not just compare the whole with "aux".
    test::WriteZipFixture(Path("a.zip"), {FileEntry("docs/aux.txt", "a")});
    const CommandRun run = Build();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("names a device"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx
