// The proposed install folder against the prefix's real folders and uninstall list.
#include <gtest/gtest.h>

#include "system/default_folder_win32.h"
#include "system/uninstall_key_win32.h"
#include "test_files_win32.h"
#include "uninstall_entry_win32.h"

namespace sfx {
namespace {

using test::ScratchFolder;
using test::UninstallEntry;

// Every process under wine is elevated: the per-user folder is never proposed
// here (the portable table covers it). The 64-bit build takes the native folder.
AnsiText ProgramFilesProposal() {
    if (sizeof(void*) == 4 && PathExists("C:\\Program Files (x86)")) return "C:\\Program Files (x86)";
    if (PathExists("C:\\Program Files")) return "C:\\Program Files";
    return "C:\\";
}

TEST(DefaultFolderOnWindows, PathExistsForFilesAndFolders) {
    ScratchFolder scratch("paths");
    ASSERT_TRUE(test::WriteFileBytes(scratch / "file.txt", "x"));
    EXPECT_TRUE(PathExists(scratch.Path()));
    EXPECT_TRUE(PathExists(scratch / "file.txt"));
    EXPECT_FALSE(PathExists(scratch / "missing"));
    EXPECT_FALSE(PathExists(""));
    // "*" and "?" are characters of the name, not wildcards.
    for (const char* pattern : {"fil?.txt", "*", "*.txt", "file.tx?"})
        EXPECT_FALSE(PathExists(scratch / pattern)) << pattern;

    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(scratch.Path().c_str());
    EXPECT_TRUE(PathExists("file.txt"));  // against the current directory
    SetCurrentDirectoryA(previous);
}

TEST(DefaultFolderOnWindows, WithoutAnEarlierInstallationProposesProgramFiles) {
    // The prefix has both Program Files folders: the (x86) one wins for the
    // 32-bit build, the native one for the 64-bit build.
    ASSERT_TRUE(PathExists("C:\\Program Files"));
    ASSERT_TRUE(PathExists("C:\\Program Files (x86)"));
    EXPECT_EQ(FindDefaultInstallFolder("SfxkitNeverInstalled"),
              sizeof(void*) == 8 ? "C:\\Program Files" : "C:\\Program Files (x86)");
}

TEST(DefaultFolderOnWindows, ProposesTheParentOfAnEarlierInstallation) {
    const std::string name = "SfxkitEditor";
    ScratchFolder scratch("default-folder");
    ASSERT_TRUE(test::MakeFolders(scratch / "Tools\\SfxkitEditor"));
    ASSERT_TRUE(test::MakeFolders(scratch / "Gone"));
    const std::string tools = scratch / "Tools\\";
    // An installer may write the value as REG_EXPAND_SZ with references to
    // the environment; only that type is expanded, as Windows does.
    ASSERT_TRUE(SetEnvironmentVariableA("SFXKIT_TEST_TOOLS", tools.c_str()));
    struct Case {
        const char* name;
        std::string uninstallString;
        std::string expected;
        DWORD type = REG_SZ;
    };
    const Case cases[] = {
        {"Expandable", "%SFXKIT_TEST_TOOLS%SfxkitEditor\\uninst.exe", tools, REG_EXPAND_SZ},
        {"PlainTextIsNotExpanded", "%SFXKIT_TEST_TOOLS%SfxkitEditor\\uninst.exe", ProgramFilesProposal()},
        {"ExpandableUnknownName", "%SFXKIT_NOT_SET%\\SfxkitEditor\\uninst.exe", ProgramFilesProposal(), REG_EXPAND_SZ},
        {"Found", tools + "SfxkitEditor\\uninst.exe", tools},
        {"FolderMissing", scratch / "Gone\\SfxkitEditor\\uninst.exe", ProgramFilesProposal()},
        {"Quoted", "\"" + tools + "SfxkitEditor\\uninst.exe\"", tools},
        {"QuotedWithSwitch", "\"" + tools + "SfxkitEditor\\uninst.exe\" /S", tools},
        {"NameInsideLongerFolderName", tools + "SfxkitEditorOld\\SfxkitEditor\\uninst.exe", tools},
        {"DifferentCase", tools + "sfxkiteditor\\uninst.exe", ProgramFilesProposal()},
        {"Empty", "", ProgramFilesProposal()},
    };
    UninstallEntry entry(name);
    for (const Case& c : cases) {
        entry.SetUninstallString(c.uninstallString, c.type);
        EXPECT_EQ(FindDefaultInstallFolder(name), c.expected) << c.name;
    }
    SetEnvironmentVariableA("SFXKIT_TEST_TOOLS", nullptr);
}

// The earlier installation's folder must exist under exactly its name: with
// "*" or "?" in the name, a folder that merely matches them does not count.
TEST(DefaultFolderOnWindows, WildcardCharactersInTheCandidateMatchNothing) {
    ScratchFolder scratch("default-folder-wildcards");
    ASSERT_TRUE(test::MakeFolders(scratch / "Tools\\SfxkitEditor"));
    const std::string tools = scratch / "Tools\\";
    for (const std::string name : {"Sfxkit?ditor", "Sfxkit*", "*"}) {
        UninstallEntry entry(name);
        ASSERT_TRUE(entry.Created()) << name;
        entry.SetUninstallString(tools + name + "\\uninst.exe");
        EXPECT_EQ(FindDefaultInstallFolder(name), ProgramFilesProposal()) << name;
    }
}

// An installation made without administrator rights is in the user's list,
// which only a run without them reads (any program of the user can plant a
// key there); the machine's list, when it has the software's key, decides.
TEST(DefaultFolderOnWindows, FindsAnInstallationInTheUsersListOnlyWhenNotElevated) {
    const std::string name = "SfxkitUserEditor";
    ScratchFolder scratch("default-folder-user");
    const std::string tools = scratch / "Tools\\";
    ASSERT_TRUE(test::MakeFolders(tools + name));
    UninstallEntry userEntry(name, HKEY_CURRENT_USER);
    ASSERT_TRUE(userEntry.Created());
    userEntry.SetUninstallString("\"" + tools + name + "\\uninstall.exe\" /S");
    EXPECT_EQ(FindDefaultInstallFolder(name), IsProcessElevated() ? ProgramFilesProposal() : tools);
    UninstallEntry machineEntry(name);
    EXPECT_EQ(FindDefaultInstallFolder(name), ProgramFilesProposal());
}

TEST(DefaultFolderOnWindows, KeyWithoutUninstallStringKeepsProgramFiles) {
    UninstallEntry entry("SfxkitEditorNoValue");
    EXPECT_EQ(FindDefaultInstallFolder("SfxkitEditorNoValue"), ProgramFilesProposal());
}

TEST(DefaultFolderOnWindows, FindsAChineseNamedInstallation) {
    const std::string name = "\xB1\xE0\xBC\xAD\xC6\xF7\xB2\xE2\xCA\xD4";  // 编辑器测试
    ScratchFolder scratch("default-folder-cp936");
    const std::string parent = scratch / "\xC8\xED\xBC\xFE\\";  // 软件
    ASSERT_TRUE(test::MakeFolders(parent + name));
    UninstallEntry entry(name);
    entry.SetUninstallString(parent + name + "\\uninst.exe");
    EXPECT_EQ(FindDefaultInstallFolder(name), parent);
}

}  // namespace
}  // namespace sfx
