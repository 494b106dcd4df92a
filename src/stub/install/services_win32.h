// The window's services in the stub: the real package, system and run.
#pragma once

#include "stub/install/run_win32.h"
#include "stub/window/window_win32.h"

namespace sfx {

class StubServices final : public InstallerWindowServices {
public:
    StubServices(InstallerState& state, InstallerWindow& window) : run_(state, window, *this) {}

    void LoadPackage() override;
    AnsiText FindDefaultInstallFolder(ByteView softwareName) override;
    AnsiText BrowseForFolder(HWND owner, ByteView title) override;
    void OpenWebPage(ByteView address) override;
    void BeginInstall(ByteView folderText) override;
    void FinishInstall() override;
    void EndInstaller(std::int32_t exitCode) override;
    void CancelInstaller() override;
    void EndSession() override {
        run_.RemoveStagedArchive();
        CancelInstaller();
    }

    // A silent run: its install run opens no web page and starts no program.
    void SetFront(bool silent, InstallLog* log) { run_.SetFront(silent, log); }
    // What reject, cancel or close end with: installed once every file is in
    // place, failed after a reported failure, else cancelled.
    std::int32_t UserEndCode() const;

private:
    InstallRun run_;
};

}  // namespace sfx
