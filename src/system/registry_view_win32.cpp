#include "system/registry_view_win32.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "utils/wide_text.h"

namespace sfx {
namespace {

// The redirection and reflection functions are missing on older systems:
// they are looked up at every use and their absence counts as failure.
template <typename Function>
Function LookUp(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using SwitchRedirection = BOOL(WINAPI*)(PVOID*);
using RevertRedirection = BOOL(WINAPI*)(PVOID);
using SwitchReflection = LONG(WINAPI*)(HKEY);

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The text up to its first zero with its %NAME% references replaced, as the
// system does with a REG_EXPAND_SZ value; zero-terminated again.
std::wstring ExpandedText(const std::wstring& text) {
    std::wstring source = text.substr(0, text.find(L'\0'));
    if (GetEnvironmentVariableW(L"ProgramW6432", nullptr, 0) != 0) source = WithNativeProgramFolders(source);
    std::wstring expanded(source.size() + 1, L'\0');
    for (;;) {
        const DWORD needed = ExpandEnvironmentStringsW(source.c_str(), expanded.data(), DWORD(expanded.size()));
        if (needed == 0) return source + L'\0';
        if (needed <= expanded.size()) {
            expanded.resize(needed);  // its terminating zero included
            return expanded;
        }
        expanded.assign(needed, L'\0');
    }
}

// The whole value as the ANSI query would give it: texts in code page 936
// (with escapes for what it lacks), other types as stored. With `expand`, a
// REG_EXPAND_SZ value comes expanded.
bool ReadValueAsCodePage936(HKEY key, const std::wstring& valueName, bool expand, ByteBuffer& value) {
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
    ByteBuffer data;
    // The value may grow between the two queries.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        data.resize(size);
        status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
        if (status == ERROR_SUCCESS) break;
    }
    if (status != ERROR_SUCCESS) return false;
    data.resize(size);
    if (!IsTextType(type)) {
        value = std::move(data);
        return true;
    }
    std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
    value = Cp936Of(expand && type == REG_EXPAND_SZ ? ExpandedText(wide) : wide);
    return true;
}

void CallReflectionSwitch(const char* name, RegistryKey key) {
    if (auto function = LookUp<SwitchReflection>(L"advapi32.dll", name)) function(static_cast<HKEY>(key));
}

class SystemRegistry final : public RegistrySystem {
public:
    explicit SystemRegistry(bool expandTexts) : expandTexts_(expandTexts) {}

    bool ProcessIs64Bit() const override { return sizeof(void*) == 8; }

    std::uint32_t NativeArchitectureWord() override {
        SYSTEM_INFO info{};
        GetNativeSystemInfo(&info);
        return std::uint32_t(info.wProcessorArchitecture) | std::uint32_t(info.wReserved) << 16;
    }

    bool DisableFileSystemRedirection(RedirectionCookie* saved) override {
        auto disable = LookUp<SwitchRedirection>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
        return disable && disable(saved);
    }

    void RevertFileSystemRedirection(RedirectionCookie saved) override {
        if (auto revert = LookUp<RevertRedirection>(L"kernel32.dll", "Wow64RevertWow64FsRedirection")) revert(saved);
    }

    bool OpenKey(int rootCode, const AnsiText& keyPath, std::uint32_t access, RegistryKey* key) override {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(RegistryRootKey(rootCode), WideOf(keyPath).c_str(), 0, access, &opened) != ERROR_SUCCESS)
            return false;
        *key = opened;
        return true;
    }

    // The sizes and answers of RegQueryValueExA, whatever the system's code page.
    bool QueryValue(RegistryKey key, const AnsiText& valueName, char* data, std::uint32_t* size) override {
        ByteBuffer value;
        if (!ReadValueAsCodePage936(static_cast<HKEY>(key), WideOf(valueName), expandTexts_, value)) return false;
        const bool fits = value.size() <= *size;
        if (data && fits) std::memcpy(data, value.data(), value.size());
        *size = std::uint32_t(value.size());
        return !data || fits;
    }

    void DisableReflection(RegistryKey key) override { CallReflectionSwitch("RegDisableReflectionKey", key); }
    void EnableReflection(RegistryKey key) override { CallReflectionSwitch("RegEnableReflectionKey", key); }
    void CloseKey(RegistryKey key) override { RegCloseKey(static_cast<HKEY>(key)); }

private:
    bool expandTexts_;
};

// Reads values as they are stored, REG_EXPAND_SZ ones with their references
// expanded as the system would.
SystemRegistry& ExpandingWindowsRegistry() {
    static SystemRegistry registry(true);
    return registry;
}

}  // namespace

HKEY RegistryRootKey(int rootCode) {
    switch (rootCode) {
        case kClassesRootCode: return HKEY_CLASSES_ROOT;
        case kCurrentConfigCode: return HKEY_CURRENT_CONFIG;
        case kCurrentUserCode: return HKEY_CURRENT_USER;
        case kLocalMachineCode: return HKEY_LOCAL_MACHINE;
        case kUsersCode: return HKEY_USERS;
        default: std::abort();
    }
}

RegistrySystem& WindowsRegistry() {
    static SystemRegistry registry(false);
    return registry;
}

bool IsNativeSystem64Bit() { return IsNativeSystem64Bit(WindowsRegistry()); }

int RegistryItemExists(int rootCode, ByteView itemPath) {
    return RegistryItemExists(WindowsRegistry(), rootCode, itemPath);
}

ByteBuffer ReadRegistryBytes(int rootCode, ByteView itemPath) {
    return ReadRegistryBytes(WindowsRegistry(), rootCode, itemPath);
}

AnsiText ReadRegistryText(int rootCode, ByteView itemPath) {
    return ReadRegistryText(WindowsRegistry(), rootCode, itemPath);
}

AnsiText ReadRegistryExpandedText(int rootCode, ByteView itemPath) {
    return ReadRegistryText(ExpandingWindowsRegistry(), rootCode, itemPath);
}

}  // namespace sfx
