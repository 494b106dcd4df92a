// The proposed install folder, against a made-up file system and registry.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "system/default_folder.h"
#include "system/registry_view.h"

namespace sfx {
namespace {

// Ends in a separator, so a software name can follow directly, and the fake below can cut the name
// off by this length.
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Answers the folder search from what a test has filled in and notes the registry questions it
// gets. Whether a key exists and what its value holds are set separately, so a test can have a key
// without a value or a value that should never be reached.
class FakeProbe final : public FolderProbe {
public:
    // Compared as exact strings: letter case and a closing separator count here, unlike on a
    // Windows disk.
    std::set<std::string> paths;
    std::set<std::string> uninstallKeys;                // software names with a key in the machine's list
    std::optional<std::string> uninstallString;         // of every key there
    std::set<std::string> userUninstallKeys;            // the same in the user's list
    std::optional<std::string> userUninstallString;
    // Key checks and value reads go into the same list, and the root goes into the other at the
    // same position, so together they give the order of the questions.
    std::vector<std::string> registryItemsAsked;
    std::vector<int> rootsAsked;

    bool PathExists(const AnsiText& path) override { return paths.count(path) != 0; }
    int RegistryItemExists(int rootCode, const AnsiText& itemPath) override {
        registryItemsAsked.push_back(itemPath);
        rootsAsked.push_back(rootCode);
        // A root other than these two has no list, and its items do not exist.
        const std::set<std::string>* keys = rootCode == kLocalMachineCode ? &uninstallKeys
                                            : rootCode == kCurrentUserCode ? &userUninstallKeys
                                                                           : nullptr;
        if (!keys || itemPath.compare(0, kUninstall.size(), kUninstall) != 0) return 0;
        const std::string rest = itemPath.substr(kUninstall.size());
        return !rest.empty() && rest.back() == '\\' && keys->count(rest.substr(0, rest.size() - 1)) ? 1 : 0;
    }
    // The answer depends on the root alone and not on the item, so a question for the wrong item
    // shows up only in the recorded paths. A value that is not set reads as an empty text.
    AnsiText ReadRegistryText(int rootCode, const AnsiText& itemPath) override {
        registryItemsAsked.push_back(itemPath);
        rootsAsked.push_back(rootCode);
        if (rootCode == kLocalMachineCode) return uninstallString.value_or("");
        return rootCode == kCurrentUserCode ? userUninstallString.value_or("") : "";
    }
};

// The probe has no uninstall key, so only the folders decide: the x86 folder is preferred, then
// C:\Program Files, and with neither the root of C: remains.
TEST(DefaultFolder, ProgramFilesProposalFollowsWhichFoldersExist) {
    struct Case {
        std::set<std::string> paths;
        std::string expected;
    };
    const Case cases[] = {
        {{"C:\\Program Files"}, "C:\\Program Files"},
        {{"C:\\Program Files", "C:\\Program Files (x86)"}, "C:\\Program Files (x86)"},
        {{"C:\\Program Files (x86)"}, "C:\\Program Files (x86)"},
        {{}, "C:\\"},
    };
    for (const Case& c : cases) {
        FakeProbe probe;
        probe.paths = c.paths;
        EXPECT_EQ(FindDefaultInstallFolder("Editor", probe), c.expected);
    }
}

TEST(DefaultFolder, AsksForTheSoftwaresUninstallKeyAndValue) {
    FakeProbe probe;
    probe.uninstallKeys = {"Editor"};
    FindDefaultInstallFolder("Editor", probe);
    // The key is asked for with a closing separator, and its value afterwards without one. The
    // proposal itself is ignored in this test.
    const std::vector<std::string> expected = {kUninstall + "Editor\\", kUninstall + "Editor\\UninstallString"};
    EXPECT_EQ(probe.registryItemsAsked, expected);
}

// An installation made without administrator rights records itself in the
// user's list; the machine's list, when it has the software's key, decides.
// An elevated run never reads the user's list.
TEST(DefaultFolder, TheUsersListIsAskedWhenTheMachinesHasNoKeyAndTheRunIsNotElevated) {
    struct Case {
        const char* name;
        bool elevated;
        bool machineKey, userKey;
        // The Neither row sets both values although the keys are missing, so a search that read a
        // value without checking its key first would end in the wrong folder.
        std::optional<std::string> machineValue, userValue;
        std::string expected;
        // Two entries in a row for one root are a key check followed by a read of its value; a
        // single entry is a check that found no key.
        std::vector<int> rootsAsked;
    };
    const std::optional<std::string> machineValue = "C:\\Tools\\Editor\\uninst.exe";
    // Quoted, unlike the machine's value, so both forms of an uninstall string pass through this
    // test.
    const std::optional<std::string> userValue = "\"D:\\Mine\\Editor\\uninstall.exe\"";
    const int machine = kLocalMachineCode, user = kCurrentUserCode;
    constexpr bool kBoth = false, kMachine = true;  // elevated: the machine's list alone
    const Case cases[] = {
        {"OnlyTheUsers", kBoth, false, true, std::nullopt, userValue, "D:\\Mine\\", {machine, user, user}},
        {"Both", kBoth, true, true, machineValue, userValue, "C:\\Tools\\", {machine, machine}},
        {"MachinesKeyWithoutValue", kBoth, true, true, std::nullopt, userValue, "C:\\Program Files", {machine, machine}},
        {"UsersKeyWithoutValue", kBoth, false, true, std::nullopt, std::nullopt, "C:\\Program Files",
         {machine, user, user}},
        {"Neither", kBoth, false, false, machineValue, userValue, "C:\\Program Files", {machine, user}},
        {"ElevatedOnlyTheUsers", kMachine, false, true, std::nullopt, userValue, "C:\\Program Files", {machine}},
        {"ElevatedBoth", kMachine, true, true, machineValue, userValue, "C:\\Tools\\", {machine, machine}},
    };
    for (const Case& c : cases) {
        FakeProbe probe;
        // The folders of both earlier installations exist in each row, so a fallback to C:\Program
        // Files is due to the keys, the values or the elevation and not to a missing folder.
        probe.paths = {"C:\\Program Files", "C:\\Tools\\Editor", "D:\\Mine\\Editor"};
        if (c.machineKey) probe.uninstallKeys = {"Editor"};
        if (c.userKey) probe.userUninstallKeys = {"Editor"};
        probe.uninstallString = c.machineValue;
        probe.userUninstallString = c.userValue;
        ProposalContext context;
        // No programs folder of the user is set here, so a run without elevation falls back to
        // C:\Program Files as well.
        context.elevated = c.elevated;
        EXPECT_EQ(FindDefaultInstallFolder("Editor", probe, context), c.expected) << c.name;
        EXPECT_EQ(probe.rootsAsked, c.rootsAsked) << c.name;
    }
}

// Without elevation no Program Files folder can be written: the user's own
// programs folder is proposed, made by the install run when missing. An
// earlier installation's folder wins either way, and the 64-bit stub takes
// the native Program Files.
TEST(DefaultFolder, ProposalByElevationEarlierInstallationAndStub) {
    const std::string userPrograms = "C:\\Users\\me\\AppData\\Local\\Programs";
    struct Case {
        const char* name;
        bool elevated, earlier, stub64;
        std::string userPrograms, expected;
    };
    // The stub's kind changes the result only between the two ElevatedNew rows; in the other pairs
    // the earlier installation or the user's folder has already decided. The last row knows no
    // such folder, so a run without elevation gets the x86 folder that an elevated one would get.
    const Case cases[] = {
        {"ElevatedNew32", true, false, false, userPrograms, "C:\\Program Files (x86)"},
        {"ElevatedNew64", true, false, true, userPrograms, "C:\\Program Files"},
        {"ElevatedEarlier32", true, true, false, userPrograms, "C:\\Tools\\"},
        {"ElevatedEarlier64", true, true, true, userPrograms, "C:\\Tools\\"},
        {"UserNew32", false, false, false, userPrograms, userPrograms},
        {"UserNew64", false, false, true, userPrograms, userPrograms},
        {"UserEarlier32", false, true, false, userPrograms, "C:\\Tools\\"},
        {"UserEarlier64", false, true, true, userPrograms, "C:\\Tools\\"},
        {"UserWithoutAKnownProgramsFolder", false, false, false, "", "C:\\Program Files (x86)"},
    };
    for (const Case& c : cases) {
        FakeProbe probe;
        // The user's programs folder is not among the existing ones, so proposing it must not
        // depend on finding it on the disk.
        probe.paths = {"C:\\Program Files", "C:\\Program Files (x86)", "C:\\Tools\\Editor"};
        if (c.earlier) probe.uninstallKeys = {"Editor"};
        // Set in every row: without the key it must have no effect.
        probe.uninstallString = "C:\\Tools\\Editor\\uninst.exe";
        ProposalContext context;
        context.elevated = c.elevated;
        context.nativeProgramFiles = c.stub64;
        context.userPrograms = c.userPrograms;
        EXPECT_EQ(FindDefaultInstallFolder("Editor", probe, context), c.expected) << c.name;
    }
}

// One uninstall string of an earlier installation with the folders that exist and the proposal
// expected from them. The part of the string before the software's name is the candidate, and it
// is proposed only if that part with the name added is an existing folder.
struct EarlierInstallationCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string softwareName;
    bool keyExists;
    // The probe returns an empty text for a missing value too, so EmptyValue and MissingValue
    // expect the same.
    std::optional<std::string> uninstallString;
    std::set<std::string> folders;  // besides "C:\Program Files"
    std::string expected;
};

class EarlierInstallationTable : public testing::TestWithParam<EarlierInstallationCase> {};

TEST_P(EarlierInstallationTable, ProposesItsParentFolderOnlyWhenTheFolderExists) {
    const EarlierInstallationCase& c = GetParam();
    FakeProbe probe;
    probe.paths = c.folders;
    // Present in each row, so a rejected candidate ends in C:\Program Files and cannot be confused
    // with the last resort C:\.
    probe.paths.insert("C:\\Program Files");
    if (c.keyExists) probe.uninstallKeys = {c.softwareName};
    probe.uninstallString = c.uninstallString;
    EXPECT_EQ(FindDefaultInstallFolder(c.softwareName, probe), c.expected);
}

// 0x81 leads a double-byte character and 0x5C, the code of the backslash, is its trail byte. A
// check of the last byte alone would take this for a closing separator.
const std::string kGbkEndingInSeparator = "\x81\x5C";

// DifferentCase lists both spellings as existing folders, so its fallback shows that the name is
// matched by exact letter case and is not caused by a missing folder.
INSTANTIATE_TEST_SUITE_P(
    DefaultFolder, EarlierInstallationTable,
    testing::Values(
        EarlierInstallationCase{"Found", "Editor", true, "C:\\Tools\\Editor\\uninst.exe", {"C:\\Tools\\Editor"},
                                "C:\\Tools\\"},
        EarlierInstallationCase{"FolderGone", "Editor", true, "C:\\Tools\\Editor\\uninst.exe", {}, "C:\\Program Files"},
        EarlierInstallationCase{"NoKey", "Editor", false, "C:\\Tools\\Editor\\uninst.exe", {"C:\\Tools\\Editor"},
                                "C:\\Program Files"},
        EarlierInstallationCase{"QuotedValue", "Editor", true, "\"C:\\Tools\\Editor\\uninst.exe\"",
                                {"C:\\Tools\\Editor"}, "C:\\Tools\\"},
        EarlierInstallationCase{"QuotedValueWithSwitch", "Editor", true,
                                "\"C:\\Program Files\\Editor\\uninst.exe\" /S", {"C:\\Program Files\\Editor"},
                                "C:\\Program Files\\"},
        EarlierInstallationCase{"QuotedValueFolderGone", "Editor", true, "\"C:\\Tools\\Editor\\uninst.exe\"", {},
                                "C:\\Program Files"},
        EarlierInstallationCase{"NameInsideLongerFolderName", "Editor", true, "C:\\Tools\\EditorOld\\Editor\\uninst.exe",
                                {"C:\\Tools\\Editor"}, "C:\\Tools\\"},
        EarlierInstallationCase{"DifferentCase", "Editor", true, "C:\\Tools\\editor\\uninst.exe",
                                {"C:\\Tools\\editor", "C:\\Tools\\Editor"}, "C:\\Program Files"},
        EarlierInstallationCase{"EmptyValue", "Editor", true, "", {}, "C:\\Program Files"},
        EarlierInstallationCase{"MissingValue", "Editor", true, std::nullopt, {}, "C:\\Program Files"},
        // Without the name in the value the candidate is "\" + name, on the current drive.
        EarlierInstallationCase{"RootOfCurrentDrive", "Editor", true, "", {"\\Editor"}, "\\"},
        EarlierInstallationCase{"ValueWithTrailingSeparator", "Editor", true, "C:\\Tools\\\\Editor\\u.exe",
                                {"C:\\Tools\\Editor"}, "C:\\Tools\\"},
        // A prefix ending in a double-byte character whose second byte is 0x5C
        // still gets its separator.
        EarlierInstallationCase{"PrefixEndsInDoubleByteCharacter", "Editor", true,
                                "C:\\A" + kGbkEndingInSeparator + "\\Editor\\u.exe",
                                {"C:\\A" + kGbkEndingInSeparator + "\\Editor"}, "C:\\A" + kGbkEndingInSeparator + "\\"},
        EarlierInstallationCase{"ChineseName", "\xB1\xE0\xBC\xAD\xC6\xF7", true,
                                "D:\\\xC8\xED\xBC\xFE\\\xB1\xE0\xBC\xAD\xC6\xF7\\u.exe",  // D:\软件\编辑器\u.exe
                                {"D:\\\xC8\xED\xBC\xFE\\\xB1\xE0\xBC\xAD\xC6\xF7"}, "D:\\\xC8\xED\xBC\xFE\\"},
        // An empty name: the end marker is a lone "\".
        EarlierInstallationCase{"EmptyName", "", true, "C:\\Tools\\u.exe", {"C:\\"}, "C:\\"}),
    [](const testing::TestParamInfo<EarlierInstallationCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sfx
