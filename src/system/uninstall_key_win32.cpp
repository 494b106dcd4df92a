/*
 * Creates, fills, checks, reads and deletes one registry key. Write and Remove choose the root
 * with RootKey and the view with SystemView, so both reach the same key, while Exists and
 * UninstallString hand the registry readers a root code and a path with a backslash added. Write
 * passes the values one by one to WriteValue, which sets or deletes each by its kind.
 */
#include "system/uninstall_key_win32.h"

#include <windows.h>

#include <string>

#include "system/registry_view_win32.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

bool WriteValue(HKEY key, const RegistryValue& value) {
    const std::wstring name = WideOf(ByteView(value.name));
    switch (value.kind) {
    case RegistryValue::Kind::Text: {
        const std::wstring text = WideOf(value.text);
        // REG_SZ data is counted in bytes and includes the terminating NUL, so a text of 2 units
        // is written as (2 + 1) * 2 = 6 bytes.
        return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    case RegistryValue::Kind::Number: {
        const DWORD number = value.number;
        return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                              sizeof number) == ERROR_SUCCESS;
    }
    case RegistryValue::Kind::Absent: {
        const LONG result = RegDeleteValueW(key, name.c_str());
        // A value that was not there already counts as deleted, so writing the same list twice
        // succeeds both times.
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    }
    return false;
}

HKEY RootKey(bool machine) { return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

REGSAM SystemView() { return IsNativeSystem64Bit() ? KEY_WOW64_64KEY : 0; }

}  // namespace

bool IsProcessElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const UniqueHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(owned.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

bool UninstallKey::Write(const std::vector<RegistryValue>& values) const {
    HKEY key = nullptr;
    if (RegCreateKeyExW(RootKey(machine_), WideOf(keyPath_).c_str(), 0, nullptr, 0, KEY_SET_VALUE | SystemView(),
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const UniqueRegistryKey owned(key);
    // Stops at the first failure without undoing anything: values set before it stay in the key,
    // as do values the list does not name.
    for (const RegistryValue& value : values)
        if (!WriteValue(owned.get(), value)) return false;
    return true;
}

// The readers take the system's own view on a 64-bit system too.
bool UninstallKey::Exists() const {
    return RegistryItemExists(machine_ ? kLocalMachineCode : kCurrentUserCode, AnsiText(keyPath_) + "\\") == 1;
}

AnsiText UninstallKey::UninstallString() const {
    return ReadRegistryExpandedText(machine_ ? kLocalMachineCode : kCurrentUserCode,
                                    AnsiText(keyPath_) + "\\UninstallString");
}

bool UninstallKey::Remove() const {
    // The call deletes no key that has subkeys; such a key makes this return false.
    const LONG result = RegDeleteKeyExW(RootKey(machine_), WideOf(keyPath_).c_str(), SystemView(), 0);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace sfx
