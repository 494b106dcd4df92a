// An uninstaller cannot delete its own running file: the original hands the
// run to a temporary copy, which deletes the original once it has ended.
#pragma once

#include <cstdint>

#include "installer/uninstaller_start.h"
#include "utils/bytes.h"

namespace sfx {

// The original: copies itself (`ownPath`) into %TEMP%, starts the copy with
// the hand-over switch and `switches` (the original's own, as given) and
// waits for the copy's exit code. False when the copy could not be made or
// started: the original then runs itself.
bool RunFromTemporaryCopy(ByteView ownPath, ByteView switches, std::int32_t& exitCode);

// The copy, at its end: gives `exitCode` back to the original, then, when
// `deleteOriginal`, waits for the original to end and deletes its file.
// True when the original's file is gone.
bool HandBackToOriginal(const UninstallHandOver& handOver, std::int32_t exitCode, bool deleteOriginal);

// Marks a file, or a folder empty by then, for deletion at the next start-up
// of Windows; false when the system refuses (it takes an administrator).
bool RemoveAtNextStartUp(ByteView path);

}  // namespace sfx
