// The record an installation writes for its uninstaller: a reinstall into the
// same folder keeps what the earlier one wrote listed, a link given with "/"
// is recorded as the uninstaller reads it, a folder the record cannot hold
// gets no uninstaller and no key, and a record of any size is an uninstaller's.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "plans/install_plan.h"
#include "plans/uninstall_entry.h"
#include "plans/uninstall_record.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_scan.h"
#include "package/package_writer.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "uninstall_fixture_win32.h"
#include "tools/sfxpack/sfxpack.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

using test::ChildProcess;
using test::FileExists;

constexpr DWORD kRunPatience = 60000;
const std::string kName = "SfxkitRecord";
const std::string kLinkName = "Record Link";

std::string DesktopFolder() {
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    return desktop;
}

bool KeyExistsAnywhere() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY key = nullptr;
            const bool opened =
                RegOpenKeyExA(root, UninstallKeyPath(kName).c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS;
            const UniqueRegistryKey owned(key);
            if (opened) return true;
        }
    return false;
}

void DeleteKeyEverywhere() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
            RegDeleteKeyExA(root, UninstallKeyPath(kName).c_str(), view, 0);
}

// The log's line for a status line.
std::string LogLine(ByteView status) { return Utf8Of(WideOf(std::string(status))) + "\r\n"; }

class UninstallRecordInstall : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    void Clean() {
        DeleteKeyEverywhere();
        DeleteFileA((DesktopFolder() + "\\" + kLinkName + ".lnk").c_str());
    }

    // An installer of `files` (paths under the payload folder, "\" separated).
    std::string Pack(const std::string& file, const std::vector<std::string>& files, const std::string& shortcut) {
        const std::string payload = scratch_ / (file + ".payload");
        for (const std::string& path : files) {
            EXPECT_TRUE(test::MakeFolders(payload + "\\" + path.substr(0, path.rfind('\\') + 1)));
            EXPECT_TRUE(test::WriteFileBytes(payload + "\\" + path, path));
        }
        const std::string installer = scratch_ / file;
        std::ostringstream out, err;
        EXPECT_EQ(RunSfxpack({"build", "-o", installer, "--stub", test::AnsiTestProgramFolder() + "sfxstub.exe",
                              "--files", payload, "--name", kName, "--shortcut", shortcut + "|" + kLinkName,
                              "--uninstall", "--quiet"},
                             out, err),
                  0)
            << err.str();
        return installer;
    }

    long Run(const std::string& program, const std::string& switches) {
        ChildProcess child = ChildProcess::Start(test::Widened(program), test::Widened(switches));
        DWORD exitCode = 0;
        return child.WaitForExit(kRunPatience, exitCode) ? long(exitCode) : -1;
    }

    // The record the installation wrote beside its uninstaller.
    PackageLoadResult ReadRecord(const std::string& folder, UninstallRecord& record) {
        return LoadUninstallRecord(test::ReadFileBytes(folder + "\\" + kName + "\\uninstall.dat"), BuiltInPackageSalt(),
                                   record);
    }

    test::ScratchFolder scratch_{"record"};
};

// An installation of an earlier version left an uninstaller that carries its
// record itself: the reinstall takes that record over into uninstall.dat, so
// the new uninstaller removes the earlier files too, and replaces the old one.
TEST_F(UninstallRecordInstall, AnUpgradeOverAnOlderLayoutUninstallerKeepsItsFilesListed) {
    const std::string target = scratch_ / "older";
    UninstallRecord older;
    older.softwareName = kName;
    older.settingsText = "uninstall=1\r\n";
    older.folder = target + "\\";
    older.keyRoot = UninstallKeyRoot::User;
    older.files = {"legacy\\old.txt"};
    older.dirs = {"legacy\\", kName + "\\"};
    ASSERT_TRUE(test::MakeFolders(target + "\\legacy\\"));
    ASSERT_TRUE(test::MakeFolders(target + "\\" + kName + "\\"));
    ASSERT_TRUE(test::WriteFileBytes(target + "\\legacy\\old.txt", "an earlier version's"));
    ASSERT_TRUE(test::WriteFileBytes(target + "\\" + kName + "\\uninstall.exe", test::OlderLayoutUninstaller(older)));
    const std::string installer = Pack("newer.exe", {"app\\main.exe"}, "app\\main.exe");
    ASSERT_EQ(Run(installer, "/S /D=" + target), 0);

    UninstallRecord record;
    ASSERT_EQ(ReadRecord(target, record), PackageLoadResult::Loaded);
    std::vector<AnsiText> files = record.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<AnsiText>{"app\\main.exe", "legacy\\old.txt"}));
    EXPECT_EQ(test::ReadFileBytes(target + "\\" + kName + "\\uninstall.exe"),
              test::UninstallerCarriedBy(test::ReadFileBytes(installer)))
        << "the older uninstaller was not replaced";
    ASSERT_EQ(Run(target + "\\" + kName + "\\uninstall.exe", "/S"), 0);
    EXPECT_TRUE(test::WaitUntilGone(target + "\\" + kName));
    EXPECT_FALSE(FileExists(target + "\\legacy"));
    EXPECT_FALSE(FileExists(target + "\\app"));
}

// v1 (a, b) then v2 (a) into one folder: the uninstaller removes both
// versions' files and the software's folder, made by the first run.
TEST_F(UninstallRecordInstall, AnUpgradeIntoTheSameFolderKeepsTheEarlierFilesListed) {
    const std::string target = scratch_ / "upgrade";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    const std::string v1 = Pack("v1.exe", {"app\\main.exe", "docs\\a.txt", "docs\\b.txt"}, "app\\main.exe");
    const std::string v2 = Pack("v2.exe", {"App\\main.exe", "docs\\A.txt"}, "App\\main.exe");
    ASSERT_EQ(Run(v1, "/S /D=" + target), 0);
    ASSERT_EQ(Run(v2, "/S /D=" + target), 0);

    UninstallRecord record;
    ASSERT_EQ(ReadRecord(target, record), PackageLoadResult::Loaded);
    // Each once, as Windows names them: this run's spelling first.
    std::vector<AnsiText> files = record.files, dirs = record.dirs;
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(files, (std::vector<AnsiText>{"App\\main.exe", "docs\\A.txt", "docs\\b.txt"}));
    EXPECT_EQ(dirs, (std::vector<AnsiText>{"App\\", kName + "\\", "docs\\"}));

    ASSERT_EQ(Run(target + "\\" + kName + "\\uninstall.exe", "/S"), 0);
    for (const DWORD start = GetTickCount(); FileExists(target + "\\" + kName) && GetTickCount() - start < 10000;)
        Sleep(50);
    for (const char* gone : {"docs\\b.txt", "docs", "app", kName.c_str()})
        EXPECT_FALSE(FileExists(target + "\\" + gone)) << gone << " stayed";
    EXPECT_FALSE(KeyExistsAnywhere());
}

// The packer takes "/" in the link's target; the record names it with "\",
// and its uninstaller removes the installation and the link.
TEST_F(UninstallRecordInstall, ALinkTargetWithSlashesGivesAnUninstallerThatWorks) {
    const std::string target = scratch_ / "slashes";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    const std::string installer = Pack("slashes.exe", {"app\\bin\\main.exe"}, "app/bin/main.exe");
    ASSERT_EQ(Run(installer, "/S /D=" + target), 0);
    UninstallRecord record;
    ASSERT_EQ(ReadRecord(target, record), PackageLoadResult::Loaded);
    EXPECT_EQ(record.program, target + "\\app\\bin\\main.exe");
    ASSERT_TRUE(FileExists(DesktopFolder() + "\\" + kLinkName + ".lnk"));

    ASSERT_EQ(Run(target + "\\" + kName + "\\uninstall.exe", "/S"), 0);
    EXPECT_FALSE(FileExists(target + "\\app"));
    EXPECT_FALSE(FileExists(DesktopFolder() + "\\" + kLinkName + ".lnk"));
    EXPECT_FALSE(KeyExistsAnywhere());
}

// A folder part ending in a blank: the installation stands, but no
// uninstaller its own reader would refuse and no key are written; the log says so.
TEST_F(UninstallRecordInstall, AFolderTheRecordCannotHoldGetsNoUninstallerAndNoKey) {
    const std::string target = scratch_ / "blank \\";
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::string installer = Pack("blank.exe", {"app\\main.exe"}, "app\\main.exe");
    const std::string log = scratch_ / "blank.log";
    ASSERT_EQ(Run(installer, "/S /LOG=" + log + " /D=" + target), 0);
    EXPECT_TRUE(FileExists(target + "app\\main.exe"));
    EXPECT_FALSE(FileExists(target + kName + "\\uninstall.exe"));
    EXPECT_FALSE(FileExists(target + kName + "\\uninstall.dat"));
    EXPECT_FALSE(FileExists(target + kName)) << "the software's folder made for the uninstaller stayed";
    EXPECT_FALSE(KeyExistsAnywhere());
    const std::string text = test::ReadFileBytes(log);
    EXPECT_NE(text.find(LogLine(status_lines::kCreatingUninstaller) +
                        LogLine(status_lines::kUninstallRecordUnreadable) + LogLine(status_lines::kInstalledSilently) +
                        "exit code 0\r\n"),
              std::string::npos)
        << text;
}

// An installer whose settings ask for the entry carries the uninstaller it
// writes: unchanged, with its record beside it; without one it is damaged.
TEST_F(UninstallRecordInstall, TheEntryNeedsTheUninstallerThePackageCarries) {
    // The archive of an installer sfxpack made.
    const std::string packed = test::ReadFileBytes(Pack("archive.exe", {"app\\main.exe"}, "app\\main.exe"));
    PackageValues values;
    values[PackageField::ArchiveBytes] =
        std::string(ScanPackageContents(LocateInstallPackage(packed)).Field(PackageField::ArchiveBytes));
    values[PackageField::SoftwareName] = kName;
    values[PackageField::UninstallSettings] = "uninstall=1\r\n";
    const std::string withUninstaller = test::InstallerWithValues(values);
    const std::string withoutUninstaller = test::InstallerWith(BuildInstallPackage(values, BuiltInPackageSalt()));
    const struct {
        const char* name;
        const std::string& installer;
        long exitCode;
    } cases[] = {
        {"WithTheUninstaller", withUninstaller, 0},
        {"WithoutIt", withoutUninstaller, 1620},
    };
    for (const auto& c : cases) {
        const std::string target = scratch_ / c.name;
        ASSERT_TRUE(test::MakeFolders(target + "\\"));
        const std::string installer = scratch_ / (std::string(c.name) + ".exe");
        ASSERT_TRUE(test::WriteFileBytes(installer, c.installer));
        const std::string log = scratch_ / (std::string(c.name) + ".log");
        EXPECT_EQ(Run(installer, "/S /LOG=" + log + " /D=" + target), c.exitCode)
            << c.name << "\n" << test::ReadFileBytes(log);
        const bool written = c.exitCode == 0;
        EXPECT_TRUE(test::ReadFileBytes(target + "\\" + kName + "\\uninstall.exe") ==
                    (written ? test::UninstallerImage() : std::string()))
            << c.name;
        UninstallRecord record;
        EXPECT_EQ(ReadRecord(target, record) == PackageLoadResult::Loaded, written) << c.name;
        EXPECT_EQ(KeyExistsAnywhere(), written) << c.name;
        DeleteKeyEverywhere();
    }
}

// A record file of more than 16 MiB is read whole: its uninstaller runs and
// removes itself and the record.
TEST_F(UninstallRecordInstall, ALargeRecordIsRead) {
    UninstallRecord record;
    record.softwareName = kName;
    record.settingsText = "uninstall=1\r\n";
    record.folder = scratch_ / "large\\";
    record.keyRoot = UninstallKeyRoot::User;
    for (record.processesToEnd = "a.exe"; record.processesToEnd.size() < (std::size_t(17) << 20);)
        record.processesToEnd += ",b.exe,c.exe,d.exe,e.exe,f.exe,g.exe,h.exe";
    const std::string uninstaller = test::WriteUninstallerOf(record);
    ASSERT_GT(test::FileSize(test::RecordFilePathOf(record)), std::int64_t(16) << 20);
    EXPECT_EQ(Run(uninstaller, "/S"), 0);
    EXPECT_TRUE(test::WaitUntilGone(uninstaller));
    EXPECT_FALSE(FileExists(test::RecordFilePathOf(record)));
}

}  // namespace
}  // namespace sfx
