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

    UninstallRecord record;
    PackageLoadResult loaded = PackageLoadResult::Damaged;
    std::vector<AnsiText> guardFolders;
    UninstallPlan plan;
    std::optional<InstallationRemover> remover;
    AnsiText ownUninstaller;
    HandOverSwitchState handOverState = HandOverSwitchState::Absent;
    UninstallHandOver handOver;
    bool silent = false;
    InstallerState& state = ProcessState();
    InstallerWindow& window = ProcessWindow();
    UninstallRun run{state, window};
};

UninstallerServices& Uninstaller() {
    static UninstallerServices uninstaller;
    return uninstaller;
}

void UninstallerServices::LoadPackage() {
    state.LicenceTitle = UninstallCaption(record);
    state.LicenceText = UninstallQuestion(record);
    state.SoftwareName = record.softwareName;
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
        if (originalGone && uninstaller.remover) {
            for (const UninstallStep& step : uninstaller.plan.steps)
                if (step.kind == UninstallStepKind::RemoveFolderIfEmpty) uninstaller.remover->RemoveFolderIfEmpty(step.path);
        }
        // This copy's own file: it cannot be deleted while it runs on Windows
        // (under wine the original's handle takes it along), and a delete at
        // the next start-up would go by its name, in a folder where users
        // create files. The next run's hand-over removes it by what it is.
    } else if (done) {
        RemoveAtNextStartUp(ownPath);
        // Its folder, emptied by then (the name is the path's last part).
        RemoveAtNextStartUp(ownPath.substr(0, ownPath.size() - GetExecutableName().size() - 1));
    }
}

}  // namespace

bool PrepareUninstaller(AnsiText& commandLine) {
    ByteSource* image = OwnExecutableImage();
    // The scan the installer loads its fields from anyway finds the record,
    // whatever its size, and the record is read from that scan.
    const PackageScan& scan = OwnPackageScan();
    if (!image || scan.Field(PackageField::UninstallRecord).Empty()) return false;
    UninstallerServices& uninstaller = Uninstaller();
    uninstaller.loaded = LoadUninstallRecordFromScan(*image, scan, BuiltInPackageSalt(), uninstaller.record);
    uninstaller.handOverState = TakeHandOverSwitch(commandLine, uninstaller.handOver, commandLine);
    if (uninstaller.handOverState == HandOverSwitchState::Valid && !IsGenuineHandOver(uninstaller.handOver))
        uninstaller.handOverState = HandOverSwitchState::Malformed;
    return true;
}

AnsiText OwnUninstallerName() {
    const UninstallerServices& uninstaller = Uninstaller();
    return UninstallerName(GetExecutableName(), uninstaller.handOverState == HandOverSwitchState::Valid
                                                    ? ByteView(uninstaller.handOver.originalPath)
                                                    : ByteView());
}

void RefuseInstallerOnlySwitches(InstallerSwitches& switches) {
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
    if (RunFromTemporaryCopy(ownPath, commandLine.substr(SkipProgramName(commandLine)), exitCode))
        EndProcessAfterShutdown(exitCode);
}

void RunUninstaller(HINSTANCE instance, bool silent, InstallLog& log) {
    UninstallerServices& uninstaller = Uninstaller();
    uninstaller.silent = silent;
    if (uninstaller.loaded != PackageLoadResult::Loaded) {
        ReportFatalError(DamagedRecordMessage(OwnUninstallerName()), kDamagedRecordCaption);
        EndProcessAfterShutdown(kExitPackageDamaged);
    }
    const UninstallRecord& record = uninstaller.record;
    uninstaller.guardFolders = SystemGuardFolders(record.folder);
    uninstaller.plan = PlanUninstall(record, uninstaller.guardFolders);
    uninstaller.ownUninstaller = UninstallerPathOf(record);
    uninstaller.run.SetLog(&log);
    SetBeforeExit(RemoveOwnFiles);
    InstallerWindow& window = uninstaller.window;
    window.SetServices(uninstaller);
    if (!window.Create(instance, false)) EndWithoutWindow();
    if (silent) {
        window.RunInstall(record.folder);
        uninstaller.EndInstaller(kExitInstallFailed);
    }
    window.AskToConfirm(captions::kUninstall);
    window.SetVisible(true);
    RunMessageLoop();
    EndProcessAfterShutdown(uninstaller.UserEndCode());
}

}  // namespace sfx
