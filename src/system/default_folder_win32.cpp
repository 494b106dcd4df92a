#include "system/default_folder_win32.h"

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include "system/registry_view_win32.h"
#include "system/uninstall_key_win32.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

// FOLDERID_UserProgramFiles and FOLDERID_LocalAppData, here rather than from
// the import library of every identifier.
constexpr GUID kUserProgramFiles = {0x5CD7AEE2, 0x2219, 0x4A67, {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};
constexpr GUID kLocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

// The known folder's path, whether it exists yet or not; empty on failure.
std::wstring KnownFolder(const GUID& folder) {
    wchar_t* path = nullptr;
    const bool found = SUCCEEDED(SHGetKnownFolderPath(folder, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path;
    std::wstring result = found ? path : L"";
    CoTaskMemFree(path);
    return result;
}

// %LOCALAPPDATA%\Programs, where per-user installations go.
AnsiText UserProgramsFolder() {
    std::wstring folder = KnownFolder(kUserProgramFiles);
    if (folder.empty()) {
        folder = KnownFolder(kLocalAppData);
        if (!folder.empty()) folder += L"\\Programs";
    }
    return Cp936Of(folder);
}

class SystemFolderProbe final : public FolderProbe {
public:
    bool PathExists(const AnsiText& path) override { return sfx::PathExists(path); }
    int RegistryItemExists(int rootCode, const AnsiText& itemPath) override {
        return sfx::RegistryItemExists(rootCode, itemPath);
    }
    AnsiText ReadRegistryText(int rootCode, const AnsiText& itemPath) override {
        // Installers write uninstall paths as REG_EXPAND_SZ too ("%ProgramFiles%\...").
        return sfx::ReadRegistryExpandedText(rootCode, itemPath);
    }
};

}  // namespace

// The attributes of exactly this path: a directory search would take "*"
// and "?" as wildcards, and any match would count.
bool PathExists(const AnsiText& path) {
    return !path.empty() && GetFileAttributesW(WideOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

AnsiText FindDefaultInstallFolder(ByteView softwareName) {
    SystemFolderProbe probe;
    ProposalContext context;
    context.elevated = IsProcessElevated();
    context.nativeProgramFiles = sizeof(void*) == 8;
    if (!context.elevated) context.userPrograms = UserProgramsFolder();
    return FindDefaultInstallFolder(softwareName, probe, context);
}

}  // namespace sfx
