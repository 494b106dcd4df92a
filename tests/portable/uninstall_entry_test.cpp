// The uninstall entry's lists and values, decided before anything is written.
#include "plans/uninstall_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sfx {
namespace {

ArchiveEntry Folder(const char* name) { return {name, true, 0}; }
ArchiveEntry File(const char* name, std::uint64_t size) { return {name, false, size}; }

TEST(UninstallEntry, ListsWhatTheExtractionWrote) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        std::vector<AnsiText> files, dirs;
        // Sums the listed files only: 10 and 5 give 15. A repeated file replaces its earlier size,
        // so 3 then 7 gives 7, not 10. The left-out uninstaller's 4 bytes do not count, and
        // UINT64_MAX plus 2 stays at UINT64_MAX instead of wrapping to 1.
        std::uint64_t fileBytes;
    };
    const Case cases[] = {
        {"FilesAndTheirFolder",
         {Folder("App/"), File("App/App.exe", 10), File("docs/readme.txt", 5)},
         {"App\\App.exe", "docs\\readme.txt"},
         {"App\\"},
         15},
        // Only folder entries make folders, each level of them.
        {"EveryLevelOfAFolderEntry", {Folder("a/b/c/"), Folder("a/b/")}, {}, {"a\\", "a\\b\\", "a\\b\\c\\"}, 0},
        {"DotPartsAndTheTargetItself", {Folder("./"), File("./x.txt", 1), Folder("./d/./e/")}, {"x.txt"},
         {"d\\", "d\\e\\"}, 1},
        // Windows takes both spellings for one file: listed once, the later size counts.
        {"OtherLetterCaseIsTheSameFile",
         {Folder("App/"), File("App/A.txt", 3), Folder("app/"), File("app\\a.TXT", 7)},
         {"App\\A.txt"},
         {"App\\"},
         7},
        {"TheUninstallerIsLeftOut",
         {Folder("Name/"), File("Name/Uninstall.EXE", 4), File("Name/uninstall.exe.txt", 2)},
         {"Name\\uninstall.exe.txt"},
         {"Name\\"},
         2},
        // Windows takes doubled separators as one.
        {"DoubledSeparators", {Folder("/x//y/"), File("x//y/b.txt", 1)}, {"x\\y\\b.txt"}, {"x\\", "x\\y\\"}, 1},
        {"RefusedNamesWroteNothing", {File("../x", 1), File("C:/x", 1), Folder("../up/")}, {}, {}, 0},
        // A double-byte character whose second byte is "\" is no separator.
        {"DoubleByteCharacterEndingInTheSeparatorByte",
         {Folder("\x81\x5C/sub/"), File("\x81\x5C/sub/\xB1\xED.txt", 1)},
         {"\x81\x5C\\sub\\\xB1\xED.txt"},
         {"\x81\x5C\\", "\x81\x5C\\sub\\"},
         1},
        {"SizesSaturate", {File("a", UINT64_MAX), File("b", 2)}, {"a", "b"}, {}, UINT64_MAX},
    };
    for (const Case& c : cases) {
        // The second argument is the uninstaller's path below the target folder. It is matched as
        // a whole and without case: Name/Uninstall.EXE is dropped, Name/uninstall.exe.txt stays.
        const InstalledEntries installed = JudgeInstalledEntries(c.entries, "Name\\uninstall.exe");
        EXPECT_EQ(installed.files, c.files) << c.name;
        EXPECT_EQ(installed.dirs, c.dirs) << c.name;
        EXPECT_EQ(installed.fileBytes, c.fileBytes) << c.name;
    }
}

TEST(UninstallEntry, SizeInKibRoundsUpAndSaturates) {
    // The products are formed in 64 bits, since 32 bits would wrap. UINT32_MAX * 1024 bytes is the
    // largest size that fits exactly; one byte more would round up to 2^32 and is held at
    // UINT32_MAX. UINT64_MAX catches a rounding that first adds 1023 and so wraps to a tiny size.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {std::uint64_t(UINT32_MAX) * 1024, UINT32_MAX},
        {std::uint64_t(UINT32_MAX) * 1024 + 1, UINT32_MAX}, {UINT64_MAX, UINT32_MAX},
    };
    for (const auto& [bytes, kib] : cases) EXPECT_EQ(EstimatedSizeKiB(bytes), kib) << bytes;
}

// The year is padded to four digits, month and day to two: 999, 1, 2 becomes 0999, 01, 02, so the
// width stays fixed.
TEST(UninstallEntry, InstallDateHasEightDigits) {
    EXPECT_EQ(InstallDateText(2026, 12, 14), "20261214");
    EXPECT_EQ(InstallDateText(999, 1, 2), "09990102");
}

TEST(UninstallEntry, PathsOfTheSoftwaresFolder) {
    EXPECT_EQ(SoftwareFolderName("Editor"), "Editor\\");
    EXPECT_EQ(UninstallerRelativePath("Editor"), "Editor\\uninstall.exe");
}

// The kind tells which value field counts: text for Text, number for Number, neither for Absent.
// An unused field is expected to be empty or 0.
struct ExpectedValue {
    const char* name;
    RegistryValue::Kind kind;
    AnsiText text;
    std::uint32_t number;
};

void ExpectValues(const std::vector<RegistryValue>& values, const std::vector<ExpectedValue>& expected,
                  const char* what) {
    // Stops before the loop when the lengths differ, since one counter indexes both lists. ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(values.size(), expected.size()) << what;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The names are C strings and are compared by their characters; EXPECT_EQ would compare
        // addresses.
        EXPECT_STREQ(values[i].name, expected[i].name) << what;
        EXPECT_EQ(values[i].kind, expected[i].kind) << what << " " << expected[i].name;
        EXPECT_EQ(values[i].text, expected[i].text) << what << " " << expected[i].name;
        EXPECT_EQ(values[i].number, expected[i].number) << what << " " << expected[i].name;
    }
}

TEST(UninstallEntry, KeyValues) {
    using Kind = RegistryValue::Kind;
    const AnsiText name = "\xB1\xE0\xBC\xAD\xC6\xF7";  // 编辑器
    const AnsiText folder = "C:\\Program Files\\" + name + "\\";
    const AnsiText uninstaller = folder + "uninstall.exe", program = folder + "app.exe";
    UninstallEntryFacts facts;
    facts.softwareName = name;
    facts.version = "1.2.3";
    facts.publisher = "Example Ltd";
    facts.uninstallerPath = uninstaller;
    facts.softwareFolder = folder;
    facts.program = program;
    facts.installedBytes = 3000;
    facts.installDate = "20261214";
    // The folder's path contains a blank, so a command needs quotes round it. The quiet command's
    // /S goes after the closing quote.
    const AnsiText quoted = "\"" + uninstaller + "\"";
    // The order of the values is part of the check. 3000 bytes lie between 2 and 3 KiB, so
    // EstimatedSize is 3.
    ExpectValues(UninstallEntryValues(facts),
                 {
                     {"DisplayName", Kind::Text, name, 0},
                     {"DisplayVersion", Kind::Text, "1.2.3", 0},
                     {"Publisher", Kind::Text, "Example Ltd", 0},
                     {"UninstallString", Kind::Text, quoted, 0},
                     {"QuietUninstallString", Kind::Text, quoted + " /S", 0},
                     {"InstallLocation", Kind::Text, folder, 0},
                     {"DisplayIcon", Kind::Text, "\"" + program + "\"", 0},
                     {"EstimatedSize", Kind::Number, "", 3},
                     {"InstallDate", Kind::Text, "20261214", 0},
                     {"NoModify", Kind::Number, "", 1},
                     {"NoRepair", Kind::Number, "", 1},
                 },
                 "everything given");
    // No version, publisher or program: the first two go, the icon is the uninstaller's.
    facts.version = facts.publisher = facts.program = {};
    facts.installedBytes = 0;
    // Absent values keep their place, so the list has eleven items in both calls. The icon falls
    // back to the uninstaller's path without quotes, while a given program is quoted.
    ExpectValues(UninstallEntryValues(facts),
                 {
                     {"DisplayName", Kind::Text, name, 0},
                     {"DisplayVersion", Kind::Absent, "", 0},
                     {"Publisher", Kind::Absent, "", 0},
                     {"UninstallString", Kind::Text, quoted, 0},
                     {"QuietUninstallString", Kind::Text, quoted + " /S", 0},
                     {"InstallLocation", Kind::Text, folder, 0},
                     {"DisplayIcon", Kind::Text, uninstaller, 0},
                     {"EstimatedSize", Kind::Number, "", 0},
                     {"InstallDate", Kind::Text, "20261214", 0},
                     {"NoModify", Kind::Number, "", 1},
                     {"NoRepair", Kind::Number, "", 1},
                 },
                 "only what must be");
}

}  // namespace
}  // namespace sfx
