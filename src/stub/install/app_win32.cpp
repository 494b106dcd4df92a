#include "stub/install/app_win32.h"

#include "stub/install/services_win32.h"
#include "stub/process/process_win32.h"

namespace sfx {

[[noreturn]] void RunInstaller(HINSTANCE instance, const InstallerSwitches& switches, InstallLog& log) {
    // The run never returns: its services live until the process ends.
    StubServices services{ProcessState(), ProcessWindow()};
    InstallerWindow& window = ProcessWindow();
    const bool silent = switches.silent;
    window.SetServices(services);
    services.SetFront(silent, &log);
    if (!window.Create(instance, !silent)) EndWithoutWindow();
    // Interactive, /D= is the folder proposed; silent, the folder used.
    if (switches.targetFolder) window.SetFolderText(*switches.targetFolder);
    if (silent) {
        // The hidden window's install run, as the install button would start
        // it; a success ends the process in the finish.
        window.RunInstall(window.FolderText());
        EndInstaller(kExitInstallFailed);
    }
    RunMessageLoop();
    // The window was destroyed by a close request: the end a cancel gives.
    EndProcessAfterShutdown(services.UserEndCode());
}

}  // namespace sfx
