// The installer process: start sequence, state, fatal messages and the end.
#pragma once

#include <windows.h>

#include <cstdint>

#include "installer/installer_window_win32.h"
#include "installer/load_package.h"
#include "utils/bytes.h"

namespace sfx {

// Runs the start sequence and the message loop; returns only through the end
// of the process.
int RunInstaller(HINSTANCE instance);

// The orderly end: destroys the window, releases the state once, ends the process.
[[noreturn]] void EndInstaller(std::int32_t exitCode);

// Reads and verifies the package; on a fatal error shows the message and ends.
void LoadPackage();

// MessageBoxA without owner; the result counts from 0 for OK (IDOK - 1).
int ShowMessageBox(ByteView text, UINT flags, ByteView title);

const AnsiText& GetExecutableName();
// The process's one state and window, for an uninstaller's services.
InstallerState& ProcessState();
InstallerWindow& ProcessWindow();

// The executable's full path.
AnsiText OwnModulePath();

// The end after the window is gone: the shutdown routine, COM/OLE, the
// log's last line, then what was set to run last, then the exit.
[[noreturn]] void EndProcessAfterShutdown(std::int32_t exitCode);
void SetBeforeExit(void (*beforeExit)(std::int32_t exitCode));
// A fatal message: to the log, and in a message box unless silent.
void ReportFatalError(ByteView message, ByteView caption = kDamagedInstallerCaption);

}  // namespace sfx
