// The stub process, whichever run it makes: its one state and window, the
// switches, the log, the fatal messages and the end.
#pragma once

#include <windows.h>

#include <cstdint>

#include "stub/process/load_package.h"
#include "stub/process/log_win32.h"
#include "stub/process/switches.h"
#include "stub/window/window_win32.h"
#include "utils/bytes.h"

namespace sfx {

// The first step: COM/OLE and the executable's own path.
void BeginProcess();
// From here on the current folder is the executable's and the state is
// released at the end.
void EnterOwnFolder();

InstallerState& ProcessState();
InstallerWindow& ProcessWindow();
InstallerSwitches& ProcessSwitches();
InstallLog& ProcessLog();

// The orderly end: destroys the window, releases the state once, ends the process.
[[noreturn]] void EndInstaller(std::int32_t exitCode);

// Reads and verifies the package; on a fatal error shows the message and ends.
void LoadPackage();

// MessageBoxA without owner; the result counts from 0 for OK (IDOK - 1).
int ShowMessageBox(ByteView text, UINT flags, ByteView title);

const AnsiText& GetExecutableName();

// The executable's full path.
AnsiText OwnModulePath();

// The end after the window is gone: the shutdown routine, COM/OLE, the
// log's last line, then what was set to run last, then the exit.
[[noreturn]] void EndProcessAfterShutdown(std::int32_t exitCode);
void SetBeforeExit(void (*beforeExit)(std::int32_t exitCode));
// The window could not be made (no usable display, a service account): the
// log says so and the run ends as failed.
[[noreturn]] void EndWithoutWindow();
// A fatal message: to the log, and in a message box unless silent.
void ReportFatalError(ByteView message, ByteView caption = kDamagedInstallerCaption);

}  // namespace sfx
