#include "system/default_folder_win32.h"

#include "system/registry_view_win32.h"
#include "system/uninstall_key_win32.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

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
    return FindDefaultInstallFolder(softwareName, probe,
                                    IsProcessElevated() ? UninstallLists::MachineOnly : UninstallLists::MachineThenUser);
}

}  // namespace sfx
