// Ending processes by name on Windows.
#pragma once

#include "system/process_ending.h"

namespace sfx {

// A snapshot of the running processes (all of them, however many).
ProcessList ListSystemProcesses();

// The installer passes ProcessesToEnd and its own process id.
void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId);

}  // namespace sfx
