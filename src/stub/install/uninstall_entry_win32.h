// The uninstaller and the software's key in the uninstall list, written at
// the end of an installation whose package asks for them.
#pragma once

#include "plans/install_plan.h"
#include "stub/window/installer_state.h"
#include "plans/uninstall_entry.h"

namespace sfx {

enum class UninstallEntryResult { Written, UninstallerFailed, KeyFailed, RecordUnreadable };

// Writes <TargetFolder><SoftwareName>\uninstall.exe (the uninstaller the
// package carries, unchanged) and uninstall.dat beside it (the record of what
// the installation wrote, merged with the record of the installation it
// replaces), both or neither, then the key. A record the uninstaller would
// not read back is RecordUnreadable: nothing is written. `link`
// is the desktop link when it was created; `program` the program planned to
// start (empty when none), which the list shows the icon of. The key is not
// written without the uninstaller it names.
UninstallEntryResult WriteUninstallEntry(const InstallerState& state, InstalledEntries installed,
                                         const ShortcutPlan* link, ByteView program);

}  // namespace sfx
