/*
 * Holds the one set of process-wide objects and leads a run through its start and its end.
 * BeginProcess comes first, since the executable's name and folder are empty before it;
 * EnterOwnFolder follows once paths relative to the starting folder are no longer needed. The
 * endings meet in EndProcessAfterShutdown, which EndInstaller calls after destroying the window.
 */
#include "stub/process/process_win32.h"

#include <ole2.h>

#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/self_image_win32.h"
#include "stub/process/build_settings.h"
#include "stub/process/process_parts.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

struct InstallerProcess {
    InstallerState state;
    ModulePathParts modulePath;
    ShutdownRoutine shutdown;
    // Must stay below state: members are built in declaration order, and the window is given the
    // state here.
    InstallerWindow window{state, kCoverLinkAddress};
    bool oleInitialised = false;
    InstallerSwitches switches;
    InstallLog log;
    void (*beforeExit)(std::int32_t exitCode) = nullptr;
};

InstallerProcess& Process() {
    static InstallerProcess process;
    return process;
}

// ShutdownRoutine takes a plain function without arguments, so this one fetches the state itself.
void ReleaseTheInstallerState() { ReleaseInstallerState(Process().state); }

}  // namespace

InstallerState& ProcessState() { return Process().state; }
InstallerWindow& ProcessWindow() { return Process().window; }
InstallerSwitches& ProcessSwitches() { return Process().switches; }
InstallLog& ProcessLog() { return Process().log; }

// Whatever its characters: those code page 936 lacks travel as escapes, so
// the fatal message and the log name the installer right.
AnsiText OwnModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A result as long as the buffer means the path was cut off, so the buffer doubles from
        // 260 until the path fits or the size passes 0x8000, at 33280. A failed call returns 0 and
        // gives an empty path.
        if (length < path.size() || path.size() >= 0x8000) {
            path.resize(length < path.size() ? length : path.size());
            return Cp936Of(path);
        }
        path.resize(path.size() * 2);
    }
}

[[noreturn]] void EndProcessAfterShutdown(std::int32_t exitCode) {
    InstallerProcess& process = Process();
    // The state is released while COM/OLE is still up. The log is closed before beforeExit runs,
    // so nothing that callback logs would be written.
    process.shutdown.RunOnce();
    if (process.oleInitialised) OleUninitialize();
    process.log.End(exitCode);
    if (process.beforeExit) process.beforeExit(exitCode);
    ExitProcess(static_cast<UINT>(exitCode));
}

[[noreturn]] void EndWithoutWindow() {
    Process().log.Line("\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xB3\xCC\xD0\xF2\xB4\xB0\xBF\xDA\xA3\xA1");  // 无法创建程序窗口！
    EndProcessAfterShutdown(kExitInstallFailed);
}

void SetBeforeExit(void (*beforeExit)(std::int32_t exitCode)) { Process().beforeExit = beforeExit; }

// A silent run shows no message box: the message goes to the log alone.
void ReportFatalError(ByteView message, ByteView caption) {
    InstallerProcess& process = Process();
    process.log.Line(message);
    if (!process.switches.silent) ShowMessageBox(message, MB_ICONERROR, caption);
}

const AnsiText& GetExecutableName() { return Process().modulePath.executableName; }

int ShowMessageBox(ByteView text, UINT flags, ByteView title) {
    static constexpr char kDefaultTitle[] = "\xD0\xC5\xCF\xA2\xA3\xBA";  // 信息：
    const std::wstring wideText = WideOf(text);
    const std::wstring wideTitle = WideOf(title.empty() ? ByteView(kDefaultTitle) : title);
    // The box has no owner window, so task modality is what blocks this thread's other top-level
    // windows meanwhile.
    if (!(flags & MB_SYSTEMMODAL)) flags |= MB_TASKMODAL;
    const int pressed = MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), flags);
    // IDYES (6) gives 5 and IDNO (7) gives 6. A failed call, or a button past IDNO, gives 0 just
    // as OK does.
    return pressed >= IDOK && pressed <= IDNO ? pressed - IDOK : 0;
}

[[noreturn]] void EndInstaller(std::int32_t exitCode) {
    Process().window.Destroy();
    EndProcessAfterShutdown(exitCode);
}

// Returns only when the package is loaded; both failures end the process with the same exit code.
void LoadPackage() {
    ByteSource* image = OwnExecutableImage();
    MemoryByteSource nothing({});
    ByteSource& source = image ? *image : nothing;
    switch (LoadPackageFromScan(source, OwnPackageScan(), BuiltInPackageSalt(), Process().state)) {
    case PackageLoadResult::Loaded:
        return;
    case PackageLoadResult::Incomplete:
        ReportFatalError(IncompletePackageMessage(GetExecutableName()));
        break;
    case PackageLoadResult::Damaged:
        ReportFatalError(DamagedPackageMessage(GetExecutableName()));
        break;
    }
    EndInstaller(kExitPackageDamaged);
}

void BeginProcess() {
    InstallerProcess& process = Process();
    process.oleInitialised = SUCCEEDED(OleInitialize(nullptr));
    process.modulePath = SplitModulePath(OwnModulePath());
}

void EnterOwnFolder() {
    InstallerProcess& process = Process();
    if (!process.modulePath.folder.empty()) SetCurrentDirectoryW(WideOf(process.modulePath.folder).c_str());
    // An end before this point, such as the one after a hand-over to the temporary copy, finds no
    // routine and releases nothing.
    process.shutdown.Register(ReleaseTheInstallerState);
}

}  // namespace sfx
