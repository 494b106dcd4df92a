#include "stub/uninstall/app_win32.h"

#include <optional>

#include "stub/uninstall/guard_folders_win32.h"
#include "stub/process/process_win32.h"
#include "package/self_image_win32.h"
#include "stub/uninstall/self_removal_win32.h"
#include "stub/uninstall/removal_win32.h"
#include "stub/uninstall/run_win32.h"
#include "stub/uninstall/start.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_reader.h"
#include "stub/process/record_file_win32.h"
#include "system/shell_services_win32.h"
#include "system/uninstall_key_win32.h"

namespace sfx {
namespace {

class UninstallerServices final : public InstallerWindowServices {
public:
    void LoadPackage() override;
    AnsiText FindDefaultInstallFolder(ByteView) override { return record.folder; }
    AnsiText BrowseForFolder(HWND, ByteView) override { return {}; }
    void OpenWebPage(ByteView address) override { sfx::OpenWebPage(address); }
    void BeginInstall(ByteView) override {
        // Resolved when the run starts, so the folders are what they are then.
        remover.emplace(record.folder, guardFolders);
        run.SetOwnFileStays(handOverState != HandOverSwitchState::Valid && !IsProcessElevated());
        run.Run(record, plan, *remover, ownUninstaller);
    }
    void FinishInstall() override;
    void EndInstaller(std::int32_t exitCode) override;
    // Once the run is through, a close ends it as it went.
    std::int32_t UserEndCode() const {
        return !run.Finished() ? kExitCancelled : run.Failed() ? kExitInstallFailed : kExitInstalled;
    }
    void CancelInstaller() override { EndInstaller(UserEndCode()); }
    // Reads the record beside the uninstaller that runs (for the copy: its
    // original) and holds its file open.
    void LoadRecord();
    // Once the uninstaller's own file goes: the record goes with it, by the
    // handle it was read through.
    void RemoveRecordFile() {
        if (recordFile) MarkForDeletion(recordFile.get(), true);
        recordFile.reset();
    }

    UninstallRecord record;
    // The package names the record file as an uninstaller of this layout does.
    bool namesRecordFile = false;
    PackageLoadResult loaded = PackageLoadResult::Damaged;
    UniqueFile recordFile;
    std::vector<AnsiText> guardFolders;
    UninstallPlan plan;
    std::optional<InstallationRemover> remover;
    AnsiText ownUninstaller;
    HandOverSwitchState handOverState = HandOverSwitchState::Absent;
    UninstallHandOver handOver;
    bool silent = false;
    InstallerState& state = ProcessState();
    InstallerWindow& window = ProcessWindow();
    // Declared after state and window, because its initialiser uses both references.
    UninstallRun run{state, window};
};

UninstallerServices& Uninstaller() {
    static UninstallerServices uninstaller;
    return uninstaller;
}

void UninstallerServices::LoadPackage() {
    // The licence fields carry the confirmation caption and question here. They come from the
    // record, which RunUninstaller has checked before it creates the window.
    state.LicenceTitle = UninstallCaption(record);
    state.LicenceText = UninstallQuestion(record);
    state.SoftwareName = record.softwareName;
}

// The record file must lie in the folder of the file that runs, and the
// record must name that very file as its uninstaller: an uninstaller copied
// elsewhere with its record removes nothing.
void UninstallerServices::LoadRecord() {
    // The copy's original gave its own path, and the hand-over is genuine.
    const AnsiText running = handOverState == HandOverSwitchState::Valid ? handOver.originalPath : OwnModulePath();
    const std::size_t separator = FindLastCharacter(running, '\\');
    BY_HANDLE_FILE_INFORMATION named{}, runningIdentity{};
    const bool own = namesRecordFile && separator != ByteView::npos &&
                     ReadUninstallRecordFile(AnsiText(ByteView(running).substr(0, separator + 1)) +
                                                 AnsiText(kUninstallRecordFileName),
                                             true, record, recordFile) == RecordFileResult::Loaded &&
                     ReadFileIdentity(UninstallerPathOf(record), false, named) &&
                     ReadFileIdentity(running, true, runningIdentity) && IsSameFile(named, runningIdentity);
    // The record is not looked at unless loaded; its file stays open only then.
    if (!own) recordFile.reset();
    loaded = own ? PackageLoadResult::Loaded : PackageLoadResult::Damaged;
}

void UninstallerServices::FinishInstall() {
    if (!silent) WaitProcessingEvents(1000);
    EndInstaller(kExitInstalled);
}

void UninstallerServices::EndInstaller(std::int32_t exitCode) { sfx::EndInstaller(exitCode); }

// The last thing before the process ends: the uninstaller's own file goes
// once everything it listed is gone; a failed run keeps it for another try.
void RemoveOwnFiles(std::int32_t exitCode) {
    UninstallerServices& uninstaller = Uninstaller();
    const bool done = uninstaller.run.Finished() && !uninstaller.run.Failed();
    const AnsiText ownPath = OwnModulePath();
    if (uninstaller.handOverState == HandOverSwitchState::Valid) {
        const bool originalGone = HandBackToOriginal(
            uninstaller.handOver, exitCode,
            done && IsOwnUninstaller(uninstaller.record, uninstaller.guardFolders, uninstaller.handOver.originalPath));
        if (originalGone) uninstaller.RemoveRecordFile();
        if (originalGone && uninstaller.remover) {
            for (const UninstallStep& step : uninstaller.plan.steps)
                if (step.kind == UninstallStepKind::RemoveFolderIfEmpty) uninstaller.remover->RemoveFolderIfEmpty(step.path);
        }
        // This copy's own file: it cannot be deleted while it runs on Windows
        // (under wine the original's handle takes it along), and a delete at
        // the next start-up would go by its name, in a folder where users
        // create files. The next run's hand-over removes it by what it is.
    } else if (done) {
        // The record stays while its uninstaller does.
        if (RemoveAtNextStartUp(ownPath)) uninstaller.RemoveRecordFile();
        // Its folder, emptied by then (the name is the path's last part).
        RemoveAtNextStartUp(ownPath.substr(0, ownPath.size() - GetExecutableName().size() - 1));
    }
}

}  // namespace

bool PrepareUninstaller(AnsiText& commandLine) {
    ByteSource* image = OwnExecutableImage();
    // The scan the installer loads its fields from anyway tells an
    // uninstaller by its record-file field; an uninstaller of the older
    // layout, whose package was its record, is one whose record is damaged.
    const PackageScan& scan = OwnPackageScan();
    const ByteRange recordFileName = scan.Field(PackageField::UninstallRecordFile);
    const bool olderLayout = !scan.Field(PackageField::UninstallRecord).Empty();
    if (!image || (recordFileName.Empty() && !olderLayout)) return false;
    UninstallerServices& uninstaller = Uninstaller();
    uninstaller.namesRecordFile = !olderLayout && ScannedCheckHolds(*image, scan, BuiltInPackageSalt()) &&
                                  image->View(recordFileName.offset, std::size_t(recordFileName.length)) ==
                                      kUninstallRecordFileName;
    uninstaller.handOverState = TakeHandOverSwitch(commandLine, uninstaller.handOver, commandLine);
    if (uninstaller.handOverState == HandOverSwitchState::Valid && !IsGenuineHandOver(uninstaller.handOver))
        uninstaller.handOverState = HandOverSwitchState::Malformed;
    uninstaller.LoadRecord();
    return true;
}

AnsiText OwnUninstallerName() {
    const UninstallerServices& uninstaller = Uninstaller();
    // In the temporary copy the executable's name is the copy's, so the original's path is passed
    // along for the log and the messages.
    return UninstallerName(GetExecutableName(), uninstaller.handOverState == HandOverSwitchState::Valid
                                                    ? ByteView(uninstaller.handOver.originalPath)
                                                    : ByteView());
}

void RefuseInstallerOnlySwitches(InstallerSwitches& switches) {
    // Only marked here: a silent run then ends with 87 in RunStub, while an interactive one
    // carries on.
    if (switches.targetFolder) switches.invalid = true;
    // The hidden switch comes only from the original, and then genuine.
    if (Uninstaller().handOverState == HandOverSwitchState::Malformed) EndProcessAfterShutdown(kExitInvalidSwitch);
}

void HandOverToTemporaryCopy(const InstallerSwitches& switches, ByteView commandLine, ByteView ownPath) {
    UninstallerServices& uninstaller = Uninstaller();
    if (uninstaller.handOverState != HandOverSwitchState::Absent || uninstaller.loaded != PackageLoadResult::Loaded ||
        (switches.silent && switches.invalid) || switches.help)
        return;
    std::int32_t exitCode = 0;
    // The copy opens the record itself, without delete sharing: this process
    // lets go of it first, and takes it again when it runs itself.
    uninstaller.recordFile.reset();
    if (RunFromTemporaryCopy(ownPath, commandLine.substr(SkipProgramName(commandLine)), exitCode))
        EndProcessAfterShutdown(exitCode);
    uninstaller.LoadRecord();
}

void RunUninstaller(HINSTANCE instance, bool silent, InstallLog& log) {
    UninstallerServices& uninstaller = Uninstaller();
    uninstaller.silent = silent;
    if (uninstaller.loaded != PackageLoadResult::Loaded) {
        ReportFatalError(DamagedRecordMessage(OwnUninstallerName()), kDamagedRecordCaption);
        EndProcessAfterShutdown(kExitPackageDamaged);
    }
    const UninstallRecord& record = uninstaller.record;
    // The guard folders come first, since the plan is made from them and BeginInstall and
    // RemoveOwnFiles use them again.
    uninstaller.guardFolders = SystemGuardFolders(record.folder);
    uninstaller.plan = PlanUninstall(record, uninstaller.guardFolders);
    uninstaller.ownUninstaller = UninstallerPathOf(record);
    uninstaller.run.SetLog(&log);
    // Set only once the record has loaded, so the earlier endings leave the uninstaller's file
    // alone.
    SetBeforeExit(RemoveOwnFiles);
    InstallerWindow& window = uninstaller.window;
    window.SetServices(uninstaller);
    if (!window.Create(instance, false)) EndWithoutWindow();
    if (silent) {
        window.RunInstall(record.folder);
        // FinishInstall ends the process, so a return from RunInstall means it was not reached and
        // the run counts as failed.
        uninstaller.EndInstaller(kExitInstallFailed);
    }
    window.AskToConfirm(captions::kUninstall);
    window.SetVisible(true);
    RunMessageLoop();
    EndProcessAfterShutdown(uninstaller.UserEndCode());
}

}  // namespace sfx
