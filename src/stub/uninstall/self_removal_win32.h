// An uninstaller cannot delete its own running file: the original hands the
// run to a temporary copy, which deletes the original once it has ended.
#pragma once

#include <cstdint>

#include "stub/uninstall/start.h"
#include "utils/bytes.h"

namespace sfx {

// The original: copies itself (`ownPath`) where only its account and
// administrators can write (%TEMP%, or the Windows folder's Temp when
// elevated), keeps the copy open without write or delete sharing, removes
// the copies earlier runs left there (plain files of its own owner named
// as copies, by identity; see IsLeftoverCopy), starts the copy with the
// hand-over switch and `switches` (the original's own, as given), passing
// it exactly two handles, and waits for the copy's exit code. The copy's
// file is deleted when this process ends where the system lets it (wine);
// on Windows the copy still runs then, and its file waits for the next run.
// False when the copy could not be made or started: the original then runs
// itself.
bool RunFromTemporaryCopy(ByteView ownPath, ByteView switches, std::int32_t& exitCode);

// The copy, at its start: true when the switch's handles are a pipe whose
// other end belongs to the process handle beside it (a forged switch names
// whatever handles the process happens to have).
bool IsGenuineHandOver(const UninstallHandOver& handOver);

// The copy, at its end: gives `exitCode` back to the original, then, when
// `deleteOriginal`, waits for the original to end and deletes its file,
// the file that process ran (whatever else may have taken its name),
// retrying for a while. True when the original's file is gone.
bool HandBackToOriginal(const UninstallHandOver& handOver, std::int32_t exitCode, bool deleteOriginal);

// Marks a file, or a folder empty by then, for deletion at the next start-up
// of Windows; false when the system refuses (it takes an administrator).
bool RemoveAtNextStartUp(ByteView path);

}  // namespace sfx
