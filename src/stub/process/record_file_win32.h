// What a path is, not how it is spelled (the identity of the file it opens,
// the final path of an open handle), and the uninstall record read so from
// the record file beside an uninstaller, as the uninstaller reads it and as
// a reinstall reads the earlier one.
#pragma once

#include <windows.h>

#include "plans/uninstall_record.h"
#include "utils/bytes.h"
#include "utils/win32_handles.h"

namespace sfx {

// Opens a file or folder, sharing everything; `followLink` false: a link at
// the path's end is opened as itself.
UniqueFile OpenSharingAll(ByteView path, bool followLink, DWORD access);

// What an open handle names, as PathOfFinalName gives it; empty when the
// system does not say.
AnsiText FinalPathOfHandle(HANDLE handle);
// The final path of what `path` names (links on the way followed, as
// Windows opens it); empty when it cannot be opened.
AnsiText FinalPathOf(ByteView path);

// The volume serial number and file index of what `path` opens (a folder
// too); `followLink` false: a link at its end is taken as itself. Opened
// only for the question and closed again. False when it cannot be opened.
bool ReadFileIdentity(ByteView path, bool followLink, BY_HANDLE_FILE_INFORMATION& identity);
bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

enum class RecordFileResult { Loaded, Missing, Damaged };

// Reads the record file at `path` (absolute, as spelled: a folder, "\" and
// kUninstallRecordFileName): opened as itself, a link at its end not
// followed, without write or delete sharing; it must be what
// IsUsableRecordFile takes against the final path of that folder, and hold a
// record that LoadUninstallRecord takes. Missing when there is no such file. `held` keeps the file open (with
// DELETE access when `forRemoval`) after a Loaded read, so that it can go
// by this handle.
RecordFileResult ReadUninstallRecordFile(ByteView path, bool forRemoval, UninstallRecord& record, UniqueFile& held);

}  // namespace sfx
