// The uninstall run: what the record lists removed, each step reported as
// the install run reports its steps.
#pragma once

#include "stub/process/log_win32.h"
#include "stub/window/window_win32.h"
#include "stub/uninstall/plan.h"
#include "stub/uninstall/removal_win32.h"

namespace sfx {

class UninstallRun {
public:
    UninstallRun(InstallerState& state, InstallerWindow& window) : state_(state), window_(window) {}

    void SetLog(InstallLog* log) { log_ = log; }
    // The uninstaller's own file will stay (no temporary copy removes it and
    // no administrator can have it removed at the next start-up): the entry
    // then stays too, leading to it, and the run says so.
    void SetOwnFileStays(bool stays) { ownFileStays_ = stays; }

    // Ends the record's processes, then carries out the plan through
    // `remover`. The uninstaller's own file (`uninstaller`) and its record
    // file are left to the self-removal, and a folder holding it is not reported as kept. The key
    // goes only when everything else went and while it names `uninstaller`.
    // InstallSucceeded becomes 1 when every listed thing is gone, apart from
    // folders with other files in them and what lies outside the folder.
    void Run(const UninstallRecord& record, const UninstallPlan& plan, const InstallationRemover& remover,
             ByteView uninstaller);
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }

private:
    void Report(ByteView line);
    void Carry(const UninstallStep& step, UninstallKeyRoot root, const InstallationRemover& remover,
               ByteView uninstaller);

    InstallerState& state_;
    InstallerWindow& window_;
    InstallLog* log_ = nullptr;
    bool finished_ = false;
    bool failed_ = false;
    bool ownFileStays_ = false;
};

// True when the key's UninstallString names `uninstaller` (the same file,
// or the same spelling when either is gone): a newer installation elsewhere
// owns the key otherwise.
bool KeyNamesUninstaller(UninstallKeyRoot root, ByteView keyPath, ByteView uninstaller);

}  // namespace sfx
