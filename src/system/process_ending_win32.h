// Ending processes by name on Windows.
#pragma once

#include "system/process_ending.h"

namespace sfx {

// A snapshot of the running processes (all of them, however many).
ProcessList ListSystemProcesses();

// Ends the process chosen for `name` (see ChooseProcessToEnd) with exit code
// 0; 1 when the system reports it ended. Never ends `ownProcessId`.
int TerminateProcessByName(ByteView name, std::uint32_t ownProcessId);

// The installer passes ProcessesToEnd and its own process id.
void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId);

}  // namespace sfx
