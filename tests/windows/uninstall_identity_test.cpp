// What an uninstaller removes is judged by what each path is, not by how it
// is spelled: nothing is reached through a link, a guarded folder is known
// by any of its names, and the entry goes only while it leads to this
// uninstaller. wine makes no junctions: a Unix symbolic link stands in.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include "stub/uninstall/start.h"
#include "uninstall_fixture_win32.h"
#include "utils/scope_exit.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

using test::FileExists;
using test::KeyExists;
using test::LogHolds;
using test::Uninstall;

const std::string kName = test::kUninstallName;

bool IsEmptyFolder(const std::string& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW(test::Widened(folder + "\\*").c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) return false;
    UniqueFindHandle search(found);
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") return false;
    } while (FindNextFileW(search.get(), &entry));
    return true;
}

// Each case changes the laid-out installation so that a listed path leads
// somewhere the record does not own; the run ends well and removes nothing there.
TEST_F(Uninstall, NothingOutsideTheFolderOrGuardedGoesWhateverLeadsThere) {
    const std::string outside = scratch_ / "outside";
    const struct {
        const char* name;
        const char* listed;  // relative to the folder; a folder ends in "\"
        const char* linkTo;  // relative to `outside`
    } cases[] = {
        {"AListedFolderThatBecameALink", "UninstApp\\data\\", ""},
        {"AFileInAListedFolderThatBecameALink", "UninstApp\\data\\victim.txt", ""},
        {"AListedFileThatBecameALink", "UninstApp\\linked.txt", "victim.txt"},
    };
    for (const auto& c : cases) {
        // Each its own installation: the last one's copy may still be at work in its own.
        folder_ = scratch_ / (std::string("Programs-") + c.name);
        LayOutInstallation();
        ASSERT_TRUE(test::MakeFolders(outside + "\\sub"));
        ASSERT_TRUE(test::WriteFileBytes(outside + "\\victim.txt", "not the installation's"));
        const std::string listed = c.listed;
        const bool listsFolder = listed.back() == '\\';
        (listsFolder ? record_.dirs : record_.files).push_back(listed);
        if (listed.find("data\\") != std::string::npos) record_.dirs.push_back("UninstApp\\data\\");
        const bool linkIsFolder = std::string(c.linkTo).empty();
        const std::string link = folder_ + "\\" + (linkIsFolder ? "UninstApp\\data" : c.listed);
        ASSERT_TRUE(test::MakeLink(link, linkIsFolder ? outside : outside + "\\" + c.linkTo, linkIsFolder)) << c.name;
        const std::string log = scratch_ / (std::string(c.name) + ".log");
        EXPECT_EQ(Run(WriteUninstaller(), "/S /LOG=" + log), 0)
            << c.name << "\n" << test::ReadFileBytes(log);
        EXPECT_EQ(test::ReadFileBytes(outside + "\\victim.txt"), "not the installation's") << c.name;
        EXPECT_TRUE(FileExists(outside + "\\sub")) << c.name;
        EXPECT_FALSE(FileExists(folder_ + "\\top.txt")) << c.name << ": the rest goes";
        test::RemoveLink(link, linkIsFolder);
        test::RemoveTree(outside);
    }
}

// A drive standing for a guarded folder's parent spells that folder anew;
// it is still the guarded folder. (An empty one: a folder with files in it
// stays anyway.)
TEST_F(Uninstall, AGuardedFolderIsKnownUnderAnotherDrive) {
    std::string guarded;
    for (int folder : {CSIDL_COMMON_DOCUMENTS, CSIDL_COMMON_TEMPLATES, CSIDL_COMMON_MUSIC, CSIDL_COMMON_PICTURES}) {
        char path[MAX_PATH] = {};
        if (SHGetFolderPathA(nullptr, folder, nullptr, 0, path) == S_OK && IsEmptyFolder(path)) {
            guarded = path;
            break;
        }
    }
    if (guarded.empty()) GTEST_SKIP() << "no empty guarded folder to try";
    const std::size_t split = guarded.rfind('\\');
    test::MappedDrive drive('S', guarded.substr(0, split));
    ASSERT_TRUE(drive.Mapped());
    record_.folder = "S:\\";
    record_.files.clear();
    record_.dirs = {guarded.substr(split + 1) + "\\"};
    const std::string log = scratch_ / "drive.log";
    // The uninstaller lies in the software's folder on that drive, beside the guarded one.
    const std::string softwareFolder = guarded.substr(0, split + 1) + kName;
    const ScopeExit removeSoftwareFolder([&] {
        test::WaitUntilGone(softwareFolder + "\\uninstall.exe");
        DeleteFileA((softwareFolder + "\\uninstall.exe").c_str());
        DeleteFileA((softwareFolder + "\\uninstall.dat").c_str());
        RemoveDirectoryA(softwareFolder.c_str());
    });
    EXPECT_EQ(Run(WriteUninstaller(), "/S /LOG=" + log), 0) << test::ReadFileBytes(log);
    EXPECT_TRUE(FileExists(guarded));
    EXPECT_TRUE(LogHolds(test::ReadFileBytes(log), AnsiText(uninstall_lines::kKeptGuarded) + "S:\\" + record_.dirs[0]))
        << test::ReadFileBytes(log);
}

// v1 in one folder, v2 in another: the key is v2's, and v1's uninstaller
// removes v1's files but leaves v2's entry.
TEST_F(Uninstall, AStaleUninstallerLeavesTheNewerInstallationsEntry) {
    const std::string newer = scratch_ / "Newer\\UninstApp\\uninstall.exe";
    ASSERT_TRUE(test::MakeFolders(scratch_ / "Newer\\UninstApp"));
    ASSERT_TRUE(test::WriteFileBytes(newer, "v2's uninstaller"));
    test::SetUninstallString(kName, "\"" + newer + "\"");
    EXPECT_EQ(Run(WriteUninstaller(), "/S"), 0);
    EXPECT_FALSE(FileExists(folder_ + "\\top.txt"));
    EXPECT_TRUE(KeyExists(kName));
    EXPECT_TRUE(FileExists(newer));
}

}  // namespace
}  // namespace sfx
