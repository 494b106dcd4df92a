#include "stub/uninstall/plan.h"

#include <algorithm>
#include <set>

#include "utils/cp936.h"

namespace sfx {
namespace {

// `path` as Windows tells names apart: ASCII letters upper-cased (never the
// second byte of a double-byte character), a trailing "\" dropped.
AnsiText NameKey(ByteView path) {
    if (EndsWithCharacter(path, '\\')) path.remove_suffix(1);
    AnsiText key(path);
    for (std::size_t i = 0; i < key.size(); i += IsLeadByte(key[i]) ? 2 : 1)
        if (key[i] >= 'a' && key[i] <= 'z') key[i] = char(key[i] - 'a' + 'A');
    return key;
}

// Both are keys of well-formed paths, so a prefix that matches ends on a
// character and the "\" after it is a separator.
bool IsSameOrInside(const AnsiText& inner, const AnsiText& outer) {
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '\\');
}

std::size_t Depth(ByteView path) {
    std::size_t depth = 0;
    for (std::size_t at = FindFirstCharacter(path, '\\'); at != ByteView::npos; at = FindFirstCharacter(path, '\\', at + 1))
        ++depth;
    return depth;
}

}  // namespace

GuardedFolders::GuardedFolders(ByteView installationFolder, const std::vector<AnsiText>& guardFolders)
    : folder_(NameKey(installationFolder)) {
    for (const AnsiText& guard : guardFolders) {
        AnsiText key = NameKey(guard);
        if (key.empty()) continue;
        // Inside a guarded folder that the installation's folder lies
        // within, the installation chose the place; below one that lies
        // within the installation's folder, it did not.
        if (IsSameOrInside(key, folder_) && key != folder_) reachedInto_.push_back(key);
        guards_.push_back(std::move(key));
    }
}

bool GuardedFolders::IsGuarded(ByteView path) const {
    return std::find(guards_.begin(), guards_.end(), NameKey(path)) != guards_.end();
}

bool GuardedFolders::Allows(ByteView path, bool isFolder) const {
    const AnsiText key = NameKey(path);
    for (const AnsiText& guard : guards_)
        if (key == guard || (isFolder && IsSameOrInside(guard, key))) return false;
    for (const AnsiText& guard : reachedInto_)
        if (IsSameOrInside(key, guard)) return false;
    return true;
}

bool GuardedFolders::IsInsideInstallation(ByteView path) const {
    const AnsiText key = NameKey(path);
    return key != folder_ && IsSameOrInside(key, folder_);
}

UninstallPlan PlanUninstall(const UninstallRecord& record, const std::vector<AnsiText>& guardFolders) {
    UninstallPlan plan;
    plan.keyRoot = record.keyRoot;
    const GuardedFolders guard(record.folder, guardFolders);
    std::set<AnsiText> planned;  // name keys
    // The folder ends in "\" and the paths are relative without a leading
    // one: joined, they lie inside it.
    const auto take = [&](ByteView relative, bool isFolder, std::vector<AnsiText>& into) {
        AnsiText path = record.folder + AnsiText(relative);
        if (!guard.Allows(path, isFolder)) {
            plan.leftAlone.push_back(std::move(path));
        } else if (planned.insert(NameKey(path)).second) {
            into.push_back(std::move(path));
        }
    };
    std::vector<AnsiText> files, folders;
    for (const AnsiText& file : record.files) take(file, false, files);
    for (const AnsiText& dir : record.dirs) take(dir, true, folders);
    for (AnsiText& file : files) plan.steps.push_back({UninstallStepKind::RemoveFile, std::move(file), {}});
    if (!record.shortcut.empty()) {
        if (!guard.IsGuarded(record.shortcut))
            plan.steps.push_back({UninstallStepKind::RemoveShortcut, record.shortcut, record.program});
        else
            plan.leftAlone.push_back(record.shortcut);
    }
    // Deepest first, in the record's order within a depth (a pass per depth:
    // smaller in the stub than a stable sort).
    std::size_t deepest = 0;
    for (const AnsiText& folder : folders) deepest = std::max(deepest, Depth(folder));
    for (std::size_t depth = deepest + 1; depth-- > 0;)
        for (const AnsiText& folder : folders)
            if (Depth(folder) == depth)
                plan.steps.push_back({UninstallStepKind::RemoveFolderIfEmpty, folder, {}});
    plan.steps.push_back({UninstallStepKind::RemoveKey, UninstallKeyPath(record.softwareName), {}});
    return plan;
}

}  // namespace sfx
