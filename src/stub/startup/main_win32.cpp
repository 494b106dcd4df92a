// The stub's start: one executable that installs its package, or, when the
// package is an uninstall record, removes what it lists.
#include <windows.h>

#include "stub/install/app_win32.h"
#include "stub/process/process_win32.h"
#include "stub/uninstall/app_win32.h"
#include "stub/uninstall/start.h"
#include "utils/wide_text.h"

namespace {

// A DLL planted beside a downloaded installer must never be loaded: from here
// on, DLLs come from System32 only.
void RestrictDllSearchToSystem32() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    else
        SetDllDirectoryW(L"");  // older systems: at least drop the current folder
}

[[noreturn]] void RunStub(HINSTANCE instance) {
    using namespace sfx;
    BeginProcess();
    AnsiText commandLine = Cp936Of(GetCommandLineW());
    const bool uninstaller = PrepareUninstaller(commandLine);
    InstallerSwitches& switches = ProcessSwitches() = ParseInstallerSwitches(commandLine);
    if (uninstaller) {
        RefuseInstallerOnlySwitches(switches);
        // Before the log is opened: the copy writes it.
        HandOverToTemporaryCopy(switches, commandLine, OwnModulePath());
    }
    const bool silent = switches.silent;
    InstallLog& log = ProcessLog();
    // A relative /LOG= file lies in the folder the installer was started
    // from, so it is opened before the current folder becomes the installer's.
    if (switches.logFile) log.Open(*switches.logFile, uninstaller ? OwnUninstallerName() : GetExecutableName());
    EnterOwnFolder();

    if (silent && switches.invalid) {
        log.Line("\xC3\xFC\xC1\xEE\xD0\xD0\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3\xA3\xA1");  // 命令行参数错误！
        EndProcessAfterShutdown(kExitInvalidSwitch);
    }
    if (switches.help) {
        if (!silent) ShowMessageBox(uninstaller ? kUninstallerSwitchesHelp : kSwitchesHelp, MB_ICONINFORMATION, "");
        EndProcessAfterShutdown(0);
    }
    if (uninstaller) RunUninstaller(instance, silent, log);
    RunInstaller(instance, switches, log);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystem32();
    RunStub(instance);
}
