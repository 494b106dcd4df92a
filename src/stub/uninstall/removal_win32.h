// Removing what an uninstall record lists by what each path is, not by how
// it is spelled: a path is opened without following a link at its end, and
// what the open handle names (its final path) is removed only when it lies
// below the installation's folder and no guarded folder is touched. A link
// is removed as the link itself; nothing is reached through one.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "stub/process/record_file_win32.h"
#include "stub/uninstall/plan.h"
#include "utils/bytes.h"
#include "utils/win32_handles.h"

namespace sfx {

enum class RemovalResult {
    Removed,
    Missing,   // nothing there: counts as removed
    NotEmpty,  // a folder with other files in it
    Outside,   // it is not below the installation's folder (a link, or reached through one)
    Guarded,   // a guarded folder, or inside one the installation did not choose
    Failed,
};

class InstallationRemover {
public:
    // `folder`: the installation's folder as recorded; `guardFolders` as
    // PlanUninstall takes them. Both are resolved to final paths here.
    InstallationRemover(ByteView folder, const std::vector<AnsiText>& guardFolders);

    RemovalResult RemoveFile(ByteView path) const { return Remove(path, false); }
    RemovalResult RemoveFolderIfEmpty(ByteView path) const { return Remove(path, true); }

private:
    RemovalResult Remove(ByteView path, bool folder) const;

    bool folderMissing_ = false;
    std::optional<GuardedFolders> guard_;  // over final paths; none when the folder cannot be opened
};

}  // namespace sfx
