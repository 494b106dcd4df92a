#include "stub/install/run_win32.h"

#include <algorithm>
#include <string>
#include <utility>

#include "archive/archive_file_system.h"
#include "plans/install_plan.h"
#include "stub/process/switches.h"
#include "package/self_image_win32.h"
#include "stub/install/uninstall_entry_win32.h"
#include "system/process_ending_win32.h"
#include "system/shell_services_win32.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// A piece of the staging write: about a millisecond of disk writing.
constexpr std::size_t kStagingPiece = std::size_t(1) << 20;

// The archive copied from the installer's own file, a view at a time, in
// pieces small enough that `betweenPieces` (false: stop) is called often.
// A write that fails part-way (a full disk) or is stopped deletes what it
// wrote: only a file this write created or truncated is deleted.
template <typename BetweenPieces>
bool WriteStagedArchive(const AnsiText& path, ByteRange archive, BetweenPieces&& betweenPieces) {
    ByteSource* image = OwnExecutableImage();
    if (!image) return false;
    const std::wstring widePath = WideOf(path);
    UniqueFile file = CreateFileForWriting(widePath.c_str(), FILE_ATTRIBUTE_NORMAL, GENERIC_WRITE | DELETE);
    if (!file) return false;
    // Until it is whole: the system removes it however the process ends.
    const bool marked = MarkForDeletion(file.get(), true);
    const bool written = ForEachView(*image, archive, kPackageWindowSize, [&](ByteView view) {
        for (std::size_t done = 0; done < view.size();) {
            const DWORD part = DWORD(std::min<std::size_t>(view.size() - done, kStagingPiece));
            DWORD written = 0;
            if (!WriteFile(file.get(), view.data() + done, part, &written, nullptr) || written != part) return false;
            done += part;
            if (!betweenPieces()) return false;
        }
        return true;
    });
    if (written && marked && !MarkForDeletion(file.get(), false)) return false;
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

void InstallRun::PassEventsIfDue() {
#if !defined(SFXKIT_BENCH_WITHOUT_EVENT_PASSES)  // a bench build measures what the passes cost
    // Due counted from the end of the last pass, and paced by what a pass
    // costs: often enough to answer at once and repaint, seldom enough that
    // the work does not pay for it.
    if (DWORD(GetTickCount() - lastEventPass_) < eventPassInterval_) return;
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    ShowProgress();
    ProcessPendingEvents();
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    eventPassInterval_ = EventPassInterval(std::uint64_t(end.QuadPart - start.QuadPart) * 1000000 /
                                           std::uint64_t(frequency.QuadPart));
    lastEventPass_ = GetTickCount();
#endif
}

// The bar shows the bytes written, and the final event's 100 (which also
// comes after a failure part-way). Small entries mostly leave it where it
// is, and a large entry moves it at most ten times a second (BarMoveDue).
void InstallRun::ShowProgress() {
    const std::int32_t position = finalEventSeen_ ? 100 : WrittenPercentage(bytesWritten_, totalBytes_);
    const DWORD now = GetTickCount();
    if (!BarMoveDue(shownPosition_, position, DWORD(now - lastBarMove_))) return;
    shownPosition_ = position;
    lastBarMove_ = now;
    window_.OnExtractionProgress(position);
#if !defined(SFXKIT_BENCH_WITHOUT_EVENT_PASSES)
    UpdateWindow(window_.Control(WindowControl::ProgressBar));  // painted now, not at the next pass
#endif
}

ProgressAnswer InstallRun::OnExtractionProgress(std::int32_t percentage) {
    // No event but the final one carries 100.
    finalEventSeen_ = percentage >= 100;
    ShowProgress();
    PassEventsIfDue();
    // Cancel or close: stop after the entry just written.
    return window_.CancelRequested() ? ProgressAnswer::Stop : ProgressAnswer::Nothing;
}

ProgressAnswer InstallRun::OnDataWritten(std::uint64_t written, std::uint64_t total) {
    bytesWritten_ = written;
    totalBytes_ = total;
    PassEventsIfDue();
    // Cancel or close: stop inside the entry; its partly written file goes.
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
    // Deployment tools name new folders (/D=), and the per-user programs
    // folder may not exist yet: the folder is made here, parents included.
    if (!archive_fs::PathExists(state_.TargetFolder.c_str()) && !CreateFolderPath(state_.TargetFolder.c_str())) {
        failed_ = true;
        Report(AnsiText(status_lines::kFolderNotMade) + state_.TargetFolder);
        if (!unattended_) Report(status_lines::kClickCancel);
        return;
    }
    stagedArchive_ = StagedArchivePathOf(state_.TargetFolder, state_.SoftwareName);
    const AnsiText& stagedArchive = stagedArchive_;
    // From the staging write until the staged archive is deleted, cancel and
    // close only ask the run to stop: it deletes the archive, then ends.
    window_.SetExtracting(true);
    lastEventPass_ = GetTickCount();
    eventPassInterval_ = EventPassInterval(0);
    state_.InstallSucceeded = 0;
    const bool staged = WriteStagedArchive(stagedArchive, state_.ArchiveBytes, [this] {
        PassEventsIfDue();
        return !window_.CancelRequested();
    });
    state_.InstallSucceeded = staged ? 1 : 0;
    std::int32_t result = 0;
    if (staged) {
        Report(status_lines::kStaging);
        Report(status_lines::kExtracting);
        state_.InstallSucceeded = 0;
        bytesWritten_ = totalBytes_ = 0;
        finalEventSeen_ = false;
        shownPosition_ = -1;
        if (!window_.CancelRequested())
            result = archiveComponent_.ExtractZipToFolder(stagedArchive.c_str(), state_.TargetFolder.c_str());
        // A stopped run gives 1 too, but only a complete one ends with 100.
        filesInPlace_ = result == 1 && finalEventSeen_;
        state_.InstallSucceeded = filesInPlace_ ? 1 : 0;
        if (state_.InstallSucceeded && state_.Uninstall.requested) {
            std::vector<ArchiveEntry> entries;
            entriesListed_ = ListArchiveEntries(stagedArchive.c_str(), entries);
            installed_ = JudgeInstalledEntries(entries, UninstallerRelativePath(state_.SoftwareName));
        }
        // Deleted before the report: a cancel during the report's waits ends
        // the process, and must not leave the archive behind.
        DeleteFileW(WideOf(stagedArchive).c_str());
    }
    window_.SetExtracting(false);
    // Cancelled: what was extracted stays, as after a failure.
    if (window_.CancelRequested()) {
        state_.InstallSucceeded = 0;
        services_.CancelInstaller();
        return;
    }
    if (!staged)
        ReportFailure(status_lines::kStagingFailed);
    else if (state_.InstallSucceeded)
        Report(status_lines::kExtracted);
    else {
        ReportFailure(AnsiText(status_lines::kExtractionFailed) + std::to_string(result));
    }
}

// Still open files go when the process ends: the archive being read (it is
// open for deletion), a partly written one and an entry's data (both marked).
void InstallRun::RemoveStagedArchive() {
    if (!stagedArchive_.empty()) DeleteFileW(WideOf(stagedArchive_).c_str());
}

void InstallRun::Report(ByteView line) {
    if (log_) log_->Line(line);
    window_.AppendStatus(line);
}

void InstallRun::ReportFailure(ByteView firstLine, bool installationStands) {
    if (!installationStands) failed_ = true;
    Report(firstLine);
    Report(status_lines::kNoRights);
    Report(AnsiText(status_lines::kTryAsAdministrator) + state_.HelpPageAddress);
    // The finish goes on after a failure that leaves the installation
    // standing; a silent run has no cancel to click.
    if (!installationStands && !unattended_) Report(status_lines::kClickCancel);
    if (!unattended_) services_.OpenWebPage(state_.HelpPageAddress);
}

// A failure is reported, but the installation stands.
void InstallRun::WriteUninstallEntryOf(const ShortcutPlan* link, ByteView program) {
    Report(status_lines::kCreatingUninstaller);
    const UninstallEntryResult result = entriesListed_
                                            ? WriteUninstallEntry(state_, std::move(installed_), link, program)
                                            : UninstallEntryResult::UninstallerFailed;
    if (result == UninstallEntryResult::UninstallerFailed) ReportFailure(status_lines::kUninstallerFailed, true);
    if (result == UninstallEntryResult::KeyFailed) ReportFailure(status_lines::kUninstallKeyFailed, true);
    // No lack of rights: the folder's or the link's spelling is one the record cannot hold.
    if (result == UninstallEntryResult::RecordUnreadable) Report(status_lines::kUninstallRecordUnreadable);
    uninstallEntryDone_ = true;
}

void InstallRun::FinishInstall() {
    Report(status_lines::kCreatingShortcut);
    const ShortcutPlan shortcut =
        PlanShortcut(state_.ShortcutSpec, state_.SoftwareName, state_.TargetFolder, GetDesktopFolder());
    // Reported like the other failed steps, but the installation stands.
    const bool linked = CreateShortcutFile(shortcut.linkFile, shortcut.targetPath, shortcut.description);
    if (!linked) Report(status_lines::kShortcutFailed);
    const AnsiText& target = state_.TargetFolder;
    const auto launch = PlanLaunch(target, state_.RunAfterInstall,
                                   [&target](const AnsiText& path) { return IsProgramInside(target, path); });
    if (state_.Uninstall.requested)
        WriteUninstallEntryOf(linked ? &shortcut : nullptr, launch ? ByteView(launch->program) : ByteView());
    Report(unattended_ ? status_lines::kInstalledSilently : status_lines::kInstalled);
    window_.SetVisible(false);
    if (!unattended_) {
        if (launch) {
            const LaunchPath path = LaunchProgramAsDesktopUser(launch->program, launch->arguments, launch->commandLine);
            if (log_)
                log_->Line(path == LaunchPath::DesktopShell ? status_lines::kStartedAsDesktopUser
                                                            : status_lines::kStartedDirectly);
        }
        WaitProcessingEvents(1000);
    }
    services_.EndInstaller(kExitInstalled);
}

}  // namespace sfx
