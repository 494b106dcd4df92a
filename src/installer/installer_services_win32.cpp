#include "installer/installer_services_win32.h"

#include "installer/installer_app_win32.h"

namespace sfx {

void StubServices::LoadPackage() { sfx::LoadPackage(); }

// Until the system services land: the plain Program Files proposal.
AnsiText StubServices::FindDefaultInstallFolder(ByteView softwareName) {
    return "C:\\Program Files\\" + AnsiText(softwareName);
}

AnsiText StubServices::BrowseForFolder(HWND, ByteView) { return {}; }

void StubServices::OpenWebPage(ByteView) {}

void StubServices::BeginInstall(ByteView) {}

void StubServices::FinishInstall() {}

void StubServices::EndInstaller(std::int32_t exitCode) { sfx::EndInstaller(exitCode); }

}  // namespace sfx
