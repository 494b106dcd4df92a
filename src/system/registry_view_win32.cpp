#include "system/registry_view_win32.h"

#include <cstdlib>

namespace sfx {
namespace {

// The redirection and reflection functions are missing on older systems:
// they are looked up at every use and their absence counts as failure.
template <typename Function>
Function LookUp(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using SwitchRedirection = BOOL(WINAPI*)(PVOID*);
using RevertRedirection = BOOL(WINAPI*)(PVOID);
using SwitchReflection = LONG(WINAPI*)(HKEY);

void CallReflectionSwitch(const char* name, RegistryKey key) {
    if (auto function = LookUp<SwitchReflection>("advapi32.dll", name)) function(static_cast<HKEY>(key));
}

class SystemRegistry final : public RegistrySystem {
public:
    bool ProcessIs64Bit() const override { return sizeof(void*) == 8; }

    std::uint32_t NativeArchitectureWord() override {
        SYSTEM_INFO info{};
        GetNativeSystemInfo(&info);
        return std::uint32_t(info.wProcessorArchitecture) | std::uint32_t(info.wReserved) << 16;
    }

    bool DisableFileSystemRedirection(RedirectionCookie* saved) override {
        auto disable = LookUp<SwitchRedirection>("kernel32.dll", "Wow64DisableWow64FsRedirection");
        return disable && disable(saved);
    }

    void RevertFileSystemRedirection(RedirectionCookie saved) override {
        if (auto revert = LookUp<RevertRedirection>("kernel32.dll", "Wow64RevertWow64FsRedirection")) revert(saved);
    }

    bool OpenKey(int rootCode, const AnsiText& keyPath, std::uint32_t access, RegistryKey* key) override {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(RegistryRootKey(rootCode), keyPath.c_str(), 0, access, &opened) != ERROR_SUCCESS)
            return false;
        *key = opened;
        return true;
    }

    bool QueryValue(RegistryKey key, const AnsiText& valueName, char* data, std::uint32_t* size) override {
        DWORD length = *size;
        const LONG status = RegQueryValueExA(static_cast<HKEY>(key), valueName.c_str(), nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(data), &length);
        *size = length;
        return status == ERROR_SUCCESS;
    }

    void DisableReflection(RegistryKey key) override { CallReflectionSwitch("RegDisableReflectionKey", key); }
    void EnableReflection(RegistryKey key) override { CallReflectionSwitch("RegEnableReflectionKey", key); }
    void CloseKey(RegistryKey key) override { RegCloseKey(static_cast<HKEY>(key)); }
};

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
    static SystemRegistry registry;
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

}  // namespace sfx
