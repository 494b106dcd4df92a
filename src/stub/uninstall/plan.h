// What the uninstaller removes, worked out from its record before anything
// is touched: only what the record lists, only inside the installation's
// folder, never a guarded folder.
#pragma once

#include <vector>

#include "plans/uninstall_record.h"
#include "utils/bytes.h"

namespace sfx {

enum class UninstallStepKind {
    RemoveFile,
    RemoveShortcut,       // only while the link still points at `target`
    RemoveFolderIfEmpty,  // a folder that is not empty stays
    RemoveKey,            // `path` under the record's key root
};

struct UninstallStep {
    UninstallStepKind kind;
    AnsiText path;    // absolute, folders ending in "\"; the key's path for RemoveKey
    AnsiText target;  // RemoveShortcut: the program the link must point at
};

struct UninstallPlan {
    UninstallKeyRoot keyRoot = UninstallKeyRoot::Machine;
    // Files, then the link, then folders deepest first, then the key.
    std::vector<UninstallStep> steps;
    // Paths the record lists that are left alone (a guarded folder, a folder
    // holding one, or something inside a guarded folder that lies within the
    // installation's folder), absolute.
    std::vector<AnsiText> leftAlone;
};

// The guard rule over absolute paths, as PlanUninstall applies it to the
// record's spellings and the run to the final paths of what it opened.
class GuardedFolders {
public:
    GuardedFolders(ByteView installationFolder, const std::vector<AnsiText>& guardFolders);

    // A guarded folder itself (a link outside the installation may be
    // anything else).
    bool IsGuarded(ByteView path) const;
    // True when removing `path` (`isFolder`: only if empty) cannot touch a
    // guarded folder.
    bool Allows(ByteView path, bool isFolder) const;
    // Strictly below the installation's folder.
    bool IsInsideInstallation(ByteView path) const;

private:
    AnsiText folder_;
    std::vector<AnsiText> guards_;
    std::vector<AnsiText> reachedInto_;
};

// `guardFolders`: absolute folders never to be removed or reached into from
// an installation folder above them (drive roots, the Windows folder, the
// Program Files folders, the user's profile folders), with or without a
// trailing "\". Names compare as Windows compares them: ASCII letters
// without case, a trailing separator ignored. A path listed twice is planned
// once.
UninstallPlan PlanUninstall(const UninstallRecord& record, const std::vector<AnsiText>& guardFolders);

}  // namespace sfx
