// Unattended installs as deployment tools run them: switches, exit codes,
// the log, and never a window.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include <sstream>

#include "browser_recorder_win32.h"
#include "plans/install_plan.h"
#include "stub/window/window_win32.h"
#include "stub/window/layout.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "tools/sfxpack/sfxpack.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

using test::ChildProcess;
using test::FileExists;
using test::ScratchFolder;

// Packs a small installer for each test, runs installers as separate processes and compares exit
// codes, logs and files left on disk with what the switches promise. SetUp builds the installer in
// a scratch folder; Run starts one, looks for visible windows until it ends and returns both
// findings together. The log is UTF-8 while the status lines are code page 936 bytes, so expected
// text goes through Line before it is compared. The desktop shortcut lies outside the scratch
// folder, so the fixture deletes it before and after each test.
constexpr DWORD kRunPatience = 60000;
// Must stay the shortcut name given to --shortcut in SetUp plus ".lnk", or the clean-up and the
// shortcut check look for the wrong file.
const std::string kLinkName = "Silent Link.lnk";

std::string Utf8(const std::string& cp936) { return Utf8Of(WideOf(cp936)); }

std::string DesktopFolder() {
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    return desktop;
}

struct SilentOutcome {
    // Stays -1 when the run does not end in time, which equals no code the tests expect, so a hang
    // fails the comparison.
    long exitCode = -1;
    bool windowShown = false;  // any visible top-level window of the installer, message boxes included
};

// Called by EnumWindows for each top-level window; context points to the pair in Run, the process
// id to look for and the flag to set. The flag is only ever set here, so one sighting in any pass
// lasts to the end of the run.
BOOL CALLBACK NoteVisibleWindow(HWND window, LPARAM context) {
    auto* watch = reinterpret_cast<std::pair<DWORD, bool>*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == watch->first && IsWindowVisible(window)) watch->second = true;
    // FALSE would end the enumeration at this window, and the installer's own might come later.
    return TRUE;
}

class SilentInstall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MakeRecorderPayload(scratch_ / "payload"));
        installer_ = scratch_ / "setup.exe";
        // Everything sfxpack prints is collected here, so that a failed build shows its error text
        // in the test result.
        std::ostringstream out, err;
        ASSERT_EQ(RunSfxpack({"build", "-o", installer_, "--stub", test::AnsiTestProgramFolder() + "sfxstub.exe",
                              "--files", scratch_ / "payload", "--name", "Silent", "--run", "app\\recorder",
                              "--shortcut", "app\\recorder.exe|Silent Link|Silent description", "--help-url",
                              "https://help.example/silent"},
                             out, err),
                  0)
            << err.str();
        // A link left by a run that was broken off would let the shortcut check pass although this
        // installer made none.
        DeleteFileA((DesktopFolder() + "\\" + kLinkName).c_str());
    }
    void TearDown() override { DeleteFileA((DesktopFolder() + "\\" + kLinkName).c_str()); }

    // Runs the installer with `switches` and watches it to its end.
    SilentOutcome Run(const std::string& installer, const std::string& switches,
                      const std::string& workingFolder = "") {
        ChildProcess child =
            ChildProcess::Start(test::Widened(installer), test::Widened(switches), test::Widened(workingFolder));
        SilentOutcome outcome;
        std::pair<DWORD, bool> watch{child.Id(), false};
        DWORD exitCode = 0;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32. Each pass looks at the windows first and then waits briefly for the end, so
        // even a run that ends at once is looked at one time.
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kRunPatience;) {
            EnumWindows(NoteVisibleWindow, reinterpret_cast<LPARAM>(&watch));
            if (child.WaitForExit(10, exitCode)) {
                outcome.exitCode = long(exitCode);
                break;
            }
        }
        outcome.windowShown = watch.second;
        return outcome;
    }

    // Googletest makes a new fixture object for each test, so no test sees another's files; the
    // folder goes when that object is destroyed, after TearDown.
    ScratchFolder scratch_{"silent"};
    std::string installer_;
};

// Gives a status line as the log holds it, in UTF-8 and ended by CR LF.
std::string Line(ByteView status) { return Utf8(std::string(status)) + "\r\n"; }

TEST_F(SilentInstall, InstallsIntoTheGivenFolderWithoutAWindowAndLogsEachLine) {
    const std::string target = scratch_ / "Some Folder\\With Blanks";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    const std::string log = scratch_ / "setup.log";
    // The folder has blanks but no quotes: /D= stands last, and the checks below expect the files
    // under the whole rest of the line.
    const SilentOutcome outcome = Run(installer_, "/S /LOG=" + log + " /D=" + target);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.windowShown);
    EXPECT_EQ(test::ReadFileBytes(target + "\\docs\\readme.txt"), "read me");
    EXPECT_TRUE(FileExists(DesktopFolder() + "\\" + kLinkName));
    // A started program would write its record on its own time, perhaps after the installer has
    // ended, so its absence means something only after a wait.
    Sleep(1000);
    EXPECT_FALSE(FileExists(target + "\\app\\launch-record.txt")) << "a silent install started the program";
    const std::string text = test::ReadFileBytes(log);
    // The first line carries the time of the run, so it is checked by its form alone: 19
    // characters of date and time and 10 of " setup.exe" make 29.
    const std::size_t firstEnd = text.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << text;
    const std::string first = text.substr(0, firstEnd);
    EXPECT_EQ(first.size(), 29u) << first;  // "YYYY-MM-DD hh:mm:ss setup.exe"
    EXPECT_EQ(first.substr(19), " setup.exe");
    // Compares everything after the first line, so an extra, missing or reordered line fails, as
    // does anything after the exit code.
    EXPECT_EQ(text.substr(firstEnd + 2),
              Line(status_lines::kPreparing) + Line(status_lines::kStaging) + Line(status_lines::kExtracting) +
                  Line(status_lines::kExtracted) + Line(status_lines::kCreatingShortcut) +
                  Line(status_lines::kInstalledSilently) + "exit code 0\r\n")
        << "the log says that a program is opened";
}

// An installer that build --sign signed (the native packer with osslsigncode,
// in the fixture step make_packer_signed_installer) installs as any other. The
// uninstaller it writes is kept as written-uninstall.exe, whose signature
// verify_written_uninstaller checks natively, and removes the installation.
TEST_F(SilentInstall, AnInstallerThePackerSignedInstallsAndItsSignedUninstallerRemovesIt) {
    const std::string fixtures = test::AnsiTestProgramFolder() + "fixtures\\";
    const std::string signedInstaller = fixtures + "packer-signed-setup.exe";
    ASSERT_TRUE(FileExists(signedInstaller)) << "the signing fixture must run first";
    const std::string target = scratch_ / "signed target";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    const SilentOutcome outcome = Run(signedInstaller, "/S /D=" + target);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.windowShown);
    EXPECT_EQ(test::ReadFileBytes(target + "\\Signed\\readme.txt"), "signed by the packer\n");
    const std::string uninstaller = target + "\\Signed\\uninstall.exe";
    ASSERT_TRUE(FileExists(uninstaller));
    EXPECT_TRUE(FileExists(target + "\\Signed\\uninstall.dat"));
    // Has to come before the uninstaller runs, since that removes its own file. FALSE lets the
    // copy replace one kept from an earlier run.
    ASSERT_TRUE(CopyFileA(uninstaller.c_str(), (fixtures + "written-uninstall.exe").c_str(), FALSE));

    ChildProcess child = ChildProcess::Start(test::Widened(uninstaller), L"/S");
    DWORD exitCode = 1;
    ASSERT_TRUE(child.WaitForExit(kRunPatience, exitCode));
    EXPECT_EQ(exitCode, 0u);
    // The uninstaller's folder may outlast its process for a moment, so this polls for up to 10
    // seconds instead of checking once.
    for (const DWORD start = GetTickCount(); FileExists(target + "\\Signed") && GetTickCount() - start < 10000;)
        Sleep(50);
    EXPECT_FALSE(FileExists(target + "\\Signed")) << "the uninstaller left its folder";
    EXPECT_FALSE(FileExists(DesktopFolder() + "\\Signed.lnk"));
    // The fixture clears away only its own link, so this one is deleted here in case the
    // uninstaller left it.
    DeleteFileA((DesktopFolder() + "\\Signed.lnk").c_str());
}

// A relative log file is relative to the folder the installer was started
// from, as for any program, not to the installer's own folder.
TEST_F(SilentInstall, ARelativeLogLiesInTheFolderTheInstallerWasStartedFrom) {
    const std::string target = scratch_ / "target";
    const std::string startedFrom = scratch_ / "started from";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));  // the run creates no target folder
    ASSERT_TRUE(test::MakeFolders(startedFrom + "\\"));
    EXPECT_EQ(Run(installer_, "/S /LOG=install.log /D=" + target, startedFrom).exitCode, 0);
    EXPECT_NE(test::ReadFileBytes(startedFrom + "\\install.log").find("exit code 0"), std::string::npos)
        << test::ReadFileBytes(startedFrom + "\\install.log");
    // The installer itself lies directly in the scratch folder, so a log written beside it would
    // be found here.
    EXPECT_FALSE(FileExists(scratch_ / "install.log")) << "the log went beside the installer";
}

// Each outcome a deployment tool tells apart by the exit code alone.
TEST_F(SilentInstall, EndsWithTheCodeOfWhatHappened) {
    const std::string target = scratch_ / "target";
    ASSERT_TRUE(test::MakeFolders(target + "\\"));
    const std::string damaged = scratch_ / "damaged.exe";
    std::string bytes = test::ReadFileBytes(installer_);
    // XOR with a value other than zero is sure to change the byte, whatever it held, and leaves
    // the file's size as it was.
    bytes[bytes.size() - 200] ^= 0x55;
    ASSERT_TRUE(test::WriteFileBytes(damaged, bytes));
    const std::string browserRecord = scratch_ / "browser.txt";
    test::RecordingBrowser browser(browserRecord);
    // A plain file under this name makes it impossible to create "a file\folder" below it.
    ASSERT_TRUE(test::WriteFileBytes(scratch_ / "a file", "x"));
    struct Case {
        const char* name;
        std::string installer, switches;
        long exitCode;
    };
    // The first two cases install into the target. A log that cannot be created does not fail the
    // run, hence 0 for the missing log folder.
    const Case cases[] = {
        {"LowerCaseAndQuotedFolder", installer_, "/s /D=\"" + target + "\"", 0},
        {"LogFolderMissing", installer_, "/S /LOG=\"" + (scratch_ / "no such folder\\setup.log") + "\" /D=" + target, 0},
        {"DamagedPackage", damaged, "/S /D=" + target, 1620},
        {"FolderThatCannotBeMade", installer_, "/S /D=" + (scratch_ / "a file\\folder"), 1603},
        {"UnknownSwitch", installer_, "/S /quiet /D=" + target, 87},
        {"RelativeFolder", installer_, "/S /D=relative\\folder", 87},
    };
    for (const Case& c : cases) {
        const SilentOutcome outcome = Run(c.installer, c.switches);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        EXPECT_FALSE(outcome.windowShown) << c.name;
    }
    // The later, failing runs share this target or name another folder, so this also shows that
    // they left the installed file whole.
    EXPECT_EQ(test::ReadFileBytes(target + "\\docs\\readme.txt"), "read me");
    Sleep(1000);
    EXPECT_FALSE(FileExists(browserRecord)) << "a silent failure opened the help page";
}

// Whatever stops a run is in the log: a folder that cannot be made is named
// (no hints about rights, no cancel to click), a bad switch is said to be one.
TEST_F(SilentInstall, WhatStopsTheRunGoesToTheLogWithItsCode) {
    ASSERT_TRUE(test::WriteFileBytes(scratch_ / "a file", "x"));
    const std::string blocked = scratch_ / "a file\\folder";
    const std::string staged = scratch_ / "staged\\Silent\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip";
    // Making every missing level also creates "staged", the target of the StagingFailed case, so
    // that run gets past the folder check and fails only at the archive.
    ASSERT_TRUE(test::MakeFolders(staged + "\\"));  // a folder where the staged archive would go
    const std::string stagingFailure =
        Line(status_lines::kStagingFailed) + Line(status_lines::kNoRights) +
        Line(std::string(status_lines::kTryAsAdministrator) + "https://help.example/silent");
    struct Case {
        const char* name;
        std::string switches, tail;
        long exitCode;
    };
    // Only the staging failure expects the lines about rights and the help address; the folder
    // that cannot be made is named with a trailing separator instead.
    const Case cases[] = {
        {"FolderThatCannotBeMade", "/D=" + blocked,
         Line(status_lines::kPreparing) + Line(std::string(status_lines::kFolderNotMade) + blocked + "\\"), 1603},
        {"StagingFailed", "/D=" + (scratch_ / "staged"), Line(status_lines::kPreparing) + stagingFailure, 1603},
        {"UnknownSwitch", "/quiet", Utf8("\xC3\xFC\xC1\xEE\xD0\xD0\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3\xA3\xA1") + "\r\n", 87},  // 命令行参数错误！
    };
    for (const Case& c : cases) {
        const std::string log = scratch_ / (std::string(c.name) + ".log");
        // /LOG= goes before the case's own switches so that /D= stays last. In the UnknownSwitch
        // case the log is still expected, although the command line is refused.
        EXPECT_EQ(Run(installer_, "/S /LOG=" + log + " " + c.switches).exitCode, c.exitCode) << c.name;
        const std::string text = test::ReadFileBytes(log);
        const std::string tail = c.tail + "exit code " + std::to_string(c.exitCode) + "\r\n";
        // Without this, a log shorter than the tail would make the subtraction below wrap, and
        // substr would throw.
        ASSERT_GE(text.size(), tail.size()) << c.name << text;
        // Only the end is compared, which passes over the dated first line.
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.name;
    }
}

// Without /S the switches change nothing that a person sees, but /? and /D=.
TEST_F(SilentInstall, InteractiveRunsIgnoreUnknownSwitchesAndExplainTheKnownOnes) {
    {
        ChildProcess child = ChildProcess::Start(test::Widened(installer_), L"/quiet /D=C:\\Proposed Here");
        HWND window = test::WaitForTopLevelWindow(
            child.Id(), [](HWND w) { return test::WindowClassName(w) == kInstallerWindowClass && IsWindowVisible(w); },
            15000);
        ASSERT_NE(window, nullptr);
        // GetDlgItem finds direct children only, and the box is a child of the panel, so it takes
        // two steps.
        HWND folderBox = GetDlgItem(GetDlgItem(window, int(WindowControl::FolderPanel)), int(WindowControl::FolderBox));
        EXPECT_EQ(test::WindowText(folderBox), "C:\\Proposed Here");
        PostMessageA(window, WM_CLOSE, 0, 0);
        // Starts as a code that is not expected, so a wait that times out cannot pass for the
        // right ending; the same holds for the /? run below.
        DWORD exitCode = 1;
        EXPECT_TRUE(child.WaitForExit(10000, exitCode));
        EXPECT_EQ(exitCode, 1602u) << "closed before installing";
    }
    ChildProcess child = ChildProcess::Start(test::Widened(installer_), L"/?");
    const test::MessageBoxContents box = test::WaitForMessageBox(child.Id(), 15000);
    ASSERT_NE(box.box, nullptr);
    for (const char* named : {"/S", "/D=", "/LOG=", "1603", "1620", "87"})
        EXPECT_NE(box.text.find(named), std::string::npos) << named;
    // The message box holds the process open until it is answered, so the wait for the exit code
    // comes after this.
    test::PressOk(box.box);
    DWORD exitCode = 1;
    EXPECT_TRUE(child.WaitForExit(10000, exitCode));
    EXPECT_EQ(exitCode, 0u);
}

// A close sent to the hidden window (a deployment tool giving up) cancels the
// run while files are still to come; once every file is in place, during the
// finish's waits, the installation stands and the run ends as installed.
TEST_F(SilentInstall, ACloseCancelsBeforeTheFilesAreInPlaceAndNotAfter) {
    struct Case {
        const char* name;
        ByteView closeAfterLine;
        long exitCode;
    };
    const Case cases[] = {
        {"DuringThePause", status_lines::kPreparing, 1602},
        {"DuringTheFinish", status_lines::kExtracted, 0},
    };
    for (const Case& c : cases) {
        const std::string target = scratch_ / c.name;
        ASSERT_TRUE(test::MakeFolders(target + "\\"));
        // Each case has a target of its own, so the file check below cannot be met by what the
        // other case installed.
        const long exitCode = test::CloseSilentRunAfterLine(installer_, target, c.closeAfterLine, kRunPatience);
        EXPECT_EQ(exitCode, c.exitCode) << c.name;
        // Checks both directions: the file is there after code 0 and absent after 1602, so a
        // cancelled run may not leave it behind.
        EXPECT_EQ(FileExists(target + "\\docs\\readme.txt"), c.exitCode == 0) << c.name;
    }
}

}  // namespace
}  // namespace sfx
