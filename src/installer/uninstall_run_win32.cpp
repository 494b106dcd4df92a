/*
 * Carries out an uninstall plan: ends the recorded processes, then takes the plan's steps in
 * order, removing files, shortcuts, empty folders and the registry key. Each step goes through
 * Carry, which reports to the window and, if there is one, the log. A step that fails sets failed_
 * but does not stop the later ones; Run reads that flag at the end to choose the result and the
 * closing lines.
 */
#include "installer/uninstall_run_win32.h"

#include "installer/install_plan.h"
#include "installer/uninstaller_start.h"
#include "system/process_ending_win32.h"
#include "system/registry_view_win32.h"
#include "system/shell_services_win32.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A file that is already gone counts as removed; a read-only one goes too.
bool RemoveListedFile(ByteView path) {
    const std::wstring wide = WideOf(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Only a missing file or folder counts as success here; another error, such as denied access,
    // is a failure.
    if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // The file may vanish between the attribute query and the deletion, so a missing one is
    // accepted here too.
    return DeleteFileW(wide.c_str()) || IsMissing(GetLastError());
}

bool RemoveUninstallKey(UninstallKeyRoot root, ByteView path) {
    // On 64-bit Windows the flag aims at the 64-bit registry view, which a 32-bit process would
    // not reach by default.
    const LONG result = RegDeleteKeyExW(root == UninstallKeyRoot::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                                        WideOf(path).c_str(), IsNativeSystem64Bit() ? KEY_WOW64_64KEY : 0, 0);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool StartsWithIgnoringCase(ByteView text, ByteView prefix) {
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool RemoveFolderIfEmpty(ByteView folder, bool& notEmpty) {
    const std::wstring wide = WideOf(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // RemoveDirectoryW refuses a read-only folder. INVALID_FILE_ATTRIBUTES has every bit set, so
    // it is ruled out before the bit test.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const bool removed = RemoveDirectoryW(wide.c_str()) || IsMissing(GetLastError());
    // Tells a folder kept for its contents from other failures, so that Carry can treat it as no
    // failure.
    notEmpty = !removed && GetLastError() == ERROR_DIR_NOT_EMPTY;
    return removed;
}

void UninstallRun::Report(ByteView line) {
    if (log_) log_->Line(line);
    window_.AppendStatus(line);
}

void UninstallRun::Carry(const UninstallStep& step, UninstallKeyRoot root, ByteView uninstaller) {
    bool removed = true;
    switch (step.kind) {
    case UninstallStepKind::RemoveFile:
        // The uninstaller's own file is left in place here and counts as no failure.
        if (!EqualIgnoringCase(step.path, uninstaller)) removed = RemoveListedFile(step.path);
        break;
    case UninstallStepKind::RemoveShortcut:
        if (GetFileAttributesW(WideOf(step.path).c_str()) == INVALID_FILE_ATTRIBUTES) break;
        // A link the user pointed elsewhere is the user's now.
        if (!EqualIgnoringCase(ReadShortcutTarget(step.path), step.target)) {
            Report(AnsiText(uninstall_lines::kKeptLink) + step.path);
            break;
        }
        removed = RemoveListedFile(step.path);
        break;
    case UninstallStepKind::RemoveFolderIfEmpty: {
        bool notEmpty = false;
        removed = RemoveFolderIfEmpty(step.path, notEmpty);
        // The uninstaller's own folder goes after it, at the end (it may also
        // be this process's current folder).
        if (!removed && StartsWithIgnoringCase(uninstaller, step.path)) {
            removed = true;
        } else if (notEmpty) {
            // The user's own files stay, and with them their folder: no failure.
            removed = true;
            Report(AnsiText(uninstall_lines::kKeptNotEmpty) + step.path);
        }
        break;
    }
    case UninstallStepKind::RemoveKey:
        Report(uninstall_lines::kRemovingEntry);
        removed = RemoveUninstallKey(root, step.path);
        break;
    }
    if (!removed) {
        failed_ = true;
        Report(AnsiText(uninstall_lines::kNotRemoved) + step.path);
    }
}

void UninstallRun::Run(const UninstallRecord& record, const UninstallPlan& plan, ByteView uninstaller) {
    // Stays 0 until the steps are through without a failure, so a run cut short does not count as
    // a success.
    state_.InstallSucceeded = 0;
    Report(uninstall_lines::kPreparing);
    // It waits for the ended processes to be gone.
    EndProcessesByName(record.processesToEnd, state_.OwnProcessId);
    for (const AnsiText& path : plan.leftAlone) Report(AnsiText(uninstall_lines::kKeptGuarded) + path);
    Report(uninstall_lines::kRemovingFiles);
    bool foldersReported = false;
    for (const UninstallStep& step : plan.steps) {
        if (step.kind == UninstallStepKind::RemoveFolderIfEmpty && !foldersReported) {
            foldersReported = true;
            Report(uninstall_lines::kRemovingFolders);
        }
        Carry(step, plan.keyRoot, uninstaller);
    }
    // Set after a failure too: it says that the steps are through, not that they succeeded.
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
