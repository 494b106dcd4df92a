// The uninstall run: what the record lists removed, each step reported as
// the install run reports its steps.
#pragma once

#include "installer/install_log_win32.h"
#include "installer/installer_window_win32.h"
#include "installer/uninstall_plan.h"

namespace sfx {

class UninstallRun {
public:
    UninstallRun(InstallerState& state, InstallerWindow& window) : state_(state), window_(window) {}

    void SetLog(InstallLog* log) { log_ = log; }

    // Ends the record's processes, then carries out the plan. The uninstaller's
    // own file (`uninstaller`) is left to the self-removal, and a folder
    // holding it is not reported as kept. InstallSucceeded becomes 1 when
    // every listed thing is gone, apart from folders with other files in them.
    void Run(const UninstallRecord& record, const UninstallPlan& plan, ByteView uninstaller);
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }

private:
    void Report(ByteView line);
    void Carry(const UninstallStep& step, UninstallKeyRoot root, ByteView uninstaller);

    InstallerState& state_;
    InstallerWindow& window_;
    InstallLog* log_ = nullptr;
    bool finished_ = false;
    bool failed_ = false;
};

// An empty folder removed (a missing one counts as removed); false when it
// stays, `notEmpty` telling whether other files keep it.
bool RemoveFolderIfEmpty(ByteView folder, bool& notEmpty);

}  // namespace sfx
