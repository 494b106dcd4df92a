#include "installer/install_run_win32.h"

#include <algorithm>
#include <string>

#include "installer/install_plan.h"
#include "installer/installer_switches.h"
#include "installer/self_image_win32.h"
#include "system/process_ending_win32.h"
#include "system/shell_services_win32.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// Between entries the window catches up with its events: often enough to
// answer at once and repaint, seldom enough that small entries do not pay.
constexpr DWORD kEventPassInterval = 30;

// The archive copied from the installer's own file, a view at a time. A
// write that fails part-way (a full disk) deletes what it wrote: only a
// file this write created or truncated is deleted.
bool WriteStagedArchive(const AnsiText& path, ByteRange archive) {
    ByteSource* image = OwnExecutableImage();
    if (!image) return false;
    const std::wstring widePath = WideOf(path);
    UniqueFile file(
        CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const bool written = ForEachView(*image, archive, kPackageWindowSize, [&file](ByteView view) {
        // WriteFile takes a DWORD count: views larger than that go in parts.
        for (std::size_t done = 0; done < view.size();) {
            const DWORD part = DWORD(std::min<std::size_t>(view.size() - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file.get(), view.data() + done, part, &written, nullptr) || written != part) return false;
            done += part;
        }
        return true;
    });
    if (!written) {
        file.reset();
        DeleteFileW(widePath.c_str());
    }
    return written;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : std::wstring();
}

// An existing file whose full path lies inside the target folder.
bool IsProgramInside(const AnsiText& targetFolder, const AnsiText& path) {
    const std::wstring widePath = WideOf(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::wstring folder = FullPath(WideOf(targetFolder));
    const std::wstring file = FullPath(widePath);
    if (folder.empty() || file.empty()) return false;
    // In UTF-16 a "\" unit is always the character itself.
    if (folder.back() != L'\\') folder += L'\\';
    return file.size() > folder.size() &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, file.c_str(), int(folder.size()), folder.c_str(),
                          int(folder.size())) == CSTR_EQUAL;
}

}  // namespace

ProgressAnswer InstallRun::OnExtractionProgress(std::int32_t percentage) {
    window_.OnExtractionProgress(percentage);
#if !defined(SFXKIT_BENCH_WITHOUT_EVENT_PASSES)  // a bench build measures what they cost
    UpdateWindow(window_.Control(WindowControl::ProgressBar));  // painted now, not at the next pass
    const DWORD now = GetTickCount();
    if (DWORD(now - lastEventPass_) >= kEventPassInterval) {
        lastEventPass_ = now;
        ProcessPendingEvents();
    }
#endif
    // Cancel or close: stop after the entry just written.
    return window_.CancelRequested() ? ProgressAnswer::Stop : ProgressAnswer::Nothing;
}

void InstallRun::BeginInstall(ByteView folderText) {
    Report(status_lines::kPreparing);
    EndProcessesByName(state_.ProcessesToEnd, state_.OwnProcessId);
    WaitProcessingEvents(3000);
    InstallToFolder(folderText);
}

void InstallRun::InstallToFolder(ByteView folderText) {
    state_.TargetFolder = TargetFolderOf(folderText);
    const AnsiText stagedArchive = StagedArchivePathOf(state_.TargetFolder, state_.SoftwareName);
    state_.InstallSucceeded = 0;
    state_.InstallSucceeded = WriteStagedArchive(stagedArchive, state_.ArchiveBytes) ? 1 : 0;
    if (!state_.InstallSucceeded) {
        ReportFailure(status_lines::kStagingFailed);
        return;
    }
    Report(status_lines::kStaging);
    Report(status_lines::kExtracting);
    state_.InstallSucceeded = 0;
    lastEventPass_ = GetTickCount();
    window_.SetExtracting(true);
    const std::int32_t result =
        archiveComponent_.ExtractZipToFolder(stagedArchive.c_str(), state_.TargetFolder.c_str());
    window_.SetExtracting(false);
    state_.InstallSucceeded = result == 1 ? 1 : 0;
    // Deleted before the report: a cancel during the report's waits ends the
    // process, and must not leave the archive behind.
    DeleteFileW(WideOf(stagedArchive).c_str());
    // Cancelled during the extraction: what was extracted stays, as after a failure.
    if (window_.CancelRequested()) {
        state_.InstallSucceeded = 0;
        services_.CancelInstaller();
        return;
    }
    if (state_.InstallSucceeded) {
        filesInPlace_ = true;
        Report(status_lines::kExtracted);
    } else {
        ReportFailure(AnsiText(status_lines::kExtractionFailed) + std::to_string(result));
    }
}

void InstallRun::Report(ByteView line) {
    if (log_) log_->Line(line);
    window_.AppendStatus(line);
}

void InstallRun::ReportFailure(ByteView firstLine) {
    Report(firstLine);
    Report(status_lines::kNoRights);
    Report(AnsiText(status_lines::kTryAsAdministrator) + state_.HelpPageAddress);
    Report(status_lines::kClickCancel);
    if (!unattended_) services_.OpenWebPage(state_.HelpPageAddress);
}

void InstallRun::FinishInstall() {
    Report(status_lines::kCreatingShortcut);
    const ShortcutPlan shortcut =
        PlanShortcut(state_.ShortcutSpec, state_.SoftwareName, state_.TargetFolder, GetDesktopFolder());
    // Reported like the other failed steps, but the installation stands.
    if (!CreateShortcutFile(shortcut.linkFile, shortcut.targetPath, shortcut.description))
        Report(status_lines::kShortcutFailed);
    Report(status_lines::kInstalled);
    window_.SetVisible(false);
    if (!unattended_) {
        const AnsiText& target = state_.TargetFolder;
        const auto launch = PlanLaunch(target, state_.RunAfterInstall,
                                       [&target](const AnsiText& path) { return IsProgramInside(target, path); });
        if (launch) LaunchProgram(launch->program, launch->commandLine);
        WaitProcessingEvents(1000);
    }
    services_.EndInstaller(kExitInstalled);
}

}  // namespace sfx
