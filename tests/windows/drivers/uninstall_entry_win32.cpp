/*
 * Creates a registry key in the uninstall list when constructed and deletes it when destroyed, so
 * a test can set its uninstall command in between.
 */
#include "uninstall_entry_win32.h"

namespace sfx::test {

UninstallEntry::UninstallEntry(const std::string& softwareName, HKEY root)
    : path_("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + softwareName), root_(root) {
    HKEY key = nullptr;
    RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                    nullptr);
    key_.reset(key);
}

UninstallEntry::~UninstallEntry() {
    // The handle is closed first, so the deletion takes effect at once.
    key_.reset();
    RegDeleteKeyExA(root_, path_.c_str(), KEY_WOW64_64KEY, 0);
}

void UninstallEntry::SetUninstallString(const std::string& text, DWORD type) {
    RegSetValueExA(key_.get(), "UninstallString", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
}

}  // namespace sfx::test
