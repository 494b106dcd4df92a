/*
 * Runs the packer's build command on a scratch folder and checks either the installer it writes or
 * the reason it gives for refusing. The fixture lays out a PE stub and a small source tree, and
 * its Build helper fills in whichever arguments a test leaves out. A finished installer can then
 * be read back through the package readers, the ZIP listing or the inspect command.
 * SOURCE_DATE_EPOCH is pinned for the fixture's whole life, so the times expected in an archive
 * are constants; a test that needs another value overrides it in its own scope. The refusal tests
 * look for exit status 1, the text of the error and the absence of out.exe, so no test may leave
 * an out.exe behind before it expects a refusal.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "checks/archive_check.h"
#include "package/integrity.h"
#include "package/package_reader.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEpoch = "1700000000";  // 2023-11-14 22:13:20 UTC
// kEpoch packed the MS-DOS way, in UTC. The high half 0x576E is year 43 after 1980, month 11, day
// 14; the low half 0xB1AA is hour 22, minute 13 and 10 two-second units, so 22:13:20. An odd
// second could not be held exactly. Change it together with kEpoch and kEpochTimestamp.
constexpr std::uint32_t kEpochDosDateTime = 0x576EB1AA;
// The ZIP extended timestamp field: the id "UT", a little-endian length of 5, a flag byte saying
// that only the modification time follows, and 0x6553F100 = 1700000000 in little-endian order. The
// length 9 is passed because the bytes contain zeros, at which a plain C string would end.
const ByteBuffer kEpochTimestamp("UT\x05\x00\x01\x00\xF1\x53\x65", 9);

// 936 bytes of the names used below.
const std::string kDocs = "\xCE\xC4\xB5\xB5";       // 文档
const std::string kDeep = "\xC9\xEE";               // 深
const std::string kNotes = "\xCB\xB5\xC3\xF7.txt";  // 说明.txt

// googletest makes a new fixture for each test, so a test may add to or spoil the source tree
// without affecting the next one. Inside one test the tree is shared by all its builds, which is
// why tests that loop over bad names clean up after each round.
class BuildTest : public ::testing::Test {
protected:
    // The tree covers what the archive tests need: a plain file, a read-only file, a nested empty
    // folder, and names outside ASCII. Two files lie at its top level, which is what sets off the
    // --files warning in successful builds from this folder.
    void SetUp() override {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        fs::create_directories(FsPath(temp.Path("src/文档/深")));
        WriteFile(temp.Path("src/readme.txt"), "read me\n");
        WriteFile(temp.Path("src/文档/说明.txt"), "说明");
        WriteFile(temp.Path("src/b.txt"), "read-only");
        // The write bits go only after the content is written, since a read-only file could not be
        // filled. This leaves b.txt with mode 0444, which the archive test expects in its
        // attributes.
        fs::permissions(FsPath(temp.Path("src/b.txt")),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }

    // build with the common arguments and `extra`; the installer goes to `out`.
    CliRun Build(const std::vector<std::string>& extra, const std::string& out = "out.exe") {
        // Looks for the option as a whole argument, so "--files=x" would not count as given and
        // the default would be added as well.
        const auto given = [&](const char* option) {
            return std::find(extra.begin(), extra.end(), option) != extra.end();
        };
        std::vector<std::string> args = {"build", "-o", temp.Path(out)};
        if (!given("--stub")) args.insert(args.end(), {"--stub", temp.Path("stub.exe")});
        // Either source of the archive suppresses the default folder, so a test that passes --zip
        // or --files has its own source alone.
        if (!given("--zip") && !given("--files")) args.insert(args.end(), {"--files", temp.Path("src")});
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    // Returns a copy in a buffer of its own, so the caller can take views into it without keeping
    // the whole package alive.
    ByteBuffer InstallData(const std::string& out = "out.exe") {
        return ByteBuffer(ReadInstallData(PackageOf(temp.Path(out))));
    }

    TempFolder temp;
    // Set before SetUp and the test body run. A test that declares its own ScopedEnvironment for
    // the same variable overrides this one while that object lives.
    ScopedEnvironment epoch{"SOURCE_DATE_EPOCH", std::string(kEpoch)};
};

// Passes every option of the table in one build and reads each field back by its own row. To cover
// another field, add a row; the arguments and the comparison both come from the table.
TEST_F(BuildTest, StoresEveryFieldAsCodePage936) {
    // Starts with a UTF-8 byte order mark and mixes three kinds of line ending. The expected field
    // has no mark, and "\n", "\r" and "\r\n" have each become a single "\r\n".
    WriteFile(temp.Path("licence.txt"), "\xEF\xBB\xBF许可协议\nline 2\rline 3\r\n");
    WriteFile(temp.Path("agreement.txt"), "欢迎");
    // The first byte is zero, so the length 8 has to be given here and again in the expected
    // value: three bytes and the five of "<ico>".
    WriteFile(temp.Path("icon.ico"), ByteView("\x00\x01\xFF<ico>", 8));
    WriteFile(temp.Path("cover.png"), "\x89PNG");
    fs::create_directories(FsPath(temp.Path("src/bin")));
    WriteFile(temp.Path("src/bin/app.exe"), "MZ");  // what --run starts
    const struct {
        const char* option;
        std::string argument;
        PackageField field;
        ByteBuffer expected;
    } fields[] = {
        {"--name", "示例软件", PackageField::SoftwareName, "\xCA\xBE\xC0\xFD\xC8\xED\xBC\xFE"},
        {"--licence-title", "许可", PackageField::LicenceTitle, "\xD0\xED\xBF\xC9"},
        {"--licence", temp.Path("licence.txt"), PackageField::LicenceText,
         "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\r\nline 2\r\nline 3\r\n"},
        {"--agreement-title", "中文", PackageField::AgreementTitle, "\xD6\xD0\xCE\xC4"},
        {"--agreement", temp.Path("agreement.txt"), PackageField::AgreementText, "\xBB\xB6\xD3\xAD"},
        {"--icon", temp.Path("icon.ico"), PackageField::IconBytes, ByteBuffer("\x00\x01\xFF<ico>", 8)},
        {"--cover", temp.Path("cover.png"), PackageField::CoverBytes, "\x89PNG"},
        {"--run", "bin\\app.exe", PackageField::RunAfterInstall, "bin\\app.exe"},
        {"--kill", "app.exe,helper.exe", PackageField::ProcessesToEnd, "app.exe,helper.exe"},
        {"--shortcut", "文档\\说明.txt|示例,bin|d", PackageField::ShortcutSpec,
         "\xCE\xC4\xB5\xB5\\\xCB\xB5\xC3\xF7.txt|\xCA\xBE\xC0\xFD,bin|d"},
        {"--help-url", "https://example.com/help", PackageField::HelpPageAddress, "https://example.com/help"},
    };
    std::vector<std::string> args;
    for (const auto& field : fields) args.insert(args.end(), {field.option, field.argument});
    const CliRun run = Build(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The bytes are stored as they are, though the installer can draw neither.
    EXPECT_EQ(run.err,
              "sfxpack: warning: --cover: the installer will show a plain canvas: it is not a picture the installer "
              "reads (BMP, JPEG, PNG, GIF, PCX, ICO or CUR)\n"
              "sfxpack: warning: --icon: the window and the installer file keep the stub's own icon: it is not an icon file "
              "(.ico)\n"
              "sfxpack: warning: --files: files will be placed directly in the install folder, e.g. C:\\Program "
              "Files (x86)\\b.txt: the installer extracts the archive into the folder the user picks, and the archive "
              "has 2 files and 2 folders at its top level; put everything under one folder named after the "
              "software, 示例软件\\\n");

    // Kept in a variable because the install data below is a view into it.
    const ByteBuffer package = PackageOf(temp.Path("out.exe"));
    const ByteView data = ReadInstallData(package);
    for (const auto& field : fields) EXPECT_EQ(ReadInnerField(data, field.field), field.expected) << field.option;
    // The check text must match for the built-in salt, since no --salt-hex was given.
    EXPECT_TRUE(IntegrityTextMatches(data, ReadStoredCheckText(package), BuiltInPackageSalt()));
}

// Fixes the order, attributes, times and contents of the archive made from the source folder, down
// to its header fields.
TEST_F(BuildTest, ArchiveHasFolderEntriesAttributesAndTimes) {
    ASSERT_EQ(Build({}).status, 0);
    // Must outlive the archive view taken from it on the next line.
    const ByteBuffer data = InstallData();
    const ByteView archive = ReadInnerField(data, PackageField::ArchiveBytes);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(ListZipEntries(archive, entries, error)) << error;

    // Byte order of the 936 names, each folder before its contents.
    const struct {
        // ASCII names come first because the lead bytes of the Chinese names are above 0x7F.
        // Inside the folder, 深 (C9 EE) precedes 说明 (CB B5). The names are compared as stored, with
        // "/" at the end of a folder.
        std::string name;
        // The high 16 bits are a Unix mode and the low byte holds MS-DOS attributes: 0x81A4 is
        // 0100644 for a file with 0x20 for archive, and 0x41ED is 040755 for a folder with 0x10
        // for directory.
        std::uint32_t attributes;
    } expected[] = {
        {"b.txt", 0x81240021},  // 0100444 and MS-DOS archive + read-only
        {"readme.txt", 0x81A40020},
        {kDocs + "/", 0x41ED0010},
        {kDocs + "/" + kDeep + "/", 0x41ED0010},
        {kDocs + "/" + kNotes, 0x81A40020},
    };
    // Stops the test on a wrong count, as the loop indexes the expected table by the position of
    // the entry.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].externalAttributes, expected[i].attributes);
        // Host system 3 is Unix, which tells readers that the high half of the attributes is a
        // Unix mode.
        EXPECT_EQ(entries[i].versionMadeBy >> 8, 3u);
        EXPECT_EQ(entries[i].dosDateTime, kEpochDosDateTime);
        EXPECT_EQ(entries[i].centralExtra, kEpochTimestamp);
        EXPECT_EQ(entries[i].localExtra, kEpochTimestamp);
    }
    // Only names are converted to code page 936: the content of a packed file comes back as the
    // UTF-8 bytes that were written.
    EXPECT_EQ(EntryData(archive, kDocs + "/" + kNotes), "说明");
    EXPECT_EQ(EntryData(archive, "readme.txt"), "read me\n");
    EXPECT_EQ(FindInstallProblem(archive, entries), "");
}

// Builds twice from the same tree and compares whole files, once with the variable set and once
// without it.
TEST_F(BuildTest, SameInputsGiveIdenticalInstallers) {
    for (const bool withEpoch : {true, false}) {
        SCOPED_TRACE(withEpoch ? "with SOURCE_DATE_EPOCH" : "without SOURCE_DATE_EPOCH");
        // Overrides the fixture's value for this round; std::nullopt stands for no variable at
        // all.
        ScopedEnvironment scoped("SOURCE_DATE_EPOCH", withEpoch ? std::optional<std::string>(kEpoch) : std::nullopt);
        // One file name for both: it is the installer's OriginalFilename.
        fs::create_directories(FsPath(temp.Path("first")));
        fs::create_directories(FsPath(temp.Path("second")));
        ASSERT_EQ(Build({"--name", "示例软件"}, "first/setup.exe").status, 0);
        if (withEpoch) {  // a changed file time must not matter then
            const fs::path touched = FsPath(temp.Path("src/readme.txt"));
            // 30 hours move both the date and the time of day, so a file time leaking into either
            // part of a stored time would show. In the round without the variable the file is left
            // alone and both builds see the same times.
            fs::last_write_time(touched, fs::last_write_time(touched) - std::chrono::hours(30));
        }
        ASSERT_EQ(Build({"--name", "示例软件"}, "second/setup.exe").status, 0);
        EXPECT_EQ(ReadFile(temp.Path("first/setup.exe")), ReadFile(temp.Path("second/setup.exe")));
    }
}

// Changing one bit of the salt must be enough for inspect to reject the installer under the
// built-in salt, while the same installer passes when inspect is told the salt it was built with.
TEST_F(BuildTest, CustomSaltIsUsedForTheCheck) {
    ByteBuffer salt(BuiltInPackageSalt());
    salt[0] = char(salt[0] ^ 1);
    ASSERT_EQ(Build({"--salt-hex", HexOf(salt)}).status, 0);
    EXPECT_EQ(RunCli({"inspect", temp.Path("out.exe")}).status, 1);
    EXPECT_EQ(RunCli({"inspect", "--salt-hex", HexOf(salt), temp.Path("out.exe")}).status, 0);
}

// One refused build. The arguments are added to the defaults of Build, and the message need only
// be a part of the error line, so a scratch path inside it does not matter.
struct RefusalCase {
    const char* label;
    std::vector<std::string> args;  // "@name" stands for the scratch path of name
    std::string message;            // expected part of the one error line
};

// Test names show the label, not the bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test beside the one BuildTest already derives from.
class BuildRefusal : public BuildTest, public ::testing::WithParamInterface<RefusalCase> {};

// Makes the same input files for every case, whether used or not, so that the count of items in
// the scratch folder at the end is the same for all of them.
TEST_P(BuildRefusal, WritesNothingAndSaysWhy) {
    fs::create_directories(FsPath(temp.Path("empty")));
    WriteFile(temp.Path("emoji.txt"), "first line\nsecond 😀 line\n");
    WriteFile(temp.Path("latin1.txt"), "caf\xE9");
    WriteFile(temp.Path("tag.bin"), "x<\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6>y");  // <软件名称>
    WriteFile(temp.Path("not-pe.exe"), "MZ but nothing more");
    WriteFile(temp.Path("huge.bin"), "");
    // One byte over the 64 MiB limit: 67108864 + 1 = 67108865, the size named in the expected
    // message.
    fs::resize_file(FsPath(temp.Path("huge.bin")), (64u << 20) + 1);  // sparse
    std::vector<std::string> args;
    // Only a leading "@" is replaced, by the scratch path of the rest: "@empty" becomes the path
    // of the folder made above. The table can't hold these paths itself, since the folder exists
    // only while a test runs.
    for (const std::string& arg : GetParam().args) args.push_back(arg[0] == '@' ? temp.Path(arg.substr(1)) : arg);

    const CliRun run = Build(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("sfxpack: ", 0), 0u) << run.err;
    // Cases without --name would draw a warning if they succeeded, so a single line also shows
    // that a refused build prints its error alone.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
    // The eight are stub.exe and src from SetUp, then empty, emoji.txt, latin1.txt, tag.bin,
    // not-pe.exe and huge.bin. Adding an input file above, or in SetUp, means raising this number.
    EXPECT_EQ(std::distance(fs::directory_iterator(FsPath(temp.Path())), fs::directory_iterator()), 8)
        << "no temporary file may be left behind";
}

// Columns count characters from 1, not bytes: in "Game 😀" the emoji is column 6. Tags are tried as
// opening and closing ones, in text and in file bytes. The labels become test names, so they must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BuildRefusal,
    ::testing::Values(
        RefusalCase{"emoji_in_text", {"--name", "Game 😀"}, "--name: column 6: U+1F600 cannot be written in code page 936"},
        RefusalCase{"emoji_in_file",
                    {"--licence", "@emoji.txt"},
                    "emoji.txt, line 2, column 8: U+1F600 cannot be written"},
        RefusalCase{"file_not_utf8",
                    {"--agreement", "@latin1.txt"},
                    "latin1.txt, line 1, column 4: the text is not valid UTF-8"},
        RefusalCase{"tag_in_text",
                    {"--licence-title", "a</软件名称>b"},
                    "--licence-title: the value contains the bytes of a package tag (</软件名称>)"},
        RefusalCase{"tag_in_bytes", {"--icon", "@tag.bin"}, "--icon: the value contains the bytes of a package tag"},
        RefusalCase{"tag_of_outer_field", {"--run", "<完整性校验>"}, "--run: the value contains the bytes"},
        RefusalCase{"missing_file", {"--cover", "@absent.png"}, "--cover: cannot open "},
        RefusalCase{"cover_larger_than_the_installer_takes",
                    {"--cover", "@huge.bin"},
                    "--cover: the value is 67108865 bytes; the installer takes at most 67108864 (64 MiB)"},
        RefusalCase{"empty_folder", {"--files", "@empty"}, "is empty"},
        RefusalCase{"missing_folder", {"--files", "@absent"}, "--files: cannot open folder"},
        RefusalCase{"stub_not_pe", {"--stub", "@not-pe.exe"}, "--stub: the stub is not a Windows executable"},
        RefusalCase{"missing_stub", {"--stub", "@absent.exe"}, "--stub: cannot open"},
        RefusalCase{"name_with_question_mark", {"--name", "What?"}, "--name: the name becomes file names"},
        RefusalCase{"name_with_slash", {"--name", "AC/DC"}, "--name: the name becomes file names"},
        RefusalCase{"name_climbing_out", {"--name", "..\\..\\x"}, "--name: the name becomes file names"},
        RefusalCase{"name_with_trailing_dot", {"--name", "trail."}, "--name: the name becomes file names"},
        RefusalCase{"shortcut_target_outside",
                    {"--shortcut", "..\\..\\Windows\\System32\\cmd.exe|x|d"},
                    "--shortcut: expected TARGET|NAME|DESCRIPTION"},
        RefusalCase{"shortcut_link_outside_the_desktop",
                    {"--shortcut",
                     "app.exe|..\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\x|d"},
                    "--shortcut: expected TARGET|NAME|DESCRIPTION"}),
    [](const auto& info) { return std::string(info.param.label); });

// A package without a name, or a link to something the archive does not put
// into the target folder, builds with one warning line for each.
TEST_F(BuildTest, WarnsAboutAMissingNameAndALinkTargetOutsideTheArchive) {
    const std::string nameWarning = "sfxpack: warning: --name is not given";
    const std::string targetWarning = "sfxpack: warning: --shortcut: the desktop link's target ";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> warnings;  // the start of each line, in order
    };
    // Without --shortcut the link's target comes from the name: "App" gives App\App.exe, which is
    // missing, while "Tool" gives Tool\Tool.exe, made below. Without a name there is no such
    // target to warn about. Targets match in any letter case and with either slash, and may be
    // folders, but must be whole names: "read" does not match readme.txt.
    const Case cases[] = {
        {"no_name_no_shortcut", {}, {nameWarning}},
        {"no_name_linked_target", {"--shortcut", "readme.txt|Read me|Docs"}, {nameWarning}},
        {"default_target_missing", {"--name", "App"}, {targetWarning + "'App\\App.exe' (NAME\\NAME.exe"}},
        {"default_target_present", {"--name", "Tool"}, {}},
        {"file", {"--name", "App", "--shortcut", "readme.txt||"}, {}},
        {"other_case", {"--name", "App", "--shortcut", "README.TXT||"}, {}},
        {"nested_file_with_slashes", {"--name", "App", "--shortcut", "文档/说明.txt||"}, {}},
        {"folder", {"--name", "App", "--shortcut", "文档\\深||"}, {}},
        {"missing_file", {"--name", "App", "--shortcut", "missing.exe|x"}, {targetWarning + "'missing.exe' is"}},
        {"name_prefix_only", {"--name", "App", "--shortcut", "read"}, {targetWarning + "'read' is"}},
        {"file_as_folder", {"--name", "App", "--shortcut", "readme.txt\\x.exe"}, {targetWarning}},
    };
    fs::create_directories(FsPath(temp.Path("src/Tool")));
    WriteFile(temp.Path("src/Tool/Tool.exe"), "MZ");
    for (const Case& c : cases) {
        const CliRun run = Build(c.args);
        ASSERT_EQ(run.status, 0) << c.label << ": " << run.err;
        std::vector<std::string> lines;
        // Cuts the output at each line feed. Text after the last one would be dropped, so every
        // warning has to end its line to be counted.
        for (std::size_t start = 0, end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(run.err.substr(start, end - start));
        // The folder's files lie at its top: that warning comes last, every time.
        std::vector<std::string> warnings = c.warnings;
        warnings.push_back("sfxpack: warning: --files: files will be placed directly in the install folder");
        // The count must agree before the lines are compared pair by pair; it also catches a
        // warning that nobody expected.
        ASSERT_EQ(lines.size(), warnings.size()) << c.label << ": " << run.err;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(warnings[i], 0), 0u) << c.label << ": " << lines[i];
    }
}

TEST_F(BuildTest, RefusesAMalformedSourceDateEpoch) {
    // Hides the valid value set by the fixture until the end of this test.
    ScopedEnvironment scoped("SOURCE_DATE_EPOCH", std::string("yesterday"));
    const CliRun run = Build({});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("SOURCE_DATE_EPOCH"), std::string::npos);
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
}

// The bad name lies in a subfolder, so that the message has to give the path from the source
// folder, with "/" and in UTF-8, and not just the file's own name.
TEST_F(BuildTest, RefusesAFileNameCodePage936CannotHold) {
    WriteFile(temp.Path("src/文档/smile😀.txt"), "x");
    const CliRun run = Build({});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--files: the name 文档/smile😀.txt: U+1F600 cannot be written in code page 936"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
}

TEST_F(BuildTest, RefusesNamesWindowsCannotTellApartOrHold) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows cannot make such names in the first place";
#else
    // Each name is tried alone in the otherwise good tree. README.TXT clashes with the readme.txt
    // of SetUp and so needs a file system that tells the two apart.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"README.TXT", "differs from another name only in letter case"},
        {"a:b.txt", "holds a character that Windows does not allow in names"},
        {"back\\slash.txt", "holds a character that Windows does not allow in names"},
        {"trail.", "the name 'trail.' ends with a dot, and Windows drops dots and blanks from the end of a name: "
                   "the file would be made as 'trail'; rename it"},
        {"trail ", "the name 'trail ' ends with a blank, and Windows drops"},
        {"trail. .", "the name 'trail. .' ends with dots and blanks, and Windows drops"},
        {"d /f.txt", "the name 'd ' ends with a blank, and Windows drops dots and blanks from the end of a name: "
                     "the folder would be made as 'd'; rename it"},
        {"con.txt", "the name 'con.txt' is a device name on Windows"},
        // Control characters of a name reach no terminal raw, and a line feed forges no line.
        {"esc\x1B[2J\nx.txt", "sfxpack: --files: the name 'esc\\u001B[2J\\u000Ax.txt' holds a character that "
                               "Windows does not allow in names"},
    };
    for (const auto& c : cases) {
        const std::string file = std::string("src/") + c.file;
        // For "d /f.txt" this makes the folder "d ", the name that is to be refused; for the
        // others the parent is src, which is already there.
        fs::create_directories(FsPath(temp.Path(file)).parent_path());
        WriteFile(temp.Path(file), "x");
        const CliRun run = Build({});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The raw escape character must be absent from the whole output, not just from the part
        // that matches the expected message.
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
        // The search starts after "src/", which is 4 characters long: "src/d /f.txt" gives "src/d
        // ", and a name without a further slash gives the whole path. Removing it keeps this bad
        // name from causing the refusal in the next round.
        const std::string top = file.substr(0, file.find('/', 4));
        fs::remove_all(FsPath(temp.Path(top)));
    }
#endif
}

// A publisher fixes every name in one go: each one that cannot be packed is
// told, one line each, inside folders with a bad name too.
TEST_F(BuildTest, TellsEveryNameThatCannotBePackedAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows cannot make such names in the first place";
#else
    fs::create_directories(FsPath(temp.Path("src/dir.")));
    for (const char* name : {"dir./inner?.txt", "trail ", "a|b", "nul", "README.TXT"})
        WriteFile(temp.Path(std::string("src/") + name), "x");
    // The target is relative to the link, so it is the existing src/readme.txt: the refusal is for
    // being a link, not for pointing nowhere.
    fs::create_symlink("readme.txt", FsPath(temp.Path("src/link")));
    const CliRun run = Build({});
    EXPECT_EQ(run.status, 1);
    // Seven bad names, seven lines: the folder "dir.", the file inside it, three names Windows
    // can't hold, the clash with readme.txt and the link. The order of the lines is not checked.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 7) << run.err;
    for (const char* part : {"--files: the name 'dir.' ends with a dot", "--files: the name 'dir./inner?.txt' holds a",
                             "--files: the name 'trail ' ends", "--files: the name 'a|b' holds", "--files: the name 'nul' is",
                             "--files: README.TXT differs", "--files: link is a symbolic link"})
        EXPECT_NE(run.err.find("sfxpack: " + std::string(part)), std::string::npos) << part << "\n" << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
#endif
}

// Letters beyond ASCII that Windows takes for one in file names, so that on
// NTFS one file would silently replace the other.
TEST_F(BuildTest, RefusesNamesThatDifferOnlyInTheCaseOfAnyLetter) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows cannot make such names in the first place";
#else
    // A trailing "/" marks a name to be made as a folder, so the second row has a folder clash
    // with a file.
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"Α.txt", "α.txt"},          // Greek
        {"ΩΜΕΓΑ/", "ωμεγα"},         // Greek, a folder and a file
        {"Жук.txt", "жук.txt"},      // Cyrillic
        {"Ёлка.txt", "ёлка.txt"},    // Cyrillic yo
        {"ＡＢＣ.txt", "ａｂｃ.txt"},  // full-width Latin
        {"Ⅹ.txt", "ⅹ.txt"},          // Roman numerals
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A folder apart from src, so that the pair under test is all it holds and the refusal can
        // have no other cause.
        fs::create_directories(FsPath(temp.Path("case")));
        const std::string first = temp.Path(std::string("case/") + c.first);
        if (first.back() == '/') fs::create_directories(FsPath(first));
        // The folder gets a file of its own, so it is not empty when it is packed.
        WriteFile(first.back() == '/' ? first + "inside.txt" : first, "first");
        WriteFile(temp.Path(std::string("case/") + c.second), "second");
        const CliRun run = Build({"--files", temp.Path("case")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("differs from another name only in letter case"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(temp.Path("out.exe")));
        fs::remove_all(FsPath(temp.Path("case")));
    }
    // Letters that differ, not only in case, still pack side by side.
    fs::create_directories(FsPath(temp.Path("case")));
    // Guards against folding too much: α and β, or letters of different scripts, are not one name,
    // and a build with them must succeed.
    for (const char* name : {"α.txt", "β.txt", "ж.txt", "Ｚ.txt"}) WriteFile(temp.Path(std::string("case/") + name), name);
    const CliRun run = Build({"--files", temp.Path("case")});
    EXPECT_EQ(run.status, 0) << run.err;
#endif
}

TEST_F(BuildTest, RefusesSymbolicLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "making links needs a privilege on Windows";
#else
    // The link points to an ordinary file of the same folder, and even then is refused rather than
    // followed.
    fs::create_symlink("readme.txt", FsPath(temp.Path("src/link.txt")));
    const CliRun run = Build({});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("link.txt is a symbolic link"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(temp.Path("out.exe")));
#endif
}

TEST_F(BuildTest, ReplacesAnExistingOutputWhole) {
    // Old content that is no installer. As out.exe exists before the build, its presence
    // afterwards would prove nothing, so inspect has to accept what is there now.
    WriteFile(temp.Path("out.exe"), std::string(100000, 'z'));
    ASSERT_EQ(Build({}).status, 0);
    EXPECT_EQ(RunCli({"inspect", temp.Path("out.exe")}).status, 0);
}

}  // namespace
}  // namespace sfx::packer::testing
