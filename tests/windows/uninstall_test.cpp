// Uninstallers as the installer writes them (the stub with a record package),
// assembled here from what each test lays out itself: exactly what the record
// lists goes, nothing else, and the uninstaller removes itself.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include "stub/window/window_win32.h"
#include "plans/uninstall_record.h"
#include "stub/uninstall/start.h"
#include "stub/window/layout.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "stub_fixture_win32.h"
#include "system/uninstall_key_win32.h"
#include "uninstall_fixture_win32.h"
#include "test_files_win32.h"
#include "utils/scope_exit.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

using test::ChildProcess;
using test::CreateKey;
using test::FileExists;
using test::IsNative64;
using test::KeyExists;
using test::kRunPatience;
using test::NativeView;
using test::Uninstall;
using test::WaitUntilGone;
using test::WriteLink;

const std::string kName = test::kUninstallName;

// Polls the folders a temporary copy may lie in (the Windows folder's Temp
// for an elevated run, %TEMP% else) until no copy is left.
bool NoTemporaryCopyLeft() {
    wchar_t windows[MAX_PATH] = {}, temp[MAX_PATH + 1] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring patterns[] = {std::wstring(windows) + L"\\Temp\\sfx*.tmp", std::wstring(temp) + L"sfx*.tmp"};
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(50)) {
        bool left = false;
        for (const std::wstring& pattern : patterns) {
            WIN32_FIND_DATAW entry;
            const HANDLE found = FindFirstFileW(pattern.c_str(), &entry);
            if (found != INVALID_HANDLE_VALUE) {
                FindClose(found);
                left = true;
            }
        }
        if (!left) return true;
    }
    return false;
}

TEST_F(Uninstall, SilentlyRemovesExactlyTheListedFilesTheKeyAndItself) {
    ASSERT_TRUE(test::WriteFileBytes(folder_ + "\\UninstApp\\doc\\mine.txt", "the user's"));
    ASSERT_TRUE(test::WriteFileBytes(folder_ + "\\unlisted.txt", "not ours"));
    const std::string log = scratch_ / "uninstall.log";
    const std::string uninstaller = WriteUninstaller();
    EXPECT_EQ(Run(uninstaller, "/S /LOG=" + log), 0);
    for (const std::string& file : record_.files) EXPECT_FALSE(FileExists(folder_ + "\\" + file)) << file;
    EXPECT_EQ(test::ReadFileBytes(folder_ + "\\UninstApp\\doc\\mine.txt"), "the user's");
    EXPECT_TRUE(FileExists(folder_ + "\\unlisted.txt"));
    EXPECT_FALSE(KeyExists(kName));
    EXPECT_TRUE(WaitUntilGone(uninstaller)) << "the uninstaller stayed";
    EXPECT_TRUE(WaitUntilGone(test::RecordFilePathOf(record_))) << "the record file stayed";
    EXPECT_TRUE(FileExists(folder_ + "\\UninstApp\\doc\\"));
    EXPECT_TRUE(NoTemporaryCopyLeft()) << "the temporary copy stayed";
    const std::string text = test::ReadFileBytes(log);
    EXPECT_NE(text.find("exit code 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("exit code 0"), text.rfind("exit code")) << "one run, one log: " << text;
    // The log names the uninstaller, not its temporary copy.
    EXPECT_NE(text.find("uninstall.exe"), std::string::npos) << text;
    EXPECT_EQ(text.find(".tmp"), std::string::npos) << text;
}

// The machine's entry is the one in the native view (where the installer
// writes it, whatever the stub's bitness); the 32-bit view's namesake stays.
TEST_F(Uninstall, RemovesTheMachinesEntryFromTheNativeView) {
    if (!IsNative64()) GTEST_SKIP() << "one registry view only";
    record_.keyRoot = UninstallKeyRoot::Machine;
    CreateKey(kName, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    test::SetUninstallString(kName, "\"" + UninstallerPathOf(record_) + "\"", HKEY_LOCAL_MACHINE);
    CreateKey(kName, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    EXPECT_EQ(Run(WriteUninstaller(), "/S"), 0);
    EXPECT_FALSE(KeyExists(kName, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY));
    EXPECT_TRUE(KeyExists(kName, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY));
    EXPECT_TRUE(KeyExists(kName)) << "the user's entry is not the record's";
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, UninstallKeyPath(kName).c_str(), view, 0);
}

// A program of the installation still running is ended first: its file can go.
TEST_F(Uninstall, EndsTheRecordsProcessesFirst) {
    const std::string program = folder_ + "\\UninstApp\\running-app.exe";
    ASSERT_TRUE(CopyFileA((test::AnsiTestProgramFolder() + "sfx_end_target.exe").c_str(), program.c_str(), FALSE));
    record_.files.push_back("UninstApp\\running-app.exe");
    record_.processesToEnd = "running-app.exe";
    ChildProcess running = ChildProcess::Start(test::Widened(program));
    ASSERT_TRUE(running.Started());
    running.WaitForIdle(5000);
    EXPECT_EQ(Run(WriteUninstaller(), "/S"), 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(running.WaitForExit(5000, exitCode));
    EXPECT_EQ(exitCode, 0u) << "not ended by the uninstaller (3: it ended by itself)";
    EXPECT_FALSE(FileExists(program));
}

TEST_F(Uninstall, WithoutTheUsersFilesTheFoldersGoToo) {
    const std::string uninstaller = WriteUninstaller();
    EXPECT_EQ(Run(uninstaller, "/S"), 0);
    EXPECT_TRUE(WaitUntilGone(folder_ + "\\UninstApp")) << "the software's folder stayed";
    EXPECT_TRUE(FileExists(folder_)) << "a folder the record does not list went";
}

// Something listed that cannot go fails the run: the rest goes, the
// uninstaller stays for another try, and so does the entry that leads to it.
TEST_F(Uninstall, AFileInUseFailsTheRunAndKeepsTheUninstaller) {
    const std::string inUse = folder_ + "\\top.txt";
    UniqueFile held(CreateFileA(inUse.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    const std::string log = scratch_ / "in-use.log";
    const std::string uninstaller = WriteUninstaller();
    EXPECT_EQ(Run(uninstaller, "/S /LOG=" + log), 1603);
    held.reset();
    EXPECT_TRUE(FileExists(inUse));
    EXPECT_FALSE(FileExists(folder_ + "\\UninstApp\\app.exe"));
    EXPECT_TRUE(KeyExists(kName));
    Sleep(1000);
    EXPECT_TRUE(FileExists(uninstaller));
    EXPECT_TRUE(FileExists(test::RecordFilePathOf(record_))) << "the record went without its uninstaller";
    const std::string text = test::ReadFileBytes(log);
    EXPECT_NE(text.find(Utf8Of(WideOf(AnsiText(uninstall_lines::kNotRemoved) + inUse))), std::string::npos) << text;
}

// Without a temporary copy (no usable folder for it) the uninstaller runs
// itself; its file then waits for the next start-up of Windows. An elevated
// copy goes to the Windows folder's Temp, a user's to %TEMP%: both are made
// unusable here (a file in the place of the one, a missing folder for the other).
TEST_F(Uninstall, RunsItselfWhenNoCopyCanBeMade) {
    wchar_t temp[MAX_PATH] = {}, tmp[MAX_PATH] = {}, windows[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring missing = test::Widened(scratch_ / "no such temp");
    const std::string windowsTemp = Cp936Of(windows) + "\\Temp";
    const std::string windowsTempAway = windowsTemp + ".away";
    ASSERT_TRUE(test::MovePath(windowsTemp, windowsTempAway));
    ASSERT_TRUE(test::WriteFileBytes(windowsTemp, "not a folder"));
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    const std::string uninstaller = WriteUninstaller();
    const long exitCode = Run(uninstaller, "/S /LOG=" + (scratch_ / "self.log"));
    SetEnvironmentVariableW(L"TEMP", temp);
    SetEnvironmentVariableW(L"TMP", tmp);
    DeleteFileW(test::Widened(windowsTemp).c_str());
    EXPECT_TRUE(test::MovePath(windowsTempAway, windowsTemp));
    EXPECT_EQ(exitCode, 0) << test::ReadFileBytes(scratch_ / "self.log");
    EXPECT_FALSE(FileExists(folder_ + "\\top.txt"));
    EXPECT_FALSE(KeyExists(kName));
    EXPECT_TRUE(FileExists(uninstaller));
}

// The folder an uninstaller started from here puts its copy in: the
// Windows folder's Temp when elevated (every run under wine), else %TEMP%.
std::string CopyFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    if (!IsProcessElevated()) {
        GetTempPathW(MAX_PATH + 1, folder);
        return Cp936Of(folder);
    }
    GetSystemWindowsDirectoryW(folder, MAX_PATH);
    return Cp936Of(folder) + "\\Temp\\";
}

// On Windows a copy's file outlives its run (a running program's file
// cannot be deleted); the next hand-over removes such leftovers by what they
// are, and nothing else named like them. wine deletes every run's copy and
// runs every program as the same administrator: another account's file and
// a copy still running are left to the portable table (TemporaryCopy).
TEST_F(Uninstall, TheHandOverRemovesLeftoverCopiesAndNothingElse) {
    const std::string copies = CopyFolder();
    const std::string leftover = copies + "sfx0123456789ab.tmp";
    const std::vector<std::string> nearMisses = {copies + "sfx0123456789AC.tmp", copies + "sfx0123456789a.tmp",
                                                 copies + "sfx0123456789abcd.tmp", copies + "sfx0123456789ag.tmp"};
    const std::string folder = copies + "sfx111111111111.tmp";
    // Its target is named as a copy too: only where it lies tells them apart.
    const std::string symbolicLink = copies + "sfx222222222222.tmp", linked = scratch_ / "sfx222222222222.tmp";
    const std::string hardLink = copies + "sfx333333333333.tmp", hardLinked = scratch_ / "hard-linked.txt";
    const ScopeExit cleanUp([&] {
        test::RemoveLink(symbolicLink, false);
        for (const std::string& file : nearMisses) DeleteFileW(test::Widened(file).c_str());
        for (const std::string& file : {leftover, hardLink}) DeleteFileW(test::Widened(file).c_str());
        RemoveDirectoryW(test::Widened(folder).c_str());
    });
    ASSERT_TRUE(test::WriteFileBytes(leftover, "an earlier run's copy"));
    for (const std::string& file : nearMisses) ASSERT_TRUE(test::WriteFileBytes(file, "a near miss")) << file;
    ASSERT_TRUE(test::MakeFolders(folder));
    ASSERT_TRUE(test::WriteFileBytes(linked, "reached through a link"));
    ASSERT_TRUE(test::MakeLink(symbolicLink, linked, false));
    ASSERT_TRUE(test::WriteFileBytes(hardLinked, "a second name"));
    ASSERT_TRUE(CreateHardLinkW(test::Widened(hardLink).c_str(), test::Widened(hardLinked).c_str(), nullptr));
    const std::string uninstaller = WriteUninstaller();
    EXPECT_EQ(Run(uninstaller, "/S"), 0);
    EXPECT_FALSE(FileExists(leftover)) << "the leftover copy stayed";
    for (const std::string& file : nearMisses) EXPECT_TRUE(FileExists(file)) << file;
    EXPECT_TRUE(FileExists(folder + "\\")) << "a folder named as a copy went";
    EXPECT_TRUE(FileExists(symbolicLink)) << "a link named as a copy went";
    EXPECT_EQ(test::ReadFileBytes(linked), "reached through a link");
    EXPECT_TRUE(FileExists(hardLink)) << "a second name of another file went";
    EXPECT_EQ(test::ReadFileBytes(hardLinked), "a second name");
    for (const std::string& file : record_.files) EXPECT_FALSE(FileExists(folder_ + "\\" + file)) << file;
    EXPECT_FALSE(KeyExists(kName));
    EXPECT_TRUE(WaitUntilGone(uninstaller)) << "the uninstaller stayed";
}

// What stops a run before anything is removed, and what it ends with: a
// record that is damaged, not beside the uninstaller as it wrote it, or not
// naming this very uninstaller; and switches the uninstaller does not take.
TEST_F(Uninstall, RemovesNothingWhenTheRunMayNotStart) {
    const std::string uninstaller = WriteUninstaller();
    const std::string recordFile = test::RecordFilePathOf(record_);
    const std::string goodRecord = test::ReadFileBytes(recordFile);
    std::string damaged = goodRecord;
    const std::size_t at = damaged.rfind("readme.txt");
    ASSERT_NE(at, std::string::npos);
    damaged[at] = 'R';  // the record as text stays well-formed: only the check sees it
    UninstallRecord changed = record_;
    changed.files.push_back("..\\outside.txt");
    const std::string outsideRecord = test::RecordFileBytes(changed);
    changed = record_;
    changed.softwareName = "OtherApp";
    const std::string otherNameRecord = test::RecordFileBytes(changed);
    // The pair copied together into another folder: the record names the original.
    const std::string copied = scratch_ / "copied\\uninstall.exe";
    ASSERT_TRUE(test::MakeFolders(scratch_ / "copied\\"));
    ASSERT_TRUE(CopyFileA(uninstaller.c_str(), copied.c_str(), FALSE));
    ASSERT_TRUE(test::WriteFileBytes(scratch_ / "copied\\uninstall.dat", goodRecord));
    const std::string elsewhere = scratch_ / "elsewhere.dat";
    ASSERT_TRUE(test::WriteFileBytes(elsewhere, goodRecord));
    enum class Place { File, Missing, Folder, HardLink, Link };
    const struct {
        const char* name;
        std::string image, record;
        Place place;
        std::string run, switches;
        long exitCode;
    } cases[] = {
        {"DamagedRecord", test::UninstallerImage(), damaged, Place::File, uninstaller, "/S", 1620},
        {"PathOutsideTheFolder", test::UninstallerImage(), outsideRecord, Place::File, uninstaller, "/S", 1620},
        {"RecordOfAnotherName", test::UninstallerImage(), otherNameRecord, Place::File, uninstaller, "/S", 1620},
        {"NoRecordFile", test::UninstallerImage(), "", Place::Missing, uninstaller, "/S", 1620},
        {"RecordFileIsAFolder", test::UninstallerImage(), "", Place::Folder, uninstaller, "/S", 1620},
        {"RecordFileWithASecondName", test::UninstallerImage(), "", Place::HardLink, uninstaller, "/S", 1620},
        {"RecordFileIsALink", test::UninstallerImage(), "", Place::Link, uninstaller, "/S", 1620},
        {"CopiedWithItsRecordElsewhere", test::UninstallerImage(), goodRecord, Place::File, copied, "/S", 1620},
        {"OlderLayoutCarryingItsRecord", test::OlderLayoutUninstaller(record_), goodRecord, Place::File, uninstaller,
         "/S", 1620},
        {"FolderSwitch", test::UninstallerImage(), goodRecord, Place::File, uninstaller, "/S /D=C:\\Elsewhere", 87},
        {"UnknownSwitch", test::UninstallerImage(), goodRecord, Place::File, uninstaller, "/S /quiet", 87},
        {"MalformedHandOver", test::UninstallerImage(), goodRecord, Place::File, uninstaller,
         "/SFXKIT-COPY=1,2,C:\\x.exe /S", 87},
        // Well-formed, but the handles are whatever this process has.
        {"ForgedHandOver", test::UninstallerImage(), goodRecord, Place::File, uninstaller,
         "/SFXKIT-COPY=4,8,0123456789abcdef0123456789abcdef,\"" + uninstaller + "\" /S", 87},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::WriteFileBytes(uninstaller, c.image)) << c.name;
        DeleteFileA(recordFile.c_str());
        RemoveDirectoryA(recordFile.c_str());
        switch (c.place) {
        case Place::File: ASSERT_TRUE(test::WriteFileBytes(recordFile, c.record)) << c.name; break;
        case Place::Missing: break;
        case Place::Folder: ASSERT_TRUE(CreateDirectoryA(recordFile.c_str(), nullptr)) << c.name; break;
        case Place::HardLink: ASSERT_TRUE(CreateHardLinkA(recordFile.c_str(), elsewhere.c_str(), nullptr)) << c.name; break;
        case Place::Link: ASSERT_TRUE(test::MakeLink(recordFile, elsewhere, false)) << c.name; break;
        }
        EXPECT_EQ(Run(c.run, c.switches), c.exitCode) << c.name;
        for (const std::string& file : record_.files) EXPECT_TRUE(FileExists(folder_ + "\\" + file)) << c.name;
        EXPECT_TRUE(KeyExists(kName)) << c.name;
        EXPECT_TRUE(FileExists(c.run)) << c.name;
        EXPECT_EQ(FileExists(recordFile), c.place != Place::Missing) << c.name;
        if (c.place == Place::Link) test::RemoveLink(recordFile, false);
    }
    EXPECT_EQ(test::ReadFileBytes(elsewhere), goodRecord);
}

// Guarded folders stay whatever the record says; the uninstaller in the
// software's folder below them still removes itself and its record.
TEST_F(Uninstall, LeavesGuardedFoldersAlone) {
    char documents[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, documents), S_OK);
    const std::string guarded = documents;
    const std::size_t split = guarded.rfind('\\');
    const struct {
        const char* name;
        std::string folder, dir;
    } cases[] = {
        {"GuardedFolderAsADir", guarded.substr(0, split + 1), guarded.substr(split + 1) + "\\"},
        {"DriveRootAsTheFolder", guarded.substr(0, 3), guarded.substr(3) + "\\"},
    };
    for (const auto& c : cases) {
        record_.folder = c.folder;
        record_.files.clear();
        record_.dirs = {c.dir};
        const std::string uninstaller = WriteUninstaller();
        const std::string softwareFolder = c.folder + kName;
        const ScopeExit removeSoftwareFolder([&] {
            WaitUntilGone(uninstaller);
            DeleteFileA(uninstaller.c_str());
            DeleteFileA(test::RecordFilePathOf(record_).c_str());
            RemoveDirectoryA(softwareFolder.c_str());
        });
        const std::string log = scratch_ / (std::string(c.name) + ".log");
        EXPECT_EQ(Run(uninstaller, "/S /LOG=" + log), 0) << c.name << "\n" << test::ReadFileBytes(log);
        EXPECT_TRUE(FileExists(guarded)) << c.name;
        EXPECT_NE(test::ReadFileBytes(log).find(guarded), std::string::npos) << c.name << ": not reported as kept";
        EXPECT_TRUE(WaitUntilGone(uninstaller)) << c.name;
        EXPECT_FALSE(FileExists(test::RecordFilePathOf(record_))) << c.name;
    }
}

TEST_F(Uninstall, RemovesTheLinkOnlyWhileItPointsAtTheProgram) {
    const std::string program = folder_ + "\\UninstApp\\app.exe";
    const struct {
        const char* name;
        std::string target;
        bool removed;
    } cases[] = {
        {"PointsAtTheProgram", program, true},
        {"PointsElsewhere", scratch_ / "other.exe", false},
    };
    for (const auto& c : cases) {
        LayOutInstallation();
        record_.program = program;
        record_.shortcut = scratch_ / (std::string(c.name) + ".lnk");
        ASSERT_TRUE(WriteLink(record_.shortcut, c.target)) << c.name;
        EXPECT_EQ(Run(WriteUninstaller(), "/S"), 0) << c.name;
        EXPECT_EQ(FileExists(record_.shortcut), !c.removed) << c.name;
        // The copy is through when the software's folder is gone.
        EXPECT_TRUE(WaitUntilGone(folder_ + "\\UninstApp")) << c.name;
    }
}

// Uninstallers of the older layout carry their record themselves; this stub
// takes none of them, and says so.
TEST_F(Uninstall, AnOlderLayoutUninstallerSaysItsRecordIsDamaged) {
    const std::string uninstaller = UninstallerPathOf(record_);
    ASSERT_TRUE(test::MakeFolders(folder_ + "\\UninstApp\\"));
    ASSERT_TRUE(test::WriteFileBytes(uninstaller, test::OlderLayoutUninstaller(record_)));
    ChildProcess child = ChildProcess::Start(test::Widened(uninstaller));
    const test::MessageBoxContents box = test::WaitForMessageBox(child.Id(), kRunPatience);
    ASSERT_NE(box.box, nullptr);
    EXPECT_EQ(box.caption, std::string(kDamagedRecordCaption));
    EXPECT_EQ(box.text, DamagedRecordMessage("uninstall.exe"));
    test::PressOk(box.box);
    DWORD exitCode = 0;
    ASSERT_TRUE(child.WaitForExit(kRunPatience, exitCode));
    EXPECT_EQ(exitCode, 1620u);
    for (const std::string& file : record_.files) EXPECT_TRUE(FileExists(folder_ + "\\" + file)) << file;
    EXPECT_TRUE(FileExists(uninstaller));
}

BOOL CALLBACK FindUninstallWindow(HWND window, LPARAM found) {
    if (test::WindowClassName(window) != kInstallerWindowClass || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The window belongs to the temporary copy, not to the process started.
TEST_F(Uninstall, AsksInTheInstallersWindowAndRemovesOnConfirm) {
    ChildProcess child = ChildProcess::Start(test::Widened(WriteUninstaller()));
    HWND window = nullptr;
    for (const DWORD start = GetTickCount(); !window && GetTickCount() - start < kRunPatience; Sleep(50))
        EnumWindows(FindUninstallWindow, reinterpret_cast<LPARAM>(&window));
    ASSERT_NE(window, nullptr);
    HWND accept = GetDlgItem(window, int(WindowControl::AcceptButton));
    EXPECT_EQ(test::WindowText(GetDlgItem(window, int(WindowControl::ContentBox))), UninstallQuestion(record_));
    EXPECT_EQ(test::WindowText(accept), std::string(captions::kUninstall));
    EXPECT_EQ(test::WindowText(GetDlgItem(window, int(WindowControl::RejectButton))), std::string(captions::kCancel));
    EXPECT_TRUE(FileExists(folder_ + "\\top.txt")) << "removed before the confirm";
    PostMessageW(accept, BM_CLICK, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(child.WaitForExit(kRunPatience, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(FileExists(folder_ + "\\top.txt"));
    EXPECT_FALSE(KeyExists(kName));
    EXPECT_TRUE(WaitUntilGone(folder_ + "\\UninstApp"));
}

}  // namespace
}  // namespace sfx
