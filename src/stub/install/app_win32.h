// The stub as an installer: the window's pages, or a silent run, and the
// install run behind them.
#pragma once

#include <windows.h>

#include "stub/process/switches.h"

namespace sfx {

class InstallLog;

// The install, with the window unless silent; ends the process.
[[noreturn]] void RunInstaller(HINSTANCE instance, const InstallerSwitches& switches, InstallLog& log);

}  // namespace sfx
