// A software's entry in the system's uninstall list, for the tests of the
// proposed folder.
#pragma once

#include <windows.h>

#include <string>

#include "utils/win32_handles.h"

namespace sfx::test {

// The key "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>" in the
// 64-bit view only (where 64-bit installers record themselves; a 32-bit
// installer must look there on purpose) of the machine's list, or of the
// user's, removed again at the end.
class UninstallEntry {
public:
    explicit UninstallEntry(const std::string& softwareName, HKEY root = HKEY_LOCAL_MACHINE);
    ~UninstallEntry();
    UninstallEntry(const UninstallEntry&) = delete;
    UninstallEntry& operator=(const UninstallEntry&) = delete;

    bool Created() const { return bool(key_); }
    // REG_SZ, or REG_EXPAND_SZ as installers also write it.
    void SetUninstallString(const std::string& text, DWORD type = REG_SZ);

private:
    std::string path_;
    HKEY root_;
    UniqueRegistryKey key_;
};

}  // namespace sfx::test
