// Removing what an uninstall record lists by what each path is, not by how
// it is spelled: a path is opened without following a link at its end, and
// what the open handle names (its final path) is removed only when it lies
// below the installation's folder and no guarded folder is touched. A link
// is removed as the link itself; nothing is reached through one.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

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

// Opens a file or folder, sharing everything; `followLink` false: a link at
// the path's end is opened as itself.
UniqueFile OpenForRemoval(ByteView path, bool followLink, DWORD access);
// What an open handle names, as PathOfFinalName gives it; empty when the
// system does not say.
AnsiText FinalPathOfHandle(HANDLE handle);
// The final path of what `path` names (links on the way followed, as
// Windows opens it); empty when it cannot be opened.
AnsiText FinalPathOf(ByteView path);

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
