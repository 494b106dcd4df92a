/*
 * Runs the packer's build command on ZIP archives made in memory and checks what becomes of them.
 * With --strict-zip an archive is either packed byte for byte or refused; without it, archives
 * that can be put right are rewritten first. The parameterized suites each feed a table of entry
 * lists through one test body, while the plain tests cover warnings, several errors at once and
 * archives patched by hand. In the tests that build from an archive, a stub and the archive go
 * into a temporary folder, RunCli builds out.exe, and the exit status, the output text and the
 * package read back from out.exe are compared with what is expected.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "checks/archive_check.h"
#include "package/package_reader.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

// These are external attributes of ZIP entries: the DOS bits sit in the low byte, a Unix mode in
// the upper 16 bits. kUnixFolder is 0x41ED0000, with no DOS folder bit, so an entry carrying it
// counts as a folder by its Unix mode alone.
constexpr std::uint32_t kDosFolder = 0x10, kDosFile = 0x20;
// The modes are octal: 0040755 is a directory with rwxr-xr-x, 0100644 a regular file with
// rw-r--r--.
constexpr std::uint32_t kUnixFolder = 0040755u << 16, kUnixFile = 0100644u << 16;

// One archive and the verdict expected under --strict-zip. The order of the entries matters, since
// a folder entry has to come before the files inside it.
struct ZipCase {
    const char* label;
    std::vector<TestEntry> entries;
    // If not empty, it is searched for anywhere in the error output, so a case may give just the
    // telling part of a message.
    std::string message;  // empty: the archive is accepted
};

// Test names show the label, not the bytes.
void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.label; }

class ZipInput : public ::testing::TestWithParam<ZipCase> {
protected:
    // Writes a new stub and the archive, then runs the build on them. The result stays at out.exe
    // in the fixture's folder, where the test body looks for it. Strict is the default because a
    // build without the switch could repair an archive that these cases expect to be refused.
    CliRun BuildFrom(ByteView archive, bool strict = true) {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("in.zip"), archive);
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                         "--zip", temp.Path("in.zip")};
        // The switch takes no value, so it can simply go last.
        if (strict) args.push_back("--strict-zip");
        return RunCli(args);
    }

    TempFolder temp;
};

// The expected message selects one of two outcomes: a package holding exactly the input bytes, or
// status 1 with that message and no output file.
TEST_P(ZipInput, IsTakenUnchangedOnlyWhenTheInstallerCouldInstallIt) {
    const ByteBuffer archive = MakeZip(GetParam().entries);
    const CliRun run = BuildFrom(archive);
    if (GetParam().message.empty()) {
        // This has to be an ASSERT: after a failed build there would be no out.exe for the next
        // lines to open.
        ASSERT_EQ(run.status, 0) << run.err;
        const ByteBuffer package = PackageOf(temp.Path("out.exe"));
        // Comparing the whole archive, not just its entries, shows that strict mode changes no
        // byte of what it accepts.
        EXPECT_EQ(ReadInnerField(ReadInstallData(package), PackageField::ArchiveBytes), archive);
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
        // A refused archive must not leave an output file behind that could be mistaken for a good
        // one.
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
    }
}

// Some accepted cases mark a border. "a/b/" also provides its parent "a/", so "a/x.txt" passes
// without an entry for "a/" itself. "Docs/" serves "docs/a.txt", as letter case is ignored. In
// code page 936 the byte 0x5C can be the second half of a character, so a search for separators
// byte by byte would split the name at the wrong place, and 0x80 is a whole character of its own.
// The two messages about folder entries tell one that is missing from one that comes too late.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipInput,
    ::testing::Values(ZipCase{"dos_folder_entry", {{"docs/", "", kDosFolder}, {"docs/a.txt", "a", kDosFile}}, ""},
                      ZipCase{"unix_folder_entry", {{"docs/", "", kUnixFolder}, {"docs/a.txt", "a", kUnixFile}}, ""},
                      ZipCase{"deeper_entry_makes_parents", {{"a/b/", "", kDosFolder}, {"a/x.txt", "x", kDosFile}}, ""},
                      ZipCase{"letter_case_ignored", {{"Docs/", "", kDosFolder}, {"docs/a.txt", "a", kDosFile}}, ""},
                      ZipCase{"backslash_as_second_byte",  // 0x95 0x5C is one character, not a separator
                              {{"\x95\x5C/", "", kDosFolder}, {"\x95\x5C/a.txt", "a", kDosFile}},
                              ""},
                      ZipCase{"top_level_files_only", {{"a.txt", "a", kDosFile}}, ""},
                      ZipCase{"no_folder_entry",
                              {{"readme.txt", "r", kDosFile}, {"docs/a.txt", "a", kDosFile}},
                              "'docs/a.txt' lies in a folder that has no folder entry"},
                      ZipCase{"folder_entry_after_its_file",
                              {{"docs/a.txt", "a", kDosFile}, {"docs/", "", kDosFolder}},
                              "'docs/a.txt' lies in a folder that has no folder entry before it"},
                      ZipCase{"slash_without_folder_bits",
                              {{"docs/", "", 0}, {"docs/a.txt", "a", kDosFile}},
                              "'docs/' ends with '/' but its attributes do not mark it as a folder"},
                      ZipCase{"dot_dot_component", {{"../evil.txt", "x", kDosFile}}, "has a '..' component"},
                      // The installer's own escape of "..\\" (U+002E U+002E U+005C), which only its
                      // own texts may carry: no code page 936 name.
                      ZipCase{"escaped_parent_folder",
                              {{"\xFF\x80\xFF\x82\xFF\x8E\xFF\x80\xFF\x82\xFF\x8E\xFF\x80\xFF\x85\xFF\x8C" "outside/",
                                "", kDosFolder}},
                              "has a name whose bytes are not code page 936 text"},
                      ZipCase{"euro_sign_folder", {{"\x80/", "", kDosFolder}, {"\x80/a.txt", "a", kDosFile}}, ""},
                      ZipCase{"trailing_dot",
                              {{"trail.", "x", kDosFile}},
                              "entry 'trail.': the part 'trail.' ends with a dot, and Windows drops dots and "
                              "blanks from the end of a name: the file would be made as 'trail'; rename it"},
                      ZipCase{"trailing_blank_in_a_folder",
                              {{"dir /", "", kDosFolder}, {"dir /a.txt", "a", kDosFile}},
                              "entry 'dir /': the part 'dir ' ends with a blank, and Windows drops dots and "
                              "blanks from the end of a name: the folder would be made as 'dir'; rename it"},
                      ZipCase{"character_windows_refuses",
                              {{"a*b.txt", "x", kDosFile}},
                              "entry 'a*b.txt': the part 'a*b.txt' holds a character that Windows does not allow"},
                      ZipCase{"no_entries", {}, "the archive holds no entries"}),
    [](const auto& info) { return std::string(info.param.label); });

// One archive that is built without --strict-zip and has to come out changed.
struct RewriteCase {
    const char* label;
    std::vector<TestEntry> entries;
    std::string note;                // expected part of the one line saying what changed
    std::vector<std::string> names;  // of the rewritten archive, in order
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.label; }

// Each case gets a folder of its own, so no out.exe from an earlier case can be read by accident.
class ZipRewrite : public ::testing::TestWithParam<RewriteCase> {
protected:
    TempFolder temp;
};

// Without --strict-zip, what the installer could not take as it is gets
// rewritten, the entries' compressed data copied as it is.
TEST_P(ZipRewrite, MakesAnArchiveTheInstallerTakesWhole) {
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    const ByteBuffer input = MakeZip(GetParam().entries);
    WriteFile(temp.Path("in.zip"), input);
    const CliRun run =
        RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("in.zip")});
    // The rest reads out.exe, so a failed build has to end the test here.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(GetParam().note), std::string::npos) << run.out;
    // Two line ends mean two lines in all, one of them the note. The exact count catches a change
    // that is reported once per entry instead of summed up.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;

    const ByteBuffer package = PackageOf(temp.Path("out.exe"));
    // This is a view, so the package holding the bytes is kept in a local of its own for as long
    // as the view is used.
    const ByteView archive = ReadInnerField(ReadInstallData(package), PackageField::ArchiveBytes);
    // Both archives are listed, because the rewritten entries are compared with the input entries
    // they came from.
    std::vector<ZipEntry> entries, inputEntries;
    std::string error;
    ASSERT_TRUE(ListZipEntries(archive, entries, error)) << error;
    ASSERT_TRUE(ListZipEntries(input, inputEntries, error)) << error;
    // An empty string means that no problem was found, so the rewritten archive has to satisfy the
    // installer's rules without further help.
    EXPECT_EQ(FindInstallProblem(archive, entries), "");
    std::vector<std::string> names;
    for (const ZipEntry& entry : entries) {
        names.push_back(entry.name);
        // Flag bit 11 (0x800) declares a name to be UTF-8. The names here are code page 936 bytes,
        // such as 0x80 for the euro sign, so a set bit would have them read wrongly.
        EXPECT_EQ(entry.flags & 0x800, 0u) << entry.name;
        // Folders are left out of the data comparison: an added one has no counterpart in the
        // input, and none of them carries data.
        if (IsFolderEntry(entry.externalAttributes)) continue;
        // The same compressed bytes, not a recompression.
        const auto same = std::find_if(inputEntries.begin(), inputEntries.end(), [&](const ZipEntry& in) {
            // Entries are paired by CRC and size, not by name, because a rewrite may change the
            // name: "./docs/a.txt" becomes "docs/a.txt". This needs the files within one case to
            // have different contents, as "r", "a" and "b" do; keep that when adding cases.
            return in.crc == entry.crc && in.size == entry.size;
        });
        ASSERT_NE(same, inputEntries.end()) << entry.name;
        // Added folders and dropped entries shift the data, so each side is cut out with the
        // offset from its own listing.
        EXPECT_EQ(archive.substr(entry.dataOffset, entry.compressedSize),
                  ByteView(input).substr(same->dataOffset, same->compressedSize));
    }
    // The order is compared too, since a folder entry placed after its files would be of no use to
    // the installer.
    EXPECT_EQ(names, GetParam().names);
}

// Folders are added right before the first entry that needs them, outermost first:
// "docs/deep/a.txt" brings in "docs/" and "docs/deep/", after which "docs/b.txt" needs nothing, so
// the note says 2. A folder entry that came too late is not kept a second time. An added folder
// takes the spelling of the file that caused it, so "Docs/" also serves "docs/b.txt". Names lose
// their "." parts, which leaves nothing of "./", and that entry disappears.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipRewrite,
    ::testing::Values(
        RewriteCase{"no_folder_entries",
                    {{"readme.txt", "r", kDosFile}, {"docs/deep/a.txt", "a", kDosFile}, {"docs/b.txt", "b", kDosFile}},
                    "added 2 folder entries",
                    {"readme.txt", "docs/", "docs/deep/", "docs/deep/a.txt", "docs/b.txt"}},
        RewriteCase{"folder_entry_after_its_file",
                    {{"docs/a.txt", "a", kDosFile}, {"docs/", "", kDosFolder}},
                    "added 1 folder entry",
                    {"docs/", "docs/a.txt"}},
        RewriteCase{"folder_letter_case_ignored",
                    {{"Docs/a.txt", "a", kDosFile}, {"docs/b.txt", "b", kDosFile}},
                    "added 1 folder entry",
                    {"Docs/", "Docs/a.txt", "docs/b.txt"}},
        RewriteCase{"slash_without_folder_bits",
                    {{"docs/", "", 0}, {"docs/a.txt", "a", kDosFile}},
                    "marked 1 name ending in '/' as folders",
                    {"docs/", "docs/a.txt"}},
        RewriteCase{"euro_sign_folder_without_entry",  // 0x80 is one character: "€/" is a folder
                    {{"\x80/x.txt", "x", kDosFile}},
                    "added 1 folder entry",
                    {"\x80/", "\x80/x.txt"}},
        RewriteCase{"dot_parts_and_no_folder_entry",
                    {{"./", "", kUnixFolder}, {"./docs/a.txt", "a", kUnixFile}},
                    "added 1 folder entry",
                    {"docs/", "docs/a.txt"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Names that look like UTF-8 do not stop the build: the status stays 0 and the warning goes to the
// error output, with the first such name as its example.
TEST(ZipInputWarnings, UnicodeNamesAreTakenWithAWarning) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("utf8.zip"), MakeZip({{"文档/", "", kDosFolder}, {"文档/说明.txt", "x", kDosFile}}));
    const CliRun run =
        RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("utf8.zip")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("sfxpack: warning: --zip: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("entry names look like UTF-8 (e.g. '文档/')"), std::string::npos) << run.err;
}

TEST(ZipInputWarnings, NamesWindowsTakesForOneAreTakenWithAWarning) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    // The byte names are code page 936 text, while the warnings show them as UTF-8: 0xA6A1 and
    // 0xA6C1 are the capital and the small alpha. Letter case therefore has to be compared by
    // character, beyond ASCII. "D/" and "d/" give no warning, because folders may merge and the
    // files in them, x and y, do not collide.
    const struct {
        std::vector<TestEntry> entries;
        std::string warning;  // empty: none
    } cases[] = {
        {{{"README.txt", "1", kDosFile}, {"readme.txt", "2", kDosFile}}, "'README.txt' and 'readme.txt'"},
        {{{"\xA6\xA1.txt", "1", kDosFile}, {"\xA6\xC1.txt", "2", kDosFile}}, "'Α.txt' and 'α.txt'"},  // Greek
        {{{"D/", "", kDosFolder}, {"D/x", "1", kDosFile}, {"d/", "", kDosFolder}, {"d/y", "2", kDosFile}}, ""},
        {{{"\xA6\xA1.txt", "1", kDosFile}, {"\xA6\xA2.txt", "2", kDosFile}}, ""},  // alpha and beta
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        // All cases share one folder, so each run replaces the in.zip and the out.exe of the run
        // before.
        WriteFile(temp.Path("in.zip"), MakeZip(c.entries));
        const CliRun run = RunCli(
            {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("in.zip")});
        EXPECT_EQ(run.status, 0) << run.err;
        if (c.warning.empty()) {
            // Just the wording of this one warning is ruled out, so an unrelated warning would not
            // fail the case.
            EXPECT_EQ(run.err.find("letter case"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find("sfxpack: warning: --zip: " + temp.Path("in.zip") + ": the entries " + c.warning +
                                   " differ only in letter case; Windows installs the second over the first"),
                      std::string::npos)
                << run.err;
        }
    }
}

// Four of the five entries are bad, each for another reason. All four must be reported in one run,
// in archive order, and "ok.txt" must not be mentioned.
TEST(ZipInputErrors, TellsEveryEntryThatCannotBeCarriedAtOnce) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("in.zip"), MakeZip({{"ok.txt", "o", kDosFile},
                                            {"../up.txt", "u", kDosFile},
                                            {"con.txt", "c", kDosFile},
                                            {"trail.", "t", kDosFile},
                                            {"a?.txt", "q", kDosFile}}));
    // The result is the same in both modes, since these names are refused and not repaired by a
    // rewrite.
    for (const bool strict : {false, true}) {
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                         "--zip", temp.Path("in.zip")};
        if (strict) args.push_back("--strict-zip");
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 1);
        const std::string prefix = "sfxpack: --zip: " + temp.Path("in.zip") + ": entry '";
        // The whole error output is compared, so a missing, repeated or additional line fails the
        // test.
        EXPECT_EQ(run.err, prefix + "../up.txt' has a '..' component, which the installer refuses\n" + prefix +
                               "con.txt' names a device, a drive or a stream, or has a part of only dots and "
                               "blanks, which the installer refuses\n" +
                               prefix + "trail.': the part 'trail.' ends with a dot, and Windows drops dots and "
                                        "blanks from the end of a name: the file would be made as 'trail'; "
                                        "rename it\n" +
                               prefix + "a?.txt': the part 'a?.txt' holds a character that Windows does not allow "
                                        "in names (\\ / : * ? \" < > | or a control character)\n");
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
    }
}

TEST(ZipInputErrors, RefusesWhatIsNoArchive) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    // 5000 bytes are far more than the 22 of the smallest ZIP end record, so the file is refused
    // for its content and not for being short.
    WriteFile(temp.Path("text.zip"), std::string(5000, 'x'));
    const CliRun run =
        RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("text.zip")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("it is not a ZIP archive"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
}

TEST(ZipInputErrors, AnArchiveBehindOtherBytesIsCutOutUnlessStrict) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    const ByteBuffer archive = MakeZip({{"a.txt", "a", kDosFile}});
    WriteFile(temp.Path("prefixed.zip"), "#!prefix\n" + archive);
    const std::vector<std::string> args = {"build",        "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                           "--zip", temp.Path("prefixed.zip")};
    // The strict run uses a copy, so that both runs differ in nothing but the switch.
    std::vector<std::string> strict = args;
    strict.push_back("--strict-zip");
    // The strict run must come first: it has to leave no out.exe, which could not be checked once
    // the second run has made one.
    CliRun run = RunCli(strict);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("does not begin with a ZIP entry"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));

    run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // "#!prefix\n" is 9 bytes long: two signs, six letters and the line end.
    EXPECT_NE(run.out.find("dropped 9 bytes in front of the archive"), std::string::npos) << run.out;
    const ByteBuffer package = PackageOf(temp.Path("out.exe"));
    const ByteView packed = ReadInnerField(ReadInstallData(package), PackageField::ArchiveBytes);
    // These four bytes open a ZIP local file header, so the packed archive now begins with its
    // first entry.
    EXPECT_EQ(packed.substr(0, 4), "PK\x03\x04");
    // Reading the entry back shows that its offsets still fit after the bytes in front were
    // removed.
    EXPECT_EQ(EntryData(packed, "a.txt"), "a");
}

// A NUL inside a long stored name: judged in full, as the installer reads it,
// not cut at the NUL into a short harmless one.
TEST(ZipInputErrors, ANulInsideAStoredNameIsRefused) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    // The '#' keeps the place for the NUL. It is the last of the marker's six characters, so the
    // loop below writes at offset 5 of each match and makes "a.txt", a NUL and 300 times 'n'. No
    // length changes, so the headers still declare a name of 306 bytes.
    const std::string marker = "a.txt#";
    ByteBuffer archive = MakeZip({{marker + std::string(300, 'n'), "x", kDosFile}});
    // minizip's writer takes names up to a NUL: the NUL goes in afterwards, in both headers.
    for (std::size_t at = archive.find(marker); at != ByteBuffer::npos; at = archive.find(marker, at + 1))
        archive[at + marker.size() - 1] = '\0';
    WriteFile(temp.Path("zero-in-name.zip"), archive);
    // A rewrite must not rescue the name either, for instance by shortening it to "a.txt".
    for (const bool strict : {true, false}) {
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                         "--zip", temp.Path("zero-in-name.zip")};
        if (strict) args.push_back("--strict-zip");
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("has a name whose bytes are not code page 936 text"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
    }
}

// Data that fails its CRC-32 would fail every install: refused at pack time,
// as it is and when the archive is rewritten (its data is copied unchanged).
TEST(ZipInputErrors, DataThatFailsItsCrcIsRefused) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    const std::string data = "payload that the archive's CRC-32 no longer matches";
    // The intact entry comes first, so a check that stopped after one entry would miss the damaged
    // one.
    ByteBuffer archive = MakeZip({{"ok.txt", "fine", kDosFile}, {"damaged.txt", data, kDosFile}});
    const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    // ZIP stores the CRC with its lowest byte first: 0x12345678 would be the bytes 78 56 34 12.
    const std::string crcBytes = {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)};
    // Each stored copy of the CRC gets the same bit flipped, 78 becoming 79 in that example. The
    // headers still agree with each other, so the mismatch shows only when the data itself is
    // checked.
    for (std::size_t at = archive.find(crcBytes); at != ByteBuffer::npos; at = archive.find(crcBytes, at + 1))
        archive[at] ^= 0x01;
    WriteFile(temp.Path("crc.zip"), archive);
    WriteFile(temp.Path("prefixed.zip"), "#!prefix\n" + archive);  // rewritten without --strict-zip
    // These are the three ways through the packer: strict, not strict with nothing to change, and
    // rewritten because of the prefix.
    const std::pair<const char*, bool> runs[] = {{"crc.zip", true}, {"crc.zip", false}, {"prefixed.zip", false}};
    for (const auto& [input, strict] : runs) {
        std::vector<std::string> args = {"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"),
                                         "--zip", temp.Path(input)};
        if (strict) args.push_back("--strict-zip");
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 1) << input << " " << run.err;
        EXPECT_NE(run.err.find("entry 'damaged.txt' has data that does not match its CRC-32"), std::string::npos)
            << input << " " << run.err;
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
    }
}

// Status 2 stands for a wrong command line, where the tests above get 1 for a bad archive. No stub
// is written here, so the complaint about the options has to come before any about the missing
// file.
TEST(ZipInputErrors, StrictGoesWithZipOnly) {
    TempFolder temp;
    const CliRun run = RunCli({"build", "-o", temp.Path("out.exe"), "--stub", temp.Path("stub.exe"), "--files",
                               temp.Path(), "--strict-zip"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--strict-zip goes with --zip"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx::packer::testing
