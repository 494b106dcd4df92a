#include "stub/install/services_win32.h"

#include "stub/process/process_win32.h"
#include "stub/process/switches.h"
#include "system/default_folder_win32.h"
#include "system/shell_services_win32.h"

namespace sfx {

void StubServices::LoadPackage() { sfx::LoadPackage(); }

AnsiText StubServices::FindDefaultInstallFolder(ByteView softwareName) {
    return sfx::FindDefaultInstallFolder(softwareName);
}

AnsiText StubServices::BrowseForFolder(HWND owner, ByteView title) { return sfx::BrowseForFolder(owner, title); }

void StubServices::OpenWebPage(ByteView address) { sfx::OpenWebPage(address); }

void StubServices::BeginInstall(ByteView folderText) { run_.BeginInstall(folderText); }

void StubServices::FinishInstall() { run_.FinishInstall(); }

void StubServices::EndInstaller(std::int32_t exitCode) { sfx::EndInstaller(exitCode); }

// Once every file is in place a close during the finish's waits cannot undo
// the installation: the run then ends as installed.
std::int32_t StubServices::UserEndCode() const {
    return run_.Installed() ? kExitInstalled : run_.Failed() ? kExitInstallFailed : kExitCancelled;
}

void StubServices::CancelInstaller() { sfx::EndInstaller(UserEndCode()); }

}  // namespace sfx
