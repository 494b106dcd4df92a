// Ending processes by name on Windows.
#pragma once

#include "system/process_ending.h"
#include "utils/win32_handles.h"

namespace sfx {

// A snapshot of the running processes (all of them, however many).
ProcessList ListSystemProcesses();

// The process a record of the snapshot lists, open to be ended and waited
// for; null when it cannot be opened or its id now names another process
// (one started since, or in another session).
UniqueHandle OpenListedProcess(const ProcessRecord& record);

// The installer passes ProcessesToEnd and its own process id.
void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId);

}  // namespace sfx
