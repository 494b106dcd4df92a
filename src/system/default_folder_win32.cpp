#include "system/default_folder_win32.h"

#include "system/registry_view_win32.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

class SystemFolderProbe final : public FolderProbe {
public:
    bool PathExists(const AnsiText& path) override { return sfx::PathExists(path); }
    int RegistryItemExists(int rootCode, const AnsiText& itemPath) override {
        return sfx::RegistryItemExists(rootCode, itemPath);
    }
    AnsiText ReadRegistryText(int rootCode, const AnsiText& itemPath) override {
        return sfx::ReadRegistryText(rootCode, itemPath);
    }
};

}  // namespace

bool PathExists(const AnsiText& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideOf(path).c_str(), &found);
    return bool(UniqueFindHandle(search == INVALID_HANDLE_VALUE ? nullptr : search));
}

AnsiText FindDefaultInstallFolder(ByteView softwareName) {
    SystemFolderProbe probe;
    return FindDefaultInstallFolder(softwareName, probe);
}

}  // namespace sfx
