// The stub as an uninstaller: a package naming the uninstall record's file
// makes the process remove what the record beside it lists instead of
// installing.
#pragma once

#include <windows.h>

#include "stub/process/switches.h"
#include "utils/bytes.h"

namespace sfx {

class InstallLog;

// True when the stub's own package names the record file (the record beside
// the uninstaller that runs, for a temporary copy its original, is read and
// verified here; its verdict is given by RunUninstaller), or carries a record
// itself as uninstallers of the older layout did (a damaged record now). An original
// uninstaller's temporary copy has its hidden switch taken out of
// `commandLine`; a malformed one stays there, an invalid switch.
bool PrepareUninstaller(AnsiText& commandLine);

// The uninstaller's file name, its temporary copy's too (for the log and
// the messages): the original's.
AnsiText OwnUninstallerName();

// /D= is no uninstaller's switch.
void RefuseInstallerOnlySwitches(InstallerSwitches& switches);

// The original, started by the user: unless the switches end the run before
// it begins, the run goes on in a temporary copy and this process ends with
// the copy's exit code. Returns when there is no copy (this process then
// runs itself and is removed at the next start-up) or it is the copy.
void HandOverToTemporaryCopy(const InstallerSwitches& switches, ByteView commandLine, ByteView ownPath);

// The uninstall, with a window asking first unless silent; ends the process.
[[noreturn]] void RunUninstaller(HINSTANCE instance, bool silent, InstallLog& log);

}  // namespace sfx
