// Installations whose package asks for an uninstall entry: the key and its
// values in the real registry, the uninstaller and its record, the folder the
// next installer proposes; and packages that do not ask write none of it.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plans/install_plan.h"
#include "stub/window/window_win32.h"
#include "plans/uninstall_record.h"
#include "stub/window/layout.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "tools/sfxpack/sfxpack.h"
#include "uninstall_fixture_win32.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

using test::ChildProcess;
using test::FileExists;
using test::ScratchFolder;

constexpr DWORD kRunPatience = 60000;
const std::string kName = "SfxkitEntry";
const std::string kPlainName = "SfxkitNoEntry";
const std::string kLinkName = "Entry Link";
const std::string kKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string DesktopFolder() {
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    return desktop;
}

// The places an entry could land: each root in each registry view.
struct KeyPlace {
    const char* name;
    HKEY root;
    REGSAM view;
};
const KeyPlace kMachine64{"HKLM 64-bit view", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
const KeyPlace kMachine32{"HKLM 32-bit view", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
const KeyPlace kUser64{"HKCU 64-bit view", HKEY_CURRENT_USER, KEY_WOW64_64KEY};
const KeyPlace kUser32{"HKCU 32-bit view", HKEY_CURRENT_USER, KEY_WOW64_32KEY};
const KeyPlace kAllPlaces[] = {kMachine64, kMachine32, kUser64, kUser32};

UniqueRegistryKey OpenKey(const KeyPlace& place, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(place.root, path.c_str(), 0, KEY_READ | place.view, &key) != ERROR_SUCCESS) return {};
    return UniqueRegistryKey(key);
}

bool KeyExists(const KeyPlace& place, const std::string& path) { return bool(OpenKey(place, path)); }

void DeleteKeyEverywhere(const std::string& path) {
    for (const KeyPlace& place : kAllPlaces) RegDeleteKeyExA(place.root, path.c_str(), place.view, 0);
}

// Whether the two views of HKLM\SOFTWARE are apart in this prefix: a key made
// in the 64-bit view only is not seen in the 32-bit one.
bool MachineViewsDiffer() {
    const std::string probe = "SOFTWARE\\SfxkitViewProbe";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, probe.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    const bool differ = !KeyExists(kMachine32, probe);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, probe.c_str(), KEY_WOW64_64KEY, 0);
    return differ;
}

bool TestProcessElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

std::wstring Widened(const std::string& cp936) { return test::Widened(cp936); }

// Runs `commandLine` as a package manager does, unchanged (the program
// quoted or not, as written), with `token` when given: its exit code, -1
// when it did not run or end.
long RunCommandLine(std::wstring commandLine, HANDLE token = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const bool running = token ? CreateProcessAsUserW(token, nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                                      nullptr, nullptr, &startup, &started)
                               : CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                                nullptr, &startup, &started);
    if (!running) return -1;
    const UniqueHandle process(started.hProcess), thread(started.hThread);
    DWORD exitCode = 0;
    if (WaitForSingleObject(process.get(), kRunPatience) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &exitCode))
        return -1;
    return long(exitCode);
}

// The limited token linked to this process's elevated one, as a user
// without administrator rights has it; null when there is none.
UniqueHandle LimitedToken() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return {};
    const UniqueHandle ownToken(own);
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!GetTokenInformation(ownToken.get(), TokenLinkedToken, &linked, sizeof linked, &size)) return {};
    const UniqueHandle linkedToken(linked.LinkedToken);
    HANDLE primary = nullptr;
    if (!DuplicateTokenEx(linkedToken.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary))
        return {};
    return UniqueHandle(primary);
}

// Runs `installer` with the limited token: its exit code, -1 when it did not
// run, -2 when there is no such token to run it with.
long RunWithoutAdministratorRights(const std::string& installer, const std::string& switches) {
    const UniqueHandle limited = LimitedToken();
    if (!limited) return -2;
    return RunCommandLine(L"\"" + test::Widened(installer) + L"\" " + test::Widened(switches), limited.get());
}

// The uninstallers' temporary copies (sfx*.tmp) in the two folders they are
// made in: %TEMP%, and the Windows folder's Temp for an elevated run.
std::set<std::wstring> UninstallerCopies() {
    std::set<std::wstring> copies;
    wchar_t temp[MAX_PATH + 1] = {}, windows[MAX_PATH] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    for (const std::wstring& folder : {std::wstring(temp), std::wstring(windows) + L"\\Temp\\"}) {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((folder + L"sfx*.tmp").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do copies.insert(folder + found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return copies;
}

struct ReadValue {
    DWORD type = REG_NONE;
    std::wstring text;
    DWORD number = 0;
    bool found = false;
};

ReadValue Read(HKEY key, const char* name) {
    ReadValue value;
    BYTE data[4096] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegQueryValueExW(key, Widened(name).c_str(), nullptr, &value.type, data, &size) != ERROR_SUCCESS) return value;
    value.found = true;
    if (value.type == REG_DWORD && size == sizeof(DWORD))
        std::copy(data, data + sizeof(DWORD), reinterpret_cast<BYTE*>(&value.number));
    if (value.type == REG_SZ) value.text = reinterpret_cast<const wchar_t*>(data);
    return value;
}

std::string Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const auto digits = [](unsigned value, std::size_t width) {
        const std::string text = std::to_string(value);
        return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
    };
    return digits(now.wYear, 4) + digits(now.wMonth, 2) + digits(now.wDay, 2);
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

class UninstallEntryInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MakeRecorderPayload(scratch_ / "payload"));
        installer_ =
            Pack("entry-setup.exe", kName, {"--uninstall", "--version", "1.2.3", "--publisher", "Example Ltd"});
        plainInstaller_ = Pack("plain-setup.exe", kPlainName, {});
        Clean();
    }
    void TearDown() override { Clean(); }

    void Clean() {
        DeleteKeyEverywhere(kKeyPath + kName);
        DeleteKeyEverywhere(kKeyPath + kPlainName);
        DeleteFileA((DesktopFolder() + "\\" + kLinkName + ".lnk").c_str());
    }

    std::string Pack(const std::string& file, const std::string& name, std::vector<std::string> extra,
                     const std::string& payload = "payload") {
        const std::string installer = scratch_ / file;
        std::vector<std::string> args = {"build", "-o", installer, "--stub",
                                         test::AnsiTestProgramFolder() + "sfxstub.exe", "--files",
                                         scratch_ / payload, "--name", name, "--run", "app\\recorder",
                                         "--shortcut", "app\\recorder.exe|" + kLinkName, "--help-url",
                                         "https://help.example/entry"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        EXPECT_EQ(RunSfxpack(args, out, err), 0) << err.str();
        return installer;
    }

    long RunSilent(const std::string& installer, const std::string& switches) {
        ChildProcess child = ChildProcess::Start(Widened(installer), Widened(switches));
        DWORD exitCode = 0;
        return child.WaitForExit(kRunPatience, exitCode) ? long(exitCode) : -1;
    }

    // The folder box of the installer's window, which is then closed.
    std::string ProposedFolder(const std::string& installer) {
        ChildProcess child = ChildProcess::Start(Widened(installer));
        HWND window = test::WaitForTopLevelWindow(
            child.Id(),
            [](HWND w) { return test::WindowClassName(w) == kInstallerWindowClass && IsWindowVisible(w); }, 15000);
        if (!window) return "(no window)";
        HWND panel = GetDlgItem(window, int(WindowControl::FolderPanel));
        const std::string folder = test::WindowText(GetDlgItem(panel, int(WindowControl::FolderBox)));
        PostMessageA(window, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(child.WaitForExit(10000, exitCode));
        return folder;
    }

    // The one place the entry was written to (the 64-bit view and the user's
    // list, which both views share, count once), or null.
    const KeyPlace* WrittenPlace(const std::string& name) {
        if (KeyExists(kMachine64, kKeyPath + name)) return &kMachine64;
        if (KeyExists(kUser64, kKeyPath + name)) return &kUser64;
        return nullptr;
    }

    ScratchFolder scratch_{"entry"};
    std::string installer_, plainInstaller_;
};

TEST_F(UninstallEntryInstall, WritesTheKeyWithEveryValueInTheNativeView) {
    const std::string target = scratch_ / "target";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    const std::string log = scratch_ / "entry.log";
    ASSERT_EQ(RunSilent(installer_, "/S /LOG=" + log + " /D=" + target), 0);

    const KeyPlace* place = WrittenPlace(kName);
    ASSERT_NE(place, nullptr) << "no key written";
    const bool elevated = TestProcessElevated();
    const bool viewsDiffer = MachineViewsDiffer();
    std::cout << "[ measured ] test process " << (sizeof(void*) == 8 ? "64" : "32") << "-bit, elevated: "
              << (elevated ? "yes" : "no") << "; HKLM views differ: " << (viewsDiffer ? "yes" : "no")
              << "; the installer wrote its key under " << place->name << "\n";
    // Started by this process, the installer has its rights.
    EXPECT_EQ(place->root, elevated ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    if (place->root == HKEY_LOCAL_MACHINE) {
        EXPECT_FALSE(KeyExists(kUser64, kKeyPath + kName)) << "written to both lists";
        if (viewsDiffer) {
            EXPECT_FALSE(KeyExists(kMachine32, kKeyPath + kName)) << "written to the 32-bit view";
        }
    }

    const UniqueRegistryKey key = OpenKey(*place, kKeyPath + kName);
    ASSERT_TRUE(key);
    const std::string uninstaller = target + "\\" + kName + "\\uninstall.exe";
    const std::int64_t payloadBytes = test::FileSize(scratch_ / "payload\\app\\recorder.exe") + 7;
    struct Expected {
        const char* name;
        DWORD type;
        std::string text;
        DWORD number;
    };
    const Expected expected[] = {
        {"DisplayName", REG_SZ, kName, 0},
        {"DisplayVersion", REG_SZ, "1.2.3", 0},
        {"Publisher", REG_SZ, "Example Ltd", 0},
        {"UninstallString", REG_SZ, "\"" + uninstaller + "\"", 0},
        {"QuietUninstallString", REG_SZ, "\"" + uninstaller + "\" /S", 0},
        {"InstallLocation", REG_SZ, target + "\\" + kName + "\\", 0},
        {"DisplayIcon", REG_SZ, "\"" + target + "\\app\\recorder.exe\"", 0},
        {"EstimatedSize", REG_DWORD, "", DWORD((payloadBytes + 1023) / 1024)},
        {"InstallDate", REG_SZ, Today(), 0},
        {"NoModify", REG_DWORD, "", 1},
        {"NoRepair", REG_DWORD, "", 1},
    };
    for (const Expected& e : expected) {
        const ReadValue value = Read(key.get(), e.name);
        ASSERT_TRUE(value.found) << e.name;
        EXPECT_EQ(value.type, e.type) << e.name;
        if (e.type == REG_SZ) {
            EXPECT_EQ(value.text, Widened(e.text)) << e.name;
        } else {
            EXPECT_EQ(value.number, e.number) << e.name;
        }
    }

    const std::string text = test::ReadFileBytes(log);
    const auto line = [](ByteView status) { return Utf8Of(WideOf(std::string(status))) + "\r\n"; };
    EXPECT_NE(text.find(line(status_lines::kCreatingShortcut) + line(status_lines::kCreatingUninstaller) +
                        line(status_lines::kInstalledSilently) + "exit code 0\r\n"),
              std::string::npos)
        << text;
}

// The uninstaller is the one the package carries, byte for byte (it may be
// signed), and the record of what was installed lies beside it.
TEST_F(UninstallEntryInstall, TheUninstallerIsThePackedOneAndTheRecordLiesBesideIt) {
    const std::string target = scratch_ / "target";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    ASSERT_EQ(RunSilent(installer_, "/S /D=" + target), 0);
    const std::string uninstaller = test::ReadFileBytes(target + "\\" + kName + "\\uninstall.exe");
    const std::string packed = test::UninstallerCarriedBy(test::ReadFileBytes(installer_));
    ASSERT_FALSE(packed.empty());
    EXPECT_TRUE(uninstaller == packed) << "the uninstaller is not the one the package carries";
    // No stub and no trailer: the record's package alone.
    const std::string recordFile = test::ReadFileBytes(target + "\\" + kName + "\\uninstall.dat");
    EXPECT_EQ(recordFile.substr(0, 10), OpeningTag(tag_names::kInstallData));

    UninstallRecord record;
    ASSERT_EQ(LoadUninstallRecord(recordFile, BuiltInPackageSalt(), record), PackageLoadResult::Loaded);
    EXPECT_EQ(record.softwareName, kName);
    EXPECT_EQ(record.folder, target + "\\");
    EXPECT_EQ(record.keyRoot, WrittenPlace(kName) == &kMachine64 ? UninstallKeyRoot::Machine : UninstallKeyRoot::User);
    EXPECT_EQ(record.settings.version, "1.2.3");
    EXPECT_EQ(record.shortcut, DesktopFolder() + "\\" + kLinkName + ".lnk");
    EXPECT_EQ(record.program, target + "\\app\\recorder.exe");
    EXPECT_EQ(Sorted(record.files), Sorted({"app\\recorder.exe", "docs\\readme.txt"}));
    // The archive's folders, and the software's folder made for the uninstaller.
    EXPECT_EQ(Sorted(record.dirs), Sorted({"app\\", "docs\\", kName + "\\"}));
}

// The entry's QuietUninstallString, run as the registry holds it and as a
// package manager runs it: the exit code, and whether anything of the
// uninstaller stayed in a temporary folder.
struct QuietUninstall {
    long exitCode = -1;
    std::set<std::wstring> copiesLeft;
};

QuietUninstall RunQuietUninstallString(const KeyPlace* place, HANDLE token = nullptr) {
    QuietUninstall outcome;
    if (!place) return outcome;
    const UniqueRegistryKey key = OpenKey(*place, kKeyPath + kName);
    const std::wstring quiet = key ? Read(key.get(), "QuietUninstallString").text : L"";
    if (quiet.empty()) return outcome;
    const std::set<std::wstring> before = UninstallerCopies();
    outcome.exitCode = RunCommandLine(quiet, token);
    // The copy deletes the original after handing back the code: give it time.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(100)) {
        outcome.copiesLeft.clear();
        for (const std::wstring& copy : UninstallerCopies())
            if (!before.count(copy)) outcome.copiesLeft.insert(copy);
        if (outcome.copiesLeft.empty()) break;
    }
    return outcome;
}

// As winget runs it: /S, /LOG= and /D= last, naming a folder that does not
// exist yet (blanks in it); then the quiet uninstall string as the registry
// holds it takes everything away again, leaving nothing in a temporary folder.
TEST_F(UninstallEntryInstall, APackageManagersInstallIntoANewFolderAndItsQuietUninstallLeaveNothing) {
    const std::string parent = scratch_ / "Package Manager\\New Location";
    const std::string log = scratch_ / "winget.log";
    ASSERT_FALSE(FileExists(scratch_ / "Package Manager"));
    ASSERT_EQ(RunCommandLine(L"\"" + Widened(installer_) + L"\" /S /LOG=" + Widened(log) + L" /D=" + Widened(parent)), 0)
        << test::ReadFileBytes(log);
    EXPECT_EQ(test::ReadFileBytes(parent + "\\docs\\readme.txt"), "read me");
    EXPECT_TRUE(FileExists(parent + "\\" + kName + "\\uninstall.exe"));
    const KeyPlace* place = WrittenPlace(kName);
    ASSERT_NE(place, nullptr) << "no entry";
    const UniqueRegistryKey key = OpenKey(*place, kKeyPath + kName);
    EXPECT_EQ(Read(key.get(), "InstallLocation").text, Widened(parent + "\\" + kName + "\\"));

    const QuietUninstall uninstall = RunQuietUninstallString(place);
    EXPECT_EQ(uninstall.exitCode, 0);
    EXPECT_TRUE(test::WaitUntilGone(parent + "\\" + kName));
    for (const char* file : {"\\docs\\readme.txt", "\\docs", "\\app\\recorder.exe", "\\app"})
        EXPECT_FALSE(FileExists(parent + file)) << file;
    EXPECT_FALSE(FileExists(DesktopFolder() + "\\" + kLinkName + ".lnk"));
    EXPECT_EQ(WrittenPlace(kName), nullptr) << "the entry stayed";
    EXPECT_TRUE(uninstall.copiesLeft.empty()) << Utf8Of(*uninstall.copiesLeft.begin());
}

// A standard user (the limited token wine gives too): a silent run without
// /D= installs into the proposal, the user's own programs folder, made for
// it; the quiet uninstall string run by the same user removes everything,
// the uninstaller's temporary copy in %TEMP% included.
TEST_F(UninstallEntryInstall, AStandardUserInstallsIntoTheirProgramsFolderAndUninstallsLeavingNothing) {
    const UniqueHandle limited = LimitedToken();
    if (!limited) GTEST_SKIP() << "this process has no limited token to start the installer with";
    wchar_t* localAppData = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData)));
    const std::string programs = Cp936Of(localAppData) + "\\Programs";
    CoTaskMemFree(localAppData);
    ASSERT_TRUE(test::MakeFolders(scratch_ / ("user\\" + kName + "\\")));
    ASSERT_TRUE(test::WriteFileBytes(scratch_ / ("user\\" + kName + "\\readme.txt"), "mine"));
    const std::string installer = Pack("user-setup.exe", kName, {"--uninstall"}, "user");
    ASSERT_EQ(RunCommandLine(L"\"" + Widened(installer) + L"\" /S", limited.get()), 0);
    EXPECT_EQ(test::ReadFileBytes(programs + "\\" + kName + "\\readme.txt"), "mine");
    const KeyPlace* place = WrittenPlace(kName);
    EXPECT_EQ(place, &kUser64);
    const QuietUninstall uninstall = RunQuietUninstallString(place, limited.get());
    EXPECT_EQ(uninstall.exitCode, 0);
    EXPECT_TRUE(test::WaitUntilGone(programs + "\\" + kName));
    EXPECT_EQ(WrittenPlace(kName), nullptr) << "the entry stayed";
    EXPECT_TRUE(uninstall.copiesLeft.empty()) << Utf8Of(*uninstall.copiesLeft.begin());
}

// Version 2 over version 1 in the same folder (proposed from the entry),
// then uninstall: the record covers both versions, so nothing of either stays.
TEST_F(UninstallEntryInstall, VersionOneThenVersionTwoThenUninstallLeavesNothing) {
    for (const auto& [payload, files] : {std::pair<std::string, std::vector<std::string>>{"v1", {"a.txt", "b.txt"}},
                                         {"v2", {"b.txt", "c.txt"}}}) {
        ASSERT_TRUE(test::MakeFolders(scratch_ / (payload + "\\" + kName + "\\")));
        for (const std::string& file : files)
            ASSERT_TRUE(test::WriteFileBytes(scratch_ / (payload + "\\" + kName + "\\" + file), payload));
    }
    const std::string v1 = Pack("v1-setup.exe", kName, {"--uninstall", "--version", "1.0"}, "v1");
    const std::string v2 = Pack("v2-setup.exe", kName, {"--uninstall", "--version", "2.0"}, "v2");
    const std::string target = scratch_ / "upgraded";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    ASSERT_EQ(RunSilent(v1, "/S /D=" + target), 0);
    ASSERT_EQ(ProposedFolder(v2), target + "\\") << "version 2 is not proposed version 1's folder";
    ASSERT_EQ(RunSilent(v2, "/S /D=" + target), 0);
    EXPECT_EQ(test::ReadFileBytes(target + "\\" + kName + "\\a.txt"), "v1");
    EXPECT_EQ(test::ReadFileBytes(target + "\\" + kName + "\\c.txt"), "v2");
    EXPECT_EQ(RunQuietUninstallString(WrittenPlace(kName)).exitCode, 0);
    EXPECT_TRUE(test::WaitUntilGone(target + "\\" + kName)) << "a version's files stayed";
    EXPECT_EQ(WrittenPlace(kName), nullptr) << "the entry stayed";
}

// The next installer of the same software finds this one through its key.
TEST_F(UninstallEntryInstall, TheNextInstallerProposesThisInstallationsFolder) {
    const std::string parent = scratch_ / "parent folder";
    ASSERT_TRUE(test::MakeFolders(parent + "\\"));
    ASSERT_EQ(RunSilent(installer_, "/S /D=" + parent), 0);
    EXPECT_EQ(ProposedFolder(installer_), parent + "\\");
}

// Without administrator rights the entry goes to the user's list, where the
// next installer of the same software finds it only when it runs without
// them too: an elevated installer reads the machine's list alone.
TEST_F(UninstallEntryInstall, WithoutAdministratorRightsTheKeyGoesToTheUsersList) {
    const std::string parent = scratch_ / "user folder";
    ASSERT_TRUE(test::MakeFolders(parent + "\\"));
    const long exitCode = RunWithoutAdministratorRights(installer_, "/S /D=" + parent);
    if (exitCode == -2) GTEST_SKIP() << "this process has no limited token to start the installer with";
    ASSERT_EQ(exitCode, 0);
    EXPECT_TRUE(KeyExists(kUser64, kKeyPath + kName));
    std::cout << "[ measured ] without administrator rights the installer wrote its key under HKCU; its 32-bit view "
              << (KeyExists(kUser32, kKeyPath + kName) ? "shows" : "does not show") << " it\n";
    EXPECT_FALSE(KeyExists(kMachine64, kKeyPath + kName));
    EXPECT_FALSE(KeyExists(kMachine32, kKeyPath + kName));
    UninstallRecord record;
    ASSERT_EQ(LoadUninstallRecord(test::ReadFileBytes(parent + "\\" + kName + "\\uninstall.dat"), BuiltInPackageSalt(),
                                  record),
              PackageLoadResult::Loaded);
    EXPECT_EQ(record.keyRoot, UninstallKeyRoot::User);
    EXPECT_NE(ProposedFolder(installer_), parent + "\\") << "an elevated installer took the user's list";
}

// The whole round: what one installation wrote, its own uninstaller removes,
// and nothing else; the exit code reaches the program that started it.
TEST_F(UninstallEntryInstall, ItsUninstallerRemovesExactlyWhatItInstalled) {
    const std::string target = scratch_ / "round";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    ASSERT_TRUE(test::WriteFileBytes(target + "\\before.txt", "was there before"));
    ASSERT_EQ(RunSilent(installer_, "/S /D=" + target), 0);
    ASSERT_TRUE(test::WriteFileBytes(target + "\\docs\\mine.txt", "the user's"));
    const std::string uninstaller = target + "\\" + kName + "\\uninstall.exe";
    ASSERT_TRUE(FileExists(uninstaller));
    ASSERT_TRUE(FileExists(DesktopFolder() + "\\" + kLinkName + ".lnk"));

    const std::string log = scratch_ / "round.log";
    EXPECT_EQ(RunSilent(uninstaller, "/S /LOG=" + log), 0) << test::ReadFileBytes(log);
    // The uninstaller's own file and folder go once it has ended, from its copy.
    const std::string softwareFolder = target + "\\" + kName;
    for (const DWORD start = GetTickCount(); FileExists(softwareFolder) && GetTickCount() - start < 10000;) Sleep(50);
    EXPECT_FALSE(FileExists(softwareFolder)) << "the software's folder stayed";
    EXPECT_FALSE(FileExists(target + "\\app")) << "the program's folder stayed";
    EXPECT_FALSE(FileExists(target + "\\docs\\readme.txt"));
    EXPECT_EQ(test::ReadFileBytes(target + "\\docs\\mine.txt"), "the user's");
    EXPECT_EQ(test::ReadFileBytes(target + "\\before.txt"), "was there before");
    EXPECT_FALSE(FileExists(DesktopFolder() + "\\" + kLinkName + ".lnk"));
    for (const KeyPlace& place : kAllPlaces) EXPECT_FALSE(KeyExists(place, kKeyPath + kName)) << place.name;
    EXPECT_NE(test::ReadFileBytes(log).find("exit code 0"), std::string::npos) << test::ReadFileBytes(log);
}

// A close sent to a silent run after any of its lines: it ends as installed
// (0) exactly when the uninstaller and the key are in place, else as
// cancelled (1602).
TEST_F(UninstallEntryInstall, ACloseAfterAnyLineEndsWithZeroOnlyOnceTheEntryIsInPlace) {
    const ByteView lines[] = {status_lines::kPreparing,         status_lines::kStaging,
                              status_lines::kExtracting,        status_lines::kExtracted,
                              status_lines::kCreatingShortcut,  status_lines::kCreatingUninstaller,
                              status_lines::kInstalledSilently};
    int step = 0;
    for (const ByteView line : lines) {
        SCOPED_TRACE(step);
        const std::string target = scratch_ / ("closed" + std::to_string(step++));
        ASSERT_TRUE(test::MakeFolders(target + "\\"));
        Clean();
        const long exitCode = test::CloseSilentRunAfterLine(installer_, target, line, kRunPatience);
        const bool entry = FileExists(target + "\\" + kName + "\\uninstall.exe") && WrittenPlace(kName);
        EXPECT_TRUE(exitCode == 0 || exitCode == 1602) << exitCode;
        EXPECT_EQ(exitCode == 0, entry) << exitCode;
    }
}

TEST_F(UninstallEntryInstall, APackageThatDoesNotAskWritesNoKeyAndNoUninstaller) {
    const std::string target = scratch_ / "plain";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    ASSERT_EQ(RunSilent(plainInstaller_, "/S /D=" + target), 0);
    EXPECT_EQ(test::ReadFileBytes(target + "\\docs\\readme.txt"), "read me");
    for (const KeyPlace& place : kAllPlaces) EXPECT_FALSE(KeyExists(place, kKeyPath + kPlainName)) << place.name;
    EXPECT_FALSE(FileExists(target + "\\" + kPlainName)) << "the software's folder was made";
}

// The uninstaller and its record are written both or neither: a file where
// the software's folder goes, or a folder where the record goes, gives
// neither and no key; the installation stands.
TEST_F(UninstallEntryInstall, AnUninstallerThatCannotBeWrittenIsReportedAndTheInstallationStands) {
    const struct {
        const char* name;
        std::string blocked;  // relative to the target folder
        bool folder;
    } cases[] = {
        {"SoftwareFolder", kName, false},
        {"RecordFile", kName + "\\uninstall.dat", true},
    };
    for (const auto& c : cases) {
        const std::string target = scratch_ / (std::string("blocked-") + c.name);
        ASSERT_TRUE(test::MakeFolders(target + "\\" + (c.folder ? c.blocked + "\\" : "")));
        if (!c.folder) {
            ASSERT_TRUE(test::WriteFileBytes(target + "\\" + c.blocked, "not a folder"));
        }
        Clean();
        const std::string log = scratch_ / (std::string("blocked-") + c.name + ".log");
        EXPECT_EQ(RunSilent(installer_, "/S /LOG=" + log + " /D=" + target), 0) << c.name;
        EXPECT_EQ(test::ReadFileBytes(target + "\\docs\\readme.txt"), "read me") << c.name;
        EXPECT_FALSE(FileExists(target + "\\" + kName + "\\uninstall.exe")) << c.name << ": one without the other";
        EXPECT_EQ(WrittenPlace(kName), nullptr) << c.name << ": a key names an uninstaller that is not there";
        const auto line = [](ByteView status) { return Utf8Of(WideOf(std::string(status))) + "\r\n"; };
        const std::string text = test::ReadFileBytes(log);
        EXPECT_NE(text.find(line(status_lines::kCreatingUninstaller) + line(status_lines::kUninstallerFailed) +
                            line(status_lines::kNoRights) +
                            line(std::string(status_lines::kTryAsAdministrator) + "https://help.example/entry") +
                            line(status_lines::kInstalledSilently) + "exit code 0\r\n"),
                  std::string::npos)
            << c.name << "\n" << text;
    }
}

}  // namespace
}  // namespace sfx
