// A software's key in the system's uninstall list, written, read and removed
// only here, so that every use takes the same root and registry view.
#pragma once

#include <vector>

#include "system/registry_value.h"
#include "utils/bytes.h"

namespace sfx {

// True when this process runs with administrator rights (an elevated token);
// false when that cannot be read, as on systems without elevation.
bool IsProcessElevated();

// `keyPath` under HKEY_LOCAL_MACHINE (`machine`) or HKEY_CURRENT_USER, in
// the 64-bit view on a 64-bit system (where the system's own list lies,
// whatever this process is).
class UninstallKey {
public:
    // `keyPath` must outlive the object.
    UninstallKey(bool machine, ByteView keyPath) : machine_(machine), keyPath_(keyPath) {}

    // Creates or opens the key and writes `values` through the wide calls.
    // False at the first failure.
    bool Write(const std::vector<RegistryValue>& values) const;
    bool Exists() const;
    // UninstallString as Windows reads a path from it: REG_EXPAND_SZ expanded.
    AnsiText UninstallString() const;
    // True when the key is gone, whether or not it was there.
    bool Remove() const;

private:
    bool machine_;
    ByteView keyPath_;
};

}  // namespace sfx
