// Whole installations with the real stub and packer under wine: the run, its
// failures, and the finish.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include <filesystem>
#include <sstream>

#include "archive_test_support.h"
#include "browser_recorder_win32.h"
#include "plans/install_plan.h"
#include "stub/window/layout.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "tools/sfxpack/sfxpack.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"
// After <windows.h>.
#include <commctrl.h>

namespace sfx {
namespace {

using test::RunningInstaller;
using test::TempFolder;

constexpr DWORD kRunPatience = 30000;
constexpr std::int64_t kFileTime = 1700000000;  // SOURCE_DATE_EPOCH of the packed files

std::string Ansi(const std::wstring& wide) { return Cp936Of(wide); }

std::string Utf8(const std::wstring& wide) { return Utf8Of(wide); }

using test::FileExists;
using test::ReadFileBytes;
using test::RemoveTree;

// The browser records asynchronously: wait for its file.
std::string RecordedAddress(const std::string& record) {
    test::WaitForFile(record, 10000);
    Sleep(50);
    std::string address = ReadFileBytes(record);
    DeleteFileA(record.c_str());
    return address;
}

std::string Line(ByteView line) { return std::string(line) + "\r\n\r\n"; }

struct Outcome {
    long exitCode = -1;
    std::string log;      // the status log as last seen
    int maxProgress = 0;  // the highest progress bar position seen
};

struct PackSettings {
    std::string name = "Demo";
    std::string run = "app\\recorder --flag x";
    std::string kill;
    std::string shortcut = "app\\recorder.exe|Demo Link|Demo description";
    std::string helpUrl = "https://help.example/install";
};

class InstallRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));  // to read shortcuts back
        const std::string root = Ansi(scratch_.Path());
        payload_ = root + "payload";
        target_ = root + "target";
        ASSERT_TRUE(test::MakeRecorderPayload(payload_));
        test::WriteFileBytes(payload_ + "\\docs\\fixed.txt", "read only");
        SetFileAttributesA((payload_ + "\\docs\\fixed.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        CreateDirectoryA(target_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string& folder : {payload_, target_}) RemoveTree(folder);
        DeleteFileA(installer_.c_str());
        OleUninitialize();
    }


    // Packs the payload with the Windows packer, in this process.
    std::string Pack(const PackSettings& settings) {
        installer_ = Ansi(scratch_.Path()) + "setup.exe";
        _putenv_s("SOURCE_DATE_EPOCH", std::to_string(kFileTime).c_str());
        std::vector<std::string> args = {"build", "-o", installer_, "--stub",
                                         Utf8(test::TestProgramFolder() + L"sfxstub.exe"), "--files", payload_,
                                         "--name", settings.name, "--run", settings.run, "--shortcut",
                                         settings.shortcut, "--help-url", settings.helpUrl};
        if (!settings.kill.empty()) args.insert(args.end(), {"--kill", settings.kill});
        std::ostringstream out, err;
        EXPECT_EQ(RunSfxpack(args, out, err), 0) << err.str();
        return installer_;
    }

    // Accepts, puts `folderText` into the folder box, installs, and watches
    // the window until the process ends. `duringRun` acts right after the click.
    Outcome Install(const std::string& installer, const std::string& folderText,
                    void (*duringRun)(RunningInstaller&) = nullptr, bool cancelAtEnd = true) {
        RunningInstaller running(std::wstring(installer.begin(), installer.end()), installerArguments_);
        Outcome outcome;
        HWND accept = running.Control(WindowControl::AcceptButton);
        if (!accept) return outcome;
        SendMessageA(accept, BM_CLICK, 0, 0);
        const std::wstring folder = WideOf(folderText);
        SendMessageW(running.Control(WindowControl::FolderBox), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(folder.c_str()));
        PostMessageA(accept, BM_CLICK, 0, 0);
        if (duringRun) duringRun(running);
        HWND content = running.Control(WindowControl::ContentBox);
        HWND progress = running.Control(WindowControl::ProgressBar);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kRunPatience) {
            if (!IsWindow(content)) break;
            std::string log = test::WindowText(content);
            if (IsWindow(content)) outcome.log = std::move(log);
            const int position = int(SendMessageA(progress, PBM_GETPOS, 0, 0));
            if (position > outcome.maxProgress) outcome.maxProgress = position;
            // A failed run waits for cancel; its log ends with the cancel hint.
            if (cancelAtEnd && outcome.log.find(std::string(status_lines::kClickCancel)) != std::string::npos) {
                // The help page opens after the last line: let the run end first
                // (a wait of the run counts as idle, so idleness alone is not enough).
                Sleep(1500);
                running.Process().WaitForIdle(5000);
                failedButtonDisabled_ = !IsWindowEnabled(accept);
                PostMessageA(running.Control(WindowControl::RejectButton), BM_CLICK, 0, 0);
                break;
            }
            if (running.ExitCode(10) != -1) break;
        }
        outcome.exitCode = running.ExitCode(kRunPatience);
        return outcome;
    }

    TempFolder scratch_{L"sfxkit-install"};
    std::string payload_, target_, installer_;
    std::wstring installerArguments_;
    bool failedButtonDisabled_ = false;
};

std::string DesktopFolder() {
    wchar_t desktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    return Cp936Of(desktop);
}

struct ShortcutContents {
    std::string target, description, workingFolder;
};

// Code page 936 texts, whatever the system's code page.
ShortcutContents ReadShortcut(const std::string& linkFile) {
    const test::ShortcutContents contents = test::ReadShortcut(WideOf(linkFile));
    return {Cp936Of(contents.target), Cp936Of(contents.description), Cp936Of(contents.workingFolder)};
}

TEST_F(InstallRun, ASuccessfulInstallationExtractsLinksStartsAndEnds) {
    const std::string installer = Pack({});
    const std::string lnk = DesktopFolder() + "\\Demo Link.lnk";
    DeleteFileA(lnk.c_str());
    const Outcome outcome = Install(installer, target_);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.maxProgress, 100);
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) + Line(status_lines::kStaging) +
                               Line(status_lines::kExtracting) + Line(status_lines::kExtracted) +
                               Line(status_lines::kCreatingShortcut) + Line(status_lines::kInstalled));
    EXPECT_EQ(ReadFileBytes(target_ + "\\docs\\readme.txt"), "read me");
    // Every extracted file ends with normal attributes, read-only ones included.
    const DWORD attributes = GetFileAttributesA((target_ + "\\docs\\fixed.txt").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA((target_ + "\\docs\\readme.txt").c_str(), GetFileExInfoStandard, &data));
    const std::uint64_t written = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(written, (std::uint64_t(kFileTime) + 11644473600ull) * 10000000ull);
    EXPECT_FALSE(FileExists(target_ + "\\Demo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip")) << "staged archive left";
    const ShortcutContents shortcut = ReadShortcut(lnk);
    EXPECT_EQ(shortcut.target, target_ + "\\app\\recorder.exe");
    EXPECT_EQ(shortcut.description, "Demo description");
    EXPECT_EQ(shortcut.workingFolder, target_ + "\\app\\") << "the link starts the program where the finish does";
    DeleteFileA(lnk.c_str());
    // The program ran in its own folder (not the installer's, where planted
    // files may lie), with its arguments.
    ASSERT_TRUE(test::WaitForFile(target_ + "\\app\\launch-record.txt", 5000)) << "the program was not started";
    Sleep(50);
    const std::string record = ReadFileBytes(target_ + "\\app\\launch-record.txt");
    EXPECT_EQ(record, target_ + "\\app\n\"" + target_ + "\\app\\recorder.exe\" --flag x\n");
}

// Whether this process's token is elevated; false when it cannot be read.
bool IsElevated(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return read && elevation.TokenIsElevated;
}

// The elevated installer (its manifest asks for the highest rights) asks the
// desktop's shell to start the program when the shell is not elevated; the
// log says which way it went, and either way the program starts in its own
// folder with its arguments.
TEST_F(InstallRun, TheProgramStartsAsTheDesktopUserAndTheLogSaysHow) {
    const std::string installer = Pack({});
    const std::string log = Ansi(scratch_.Path()) + "install.log";
    installerArguments_ = L"/LOG=\"" + WideOf(log) + L"\"";
    const Outcome outcome = Install(installer, target_);
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string record = target_ + "\\app\\launch-record.txt";
    ASSERT_TRUE(test::WaitForFile(record, 5000)) << "the program was not started";
    Sleep(50);
    EXPECT_EQ(ReadFileBytes(record), target_ + "\\app\n\"" + target_ + "\\app\\recorder.exe\" --flag x\n");
    const std::string text = ReadFileBytes(log);
    const bool throughShell = text.find(Utf8(WideOf(std::string(status_lines::kStartedAsDesktopUser)))) != std::string::npos;
    const bool direct = text.find(Utf8(WideOf(std::string(status_lines::kStartedDirectly)))) != std::string::npos;
    EXPECT_NE(throughShell, direct) << text;
    // Which way it should go, as far as this process can tell: directly
    // without a shell (the table of the portable decision covers the rest).
    DWORD shellProcessId = 0;
    if (HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &shellProcessId);
    UniqueHandle shellProcess(shellProcessId ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId)
                                             : nullptr);
    const bool shellUnelevated = shellProcess && !IsElevated(shellProcess.get());
    RecordProperty("launch_path", throughShell ? "desktop shell" : "direct");
    RecordProperty("desktop_shell",
                   !shellProcessId ? "absent" : shellUnelevated ? "not elevated" : "elevated or unreadable");
    if (!shellProcessId) {
        EXPECT_TRUE(direct) << text;
    }
}

TEST_F(InstallRun, FolderTextWithOrWithoutTrailingSeparatorInstallsTheSame) {
    const std::string installer = Pack({});
    for (const std::string& folder : {target_, target_ + "\\"}) {
        const Outcome outcome = Install(installer, folder);
        EXPECT_EQ(outcome.exitCode, 0) << folder;
        EXPECT_EQ(ReadFileBytes(target_ + "\\docs\\readme.txt"), "read me") << folder;
        SetFileAttributesA((target_ + "\\docs\\fixed.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveTree(target_);
        CreateDirectoryA(target_.c_str(), nullptr);
    }
}

// 乗 (0x81 0x5C) ends in the byte of "\": the folder still gets its own
// separator, so everything lands inside it and the finish finds the program.
TEST_F(InstallRun, AFolderEndingInADoubleByteCharacterWithTheSeparatorByteInstallsInsideIt) {
    const std::string installer = Pack({});
    const std::string folder = target_ + "\\\x81\x5C";
    ASSERT_TRUE(CreateDirectoryW(WideOf(folder).c_str(), nullptr));
    const std::string lnk = DesktopFolder() + "\\Demo Link.lnk";
    DeleteFileA(lnk.c_str());
    const Outcome outcome = Install(installer, folder);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(folder + "\\docs\\readme.txt"), "read me");
    EXPECT_EQ(ReadShortcut(lnk).target, folder + "\\app\\recorder.exe");
    EXPECT_TRUE(test::WaitForFile(folder + "\\app\\launch-record.txt", 5000)) << "the program was not started";
    DeleteFileA(lnk.c_str());
}

std::string FailureReport(ByteView firstLine, const std::string& helpUrl) {
    return Line(firstLine) + Line(status_lines::kNoRights) +
           Line(std::string(status_lines::kTryAsAdministrator) + helpUrl) + Line(status_lines::kClickCancel);
}

// A folder where the staged archive would go makes the staging write fail.
TEST_F(InstallRun, AFailedStagingWriteIsReportedAndOpensTheHelpPage) {
    const std::string record = Ansi(scratch_.Path()) + "browser-record.txt";
    test::RecordingBrowser browser(record);
    const std::string installer = Pack({});
    const std::string staged = target_ + "\\Demo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip";
    ASSERT_TRUE(CreateDirectoryW(WideOf(staged).c_str(), nullptr));
    const Outcome outcome = Install(installer, target_);
    RemoveDirectoryW(WideOf(staged).c_str());
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) +
                               FailureReport(status_lines::kStagingFailed, "https://help.example/install"));
    EXPECT_TRUE(failedButtonDisabled_);
    EXPECT_EQ(outcome.exitCode, 1603) << "cancel ends the failed installer as failed";
    EXPECT_EQ(RecordedAddress(record), "https://help.example/install");
}

// A folder that does not exist yet is made, parents included; one that
// cannot be made is named, without hints about rights, and nothing opens.
TEST_F(InstallRun, AMissingFolderIsMadeAndOneThatCannotBeIsNamed) {
    const std::string record = Ansi(scratch_.Path()) + "browser-record-3.txt";
    test::RecordingBrowser browser(record);
    const std::string installer = Pack({});
    const std::string missing = target_ + "\\new parent\\new folder";
    Outcome outcome = Install(installer, missing);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(missing + "\\docs\\readme.txt"), "read me");
    ASSERT_TRUE(test::WriteFileBytes(target_ + "\\a file", "x"));
    const std::string blocked = target_ + "\\a file\\folder";
    outcome = Install(installer, blocked);
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) +
                               Line(std::string(status_lines::kFolderNotMade) + blocked + "\\") +
                               Line(status_lines::kClickCancel));
    EXPECT_EQ(outcome.exitCode, 1603);
    Sleep(500);
    EXPECT_FALSE(FileExists(record)) << "the help page opened for a folder that cannot be made";
}

// A disk that fills up during the staging write: a 1 MiB file system that the
// test setup mounts beside the test programs (tests/windows/small-disk).
TEST_F(InstallRun, AStagingWriteThatFillsTheDiskFailsAndDeletesWhatItWrote) {
    const std::string disk = test::AnsiTestProgramFolder() + "small-disk";
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExA(disk.c_str(), nullptr, &total, nullptr) || total.QuadPart > (4u << 20))
        GTEST_SKIP() << "no small file system at " << disk << " (mounting it needs root)";
    ASSERT_TRUE(test::WriteFileBytes(disk + "\\probe", "x")) << "the disk takes no file at all";
    DeleteFileA((disk + "\\probe").c_str());
    // Incompressible data: the archive is larger than the disk.
    std::string noise(3u << 19, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    ASSERT_TRUE(test::WriteFileBytes(payload_ + "\\docs\\noise.bin", noise));
    PackSettings settings;
    settings.helpUrl = "";
    const Outcome outcome = Install(Pack(settings), disk);
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) + FailureReport(status_lines::kStagingFailed, ""));
    EXPECT_EQ(outcome.exitCode, 1603);
    EXPECT_FALSE(FileExists(disk + "\\Demo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip"))
        << "the partly written archive stayed";
}

TEST_F(InstallRun, AnExtractionFailureIsReportedAndTheStagedArchiveDeleted) {
    const std::string record = Ansi(scratch_.Path()) + "browser-record-2.txt";
    test::RecordingBrowser browser(record);
    PackSettings settings;
    settings.helpUrl = "";
    const std::string installer = Pack(settings);
    // A file of the archive held open without sharing cannot be replaced.
    CreateDirectoryA((target_ + "\\docs").c_str(), nullptr);
    UniqueFile locked(CreateFileA((target_ + "\\docs\\readme.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(locked);
    const Outcome outcome = Install(installer, target_);
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) + Line(status_lines::kStaging) +
                               Line(status_lines::kExtracting) +
                               FailureReport(std::string(status_lines::kExtractionFailed) + "0", ""));
    EXPECT_EQ(outcome.exitCode, 1603);
    EXPECT_FALSE(FileExists(target_ + "\\Demo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip"));
    Sleep(500);
    EXPECT_FALSE(FileExists(record)) << "an empty help address opens nothing";
}

// sfxpack refuses to pack such an archive, so the package is made here: an
// entry the installer cannot decode fails the run rather than ending it in
// success with a file missing.
TEST_F(InstallRun, AnEntryTheInstallerCannotReadFailsTheRun) {
    test::FixtureEntry readme = test::FileEntry("docs/readme.txt", "read me");
    test::FixtureEntry packed = test::FileEntry("docs/program.bz2", "bzip2 data, not decoded here");
    readme.method = 0;
    packed.method = 12;
    const std::string archive = Ansi(scratch_.Path()) + "bzip2.zip";
    test::WriteZipFixture(std::filesystem::path(archive), {test::FolderEntry("docs/"), readme, packed});
    PackageValues values;
    values[PackageField::ArchiveBytes] = ReadFileBytes(archive);
    values[PackageField::SoftwareName] = "Demo";
    installer_ = Ansi(scratch_.Path()) + "setup.exe";
    ASSERT_TRUE(test::WriteFileBytes(installer_, test::InstallerWithValues(values)));
    const Outcome outcome = Install(installer_, target_);
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) + Line(status_lines::kStaging) +
                               Line(status_lines::kExtracting) +
                               FailureReport(std::string(status_lines::kExtractionFailed) + "0", ""));
    EXPECT_EQ(outcome.exitCode, 1603);
    EXPECT_EQ(ReadFileBytes(target_ + "\\docs\\readme.txt"), "read me");
    EXPECT_FALSE(FileExists(target_ + "\\docs\\program.bz2"));
}

TEST_F(InstallRun, AnEmptySoftwareNameStagesTheArchiveUnderItsPlainName) {
    PackSettings settings;
    settings.name = "";
    const std::string installer = Pack(settings);
    // A folder of that name makes the staging write fail: proof of the name.
    const std::string staged = target_ + "\\\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip";
    ASSERT_TRUE(CreateDirectoryW(WideOf(staged).c_str(), nullptr));
    const Outcome outcome = Install(installer, target_);
    EXPECT_EQ(outcome.log.rfind(Line(status_lines::kPreparing) + Line(status_lines::kStagingFailed), 0), 0u)
        << outcome.log;
    RemoveDirectoryW(WideOf(staged).c_str());
}

TEST_F(InstallRun, ListedProcessesEndButTheInstallerSurvivesBeingListed) {
    // A second stub, waiting with its window, stands for a running program.
    const std::string victim = Ansi(scratch_.Path()) + "victim.exe";
    ASSERT_TRUE(CopyFileA(installer_.empty() ? Pack({}).c_str() : installer_.c_str(), victim.c_str(), FALSE));
    PackSettings settings;
    settings.kill = "victim.exe,setup.exe";
    const std::string installer = Pack(settings);
    RunningInstaller running(std::wstring(victim.begin(), victim.end()));
    ASSERT_NE(running.Window(), nullptr);
    const Outcome outcome = Install(installer, target_);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(running.ExitCode(5000), -1) << "the listed program still runs";
    EXPECT_NE(outcome.log.find(std::string(status_lines::kInstalled)), std::string::npos);
    DeleteFileA(victim.c_str());
}

// A quit request another program posts first must not hide the cancel that
// follows it in the queue.
TEST_F(InstallRun, CancelOrCloseDuringThePauseEndsBeforeTheArchiveIsWritten) {
    const std::string installer = Pack({});
    const struct {
        const char* what;
        void (*stop)(RunningInstaller&);
    } cases[] = {
        {"cancel", [](RunningInstaller& r) { PostMessageA(r.Control(WindowControl::RejectButton), BM_CLICK, 0, 0); }},
        {"close request", [](RunningInstaller& r) { PostMessageA(r.Window(), WM_CLOSE, 0, 0); }},
        {"a stray quit request, then cancel",
         [](RunningInstaller& r) {
             PostThreadMessageA(GetWindowThreadProcessId(r.Window(), nullptr), WM_QUIT, 0, 0);
             PostMessageA(r.Control(WindowControl::RejectButton), BM_CLICK, 0, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Install(installer, target_, c.stop);
        EXPECT_EQ(outcome.exitCode, 1602);
        EXPECT_FALSE(FileExists(target_ + "\\Demo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip"));
        EXPECT_FALSE(FileExists(target_ + "\\docs"));
    }
}

bool pickerSeen = false;

// From the install click on, browse opens no folder picker: the run took its
// folder already, and the picker's own loop would hold the run.
TEST_F(InstallRun, BrowseDuringTheRunOpensNoPicker) {
    const std::string installer = Pack({});
    pickerSeen = false;
    const Outcome outcome = Install(installer, target_, [](RunningInstaller& running) {
        PostMessageA(running.Control(WindowControl::BrowseButton), BM_CLICK, 0, 0);
        // The click is handled in the run's 3000 ms pause.
        HWND picker = test::WaitForTopLevelWindow(
            running.Process().Id(),
            [](HWND w) { return test::WindowClassName(w) == "#32770" && IsWindowVisible(w); }, 2500);
        pickerSeen = picker != nullptr;
        if (picker) PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(pickerSeen);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.log.find(std::string(status_lines::kInstalled)), std::string::npos) << outcome.log;
}

// A folder where the link file would go: the save fails, the log says so, and
// the finish goes on as after a saved link.
TEST_F(InstallRun, AShortcutThatCannotBeSavedIsReportedAndTheInstallationStands) {
    const std::string installer = Pack({});
    const std::wstring lnk = WideOf(DesktopFolder() + "\\Demo Link.lnk");
    DeleteFileW(lnk.c_str());
    ASSERT_TRUE(CreateDirectoryW(lnk.c_str(), nullptr));
    const Outcome outcome = Install(installer, target_);
    RemoveDirectoryW(lnk.c_str());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.log, Line(status_lines::kPreparing) + Line(status_lines::kStaging) +
                               Line(status_lines::kExtracting) + Line(status_lines::kExtracted) +
                               Line(status_lines::kCreatingShortcut) + Line(status_lines::kShortcutFailed) +
                               Line(status_lines::kInstalled));
    EXPECT_TRUE(test::WaitForFile(target_ + "\\app\\launch-record.txt", 5000)) << "the program was not started";
}

}  // namespace
}  // namespace sfx
