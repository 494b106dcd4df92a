/*
 * Holds a machine-wide uninstall key in the 64-bit registry view for the object's lifetime; a key
 * already there is opened, and deleted at the end too.
 */
#include "uninstall_entry_win32.h"

namespace sfx::test {

UninstallEntry::UninstallEntry(const std::string& softwareName)
    : path_("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + softwareName) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                    nullptr);
    key_.reset(key);
}

UninstallEntry::~UninstallEntry() {
    // Closed first: Windows keeps a deleted key until its last handle closes.
    key_.reset();
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), KEY_WOW64_64KEY, 0);
}

void UninstallEntry::SetUninstallString(const std::string& text, DWORD type) {
    // The size counts the terminating NUL: "abc" is stored as 4 bytes.
    RegSetValueExA(key_.get(), "UninstallString", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
}

}  // namespace sfx::test
