// Writing a software's key in the system's uninstall list.
#pragma once

#include <vector>

#include "system/registry_value.h"
#include "utils/bytes.h"

namespace sfx {

// True when this process runs with administrator rights (an elevated token);
// false when that cannot be read, as on systems without elevation.
bool IsProcessElevated();

// Creates or opens `keyPath` under HKEY_LOCAL_MACHINE (`machine`) or
// HKEY_CURRENT_USER, in the 64-bit view on a 64-bit system (where the
// system's own list lies, whatever this process is), and writes `values`
// through the wide calls. False at the first failure.
bool WriteUninstallKey(bool machine, ByteView keyPath, const std::vector<RegistryValue>& values);

}  // namespace sfx
