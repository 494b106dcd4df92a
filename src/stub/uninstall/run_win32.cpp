#include "stub/uninstall/run_win32.h"

#include "plans/install_plan.h"
#include "stub/process/record_file_win32.h"
#include "stub/uninstall/start.h"
#include "system/process_ending_win32.h"
#include "system/shell_services_win32.h"
#include "system/uninstall_key_win32.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

bool StartsWithIgnoringCase(ByteView text, ByteView prefix) {
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool KeyNamesUninstaller(UninstallKeyRoot root, ByteView keyPath, ByteView uninstaller) {
    const UninstallKey key(root == UninstallKeyRoot::Machine, keyPath);
    if (!key.Exists()) return true;  // nothing left to keep
    const AnsiText named = UninstallerNamedBy(key.UninstallString());
    BY_HANDLE_FILE_INFORMATION namedIdentity{}, ownIdentity{};
    if (ReadFileIdentity(named, true, namedIdentity) && ReadFileIdentity(uninstaller, true, ownIdentity))
        return IsSameFile(namedIdentity, ownIdentity);
    return EqualIgnoringCase(named, uninstaller);
}

void UninstallRun::Report(ByteView line) {
    if (log_) log_->Line(line);
    window_.AppendStatus(line);
}

void UninstallRun::Carry(const UninstallStep& step, UninstallKeyRoot root, const InstallationRemover& remover,
                         ByteView uninstaller) {
    RemovalResult result = RemovalResult::Removed;
    switch (step.kind) {
    case UninstallStepKind::RemoveFile:
        // The uninstaller and its record go last, by the handles the run holds.
        if (!IsUninstallerOrItsRecord(step.path, uninstaller)) result = remover.RemoveFile(step.path);
        break;
    case UninstallStepKind::RemoveShortcut:
        if (GetFileAttributesW(WideOf(step.path).c_str()) == INVALID_FILE_ATTRIBUTES) break;
        // A link the user pointed elsewhere is the user's now.
        if (!EqualIgnoringCase(ReadShortcutTarget(step.path), step.target)) {
            Report(AnsiText(uninstall_lines::kKeptLink) + step.path);
            break;
        }
        result = DeleteFileW(WideOf(step.path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND
                     ? RemovalResult::Removed
                     : RemovalResult::Failed;
        break;
    case UninstallStepKind::RemoveFolderIfEmpty:
        result = remover.RemoveFolderIfEmpty(step.path);
        // The uninstaller's own folder goes after it, at the end (it may also
        // be this process's current folder).
        if ((result == RemovalResult::NotEmpty || result == RemovalResult::Failed) &&
            StartsWithIgnoringCase(uninstaller, step.path)) {
            result = RemovalResult::Removed;
        } else if (result == RemovalResult::NotEmpty) {
            // The user's own files stay, and with them their folder: no failure.
            Report(AnsiText(uninstall_lines::kKeptNotEmpty) + step.path);
            result = RemovalResult::Removed;
        }
        break;
    case UninstallStepKind::RemoveKey:
        // A failed run keeps the entry that leads to its uninstaller, and a
        // key that names another installation's uninstaller is that one's.
        if (failed_ || !KeyNamesUninstaller(root, step.path, uninstaller)) break;
        if (ownFileStays_) {
            Report(AnsiText(uninstall_lines::kNotRemoved) + AnsiText(uninstaller));
            break;
        }
        Report(uninstall_lines::kRemovingEntry);
        if (!UninstallKey(root == UninstallKeyRoot::Machine, step.path).Remove()) result = RemovalResult::Failed;
        break;
    }
    if (result == RemovalResult::Outside) Report(AnsiText(uninstall_lines::kKeptOutside) + step.path);
    if (result == RemovalResult::Guarded) Report(AnsiText(uninstall_lines::kKeptGuarded) + step.path);
    if (result == RemovalResult::Failed || result == RemovalResult::NotEmpty) {
        failed_ = true;
        Report(AnsiText(uninstall_lines::kNotRemoved) + step.path);
    }
}

void UninstallRun::Run(const UninstallRecord& record, const UninstallPlan& plan, const InstallationRemover& remover,
                       ByteView uninstaller) {
    // Stays 0 until the steps are through without a failure.
    state_.InstallSucceeded = 0;
    Report(uninstall_lines::kPreparing);
    // It waits for the ended processes to be gone.
    EndProcessesByName(record.processesToEnd, state_.OwnProcessId);
    for (const AnsiText& path : plan.leftAlone) Report(AnsiText(uninstall_lines::kKeptGuarded) + path);
    Report(uninstall_lines::kRemovingFiles);
    bool foldersReported = false;
    for (const UninstallStep& step : plan.steps) {
        // Folder steps follow one another in the plan, so one heading before the first is enough,
        // and a plan without folders shows none.
        if (step.kind == UninstallStepKind::RemoveFolderIfEmpty && !foldersReported) {
            foldersReported = true;
            Report(uninstall_lines::kRemovingFolders);
        }
        Carry(step, plan.keyRoot, remover, uninstaller);
    }
    // Set on success and failure alike; Failed() tells the two apart.
    finished_ = true;
    if (!failed_) {
        state_.InstallSucceeded = 1;
        Report(uninstall_lines::kUninstalled);
        return;
    }
    Report(uninstall_lines::kUninstallFailed);
    Report(status_lines::kNoRights);
    Report(uninstall_lines::kClickCancel);
}

}  // namespace sfx
