// The install run and the finish, on the GUI thread inside the install
// button's click.
#pragma once

#include "archive/zip_extraction.h"
#include "plans/install_plan.h"
#include "stub/window/installer_state.h"
#include "stub/process/log_win32.h"
#include "plans/uninstall_entry.h"
#include "stub/window/window_win32.h"

namespace sfx {

class InstallRun final : public ExtractionProgressHandler {
public:
    InstallRun(InstallerState& state, InstallerWindow& window, InstallerWindowServices& services)
        : state_(state), window_(window), services_(services) {}

    // Unattended: no web page after a failure, no program started at the end.
    // Status lines also go to `log` when there is one.
    void SetFront(bool unattended, InstallLog* log) {
        unattended_ = unattended;
        log_ = log;
    }

    void BeginInstall(ByteView folderText);
    void InstallToFolder(ByteView folderText);
    // Shortcut, launch, end; does not return in the stub.
    void FinishInstall();
    // The one answer to whether the installation happened, whatever ends the
    // installer: every file in place and, when the package asks for it, its
    // uninstall entry written (or its failure reported).
    bool Installed() const { return filesInPlace_ && (!state_.Uninstall.requested || uninstallEntryDone_); }
    // The run reported a failure that leaves no installation standing.
    bool Failed() const { return failed_; }
    // The session is ending: what a cancel removes goes before the process ends.
    void RemoveStagedArchive();

    // The archive component's events move the progress bar.
    bool ComponentWindowExists() const override { return window_.Handle() != nullptr; }
    ProgressAnswer OnExtractionProgress(std::int32_t percentage) override;
    ProgressAnswer OnDataWritten(std::uint64_t written, std::uint64_t total) override;

private:
    // Handles pending events and repaints when the next pass is due (see
    // EventPassInterval).
    void PassEventsIfDue();
    void ShowProgress();
    void Report(ByteView line);
    // The failure line and its hints; a failure that leaves the
    // installation standing asks for no cancel.
    void ReportFailure(ByteView firstLine, bool installationStands = false);
    void WriteUninstallEntryOf(const ShortcutPlan* link, ByteView program);

    InstallerState& state_;
    InstallerWindow& window_;
    DWORD lastEventPass_ = 0;
    DWORD eventPassInterval_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t totalBytes_ = 0;
    bool finalEventSeen_ = false;
    std::int32_t shownPosition_ = -1;
    DWORD lastBarMove_ = 0;
    bool unattended_ = false;
    bool filesInPlace_ = false;
    bool uninstallEntryDone_ = false;
    bool failed_ = false;
    InstallLog* log_ = nullptr;
    AnsiText stagedArchive_;
    // What the archive put in place, for the uninstall record; listed only
    // when the package asks for the entry.
    InstalledEntries installed_;
    bool entriesListed_ = false;
    InstallerWindowServices& services_;
    ZipArchiveComponent archiveComponent_{this};  // ZIP压缩
};

}  // namespace sfx
