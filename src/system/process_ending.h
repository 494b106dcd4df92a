// Ending the running programs that the package names, never the installer.
#pragma once

#include <cstdint>
#include <vector>

#include "utils/bytes.h"

namespace sfx {

struct ProcessRecord {
    std::uint32_t ProcessId = 0;
    AnsiText ExecutableName;  // empty when the system gives none
    std::uint32_t ModuleId = 0;
    std::uint32_t ParentProcessId = 0;
    std::int32_t BasePriority = 0;
    std::uint32_t ThreadCount = 0;
};

// In the order the system's snapshot yields them.
using ProcessList = std::vector<ProcessRecord>;

// The processes-to-end field split at every "," (character-wise), nothing
// trimmed: empty field, no items; ",a" and "a,,b" hold an empty item; "a,"
// holds only "a". The items are views into `field`.
std::vector<ByteView> SplitProcessNameList(ByteView field);

// The ids of the processes whose name equals an item exactly, in item order
// and then snapshot order, each once, never `ownProcessId`.
std::vector<std::uint32_t> ProcessIdsToEnd(ByteView processesToEnd, const ProcessList& processes,
                                           std::uint32_t ownProcessId);

// How long the run waits, in all, for the ended processes to be gone: a
// process being ended still holds its files open for a moment.
inline constexpr std::uint32_t kEndedProcessesWait = 2000;

// What ending processes asks of the system; process_ending_win32.h binds it.
class ProcessSystem {
public:
    virtual ProcessList ListSystemProcesses() = 0;
    // Ends that very process with exit code 0; true when the system says so.
    virtual bool TerminateProcessById(std::uint32_t processId) = 0;
    // Returns once every process ended so far has exited, or the time is up.
    virtual void WaitForEndedProcesses(std::uint32_t milliseconds) = 0;

protected:
    ~ProcessSystem() = default;
};

// Ends each process of one snapshot that the list names (ProcessIdsToEnd),
// then waits for them to be gone.
void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId, ProcessSystem& system);

}  // namespace sfx
