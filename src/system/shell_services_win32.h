// Thin operations over the Windows shell for the installer window, the
// install run and the finish. Each blocks until the system answers.
#pragma once

#include <windows.h>

#include "system/launch_path.h"
#include "utils/bytes.h"

namespace sfx {

// The folder picker: the chosen folder (no trailing separator except for a
// drive root), empty when cancelled or when the choice has no file-system path.
using FolderPicker = AnsiText (*)(HWND owner, ByteView title);

// Runs the current picker, the system's unless a test replaced it.
AnsiText BrowseForFolder(HWND owner, ByteView title);
// Replaces the picker (window tests); null puts the system's back.
void ReplaceFolderPicker(FolderPicker picker);
// The system's picker, modal to every top-level window of this process. The
// owner is used only when it is a window.
AnsiText ShowSystemFolderPicker(HWND owner, ByteView title);

// The current user's desktop folder ending in "\", empty on failure.
AnsiText GetDesktopFolder();

// Saves a shell link to `targetPath`, started in the target's folder (".lnk"
// appended when `linkPath` holds no "."); 1 when saved. COM must be initialised on the calling thread.
int CreateShortcutFile(ByteView linkPath, ByteView targetPath, ByteView description);
// The path a shell link file points at, as stored; empty when it cannot be
// read. COM must be initialised on the calling thread.
AnsiText ReadShortcutTarget(ByteView linkPath);

// Starts `commandLine` unchanged in the current directory and waits at most
// 1000 ms for it to be ready for input; 1 when the process was created.
int LaunchProgram(ByteView commandLine);
// The same, starting exactly `program` (no search of the command line).
int LaunchProgram(ByteView program, ByteView commandLine);

// Starts `program` in its own folder as the desktop user: through the
// desktop's shell (its own execute, with `arguments`) where this process
// runs as another user than the shell or elevated where the shell is not
// (see ChooseLaunchPath), else as LaunchProgram(program, commandLine) does.
// Says which path it took. The shell's calls run on a thread of their own,
// waited for a bounded time: a shell that does not answer by then counts as
// having taken the request.
// A call made on a thread of its own; `call` must outlive that thread, which
// goes on when the wait is over.
struct AnsweredCall {
    bool (*function)();
    bool answer = false;
};
// The call's answer, or `unanswered` when it has not answered within the time.
bool AnswerWithin(DWORD milliseconds, AnsweredCall& call, bool unanswered);

LaunchPath LaunchProgramAsDesktopUser(ByteView program, ByteView arguments, ByteView commandLine);

// Opens `address` (the hyperlink control's address) through the shell, else
// with the browser registered for web pages; empty does nothing. 1 on success.
int OpenWebPage(ByteView address);

}  // namespace sfx
