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

// The process `TerminateProcessByName` ends for `name`: the owner of the
// top-level window titled `name` (`titleWindowOwner`, 0 when there is none),
// else the first process whose name equals `name` without case. The
// installer's own process is never chosen; 0 when nothing qualifies.
std::uint32_t ChooseProcessToEnd(ByteView name, std::uint32_t titleWindowOwner, const ProcessList& processes,
                                 std::uint32_t ownProcessId);

// What ending processes asks of the system; process_ending_win32.h binds it.
class ProcessSystem {
public:
    virtual ProcessList ListSystemProcesses() = 0;
    virtual int TerminateProcessByName(ByteView name, std::uint32_t ownProcessId) = 0;

protected:
    ~ProcessSystem() = default;
};

// For each listed name in order, and each process of one snapshot whose name
// equals it exactly, asks for that name to be ended, skipping the installer.
void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId, ProcessSystem& system);

}  // namespace sfx
