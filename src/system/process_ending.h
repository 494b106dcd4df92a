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
    std::uint32_t SessionId = kUnknownSession;  // the logon session the process runs in
    // When the snapshot was taken (a FILETIME count): a process created
    // later under the same id is not the one listed.
    std::uint64_t ListedAt = 0;

    static constexpr std::uint32_t kUnknownSession = 0xFFFFFFFF;
};

// In the order the system's snapshot yields them.
using ProcessList = std::vector<ProcessRecord>;

// The processes-to-end field split at every "," (character-wise), nothing
// trimmed: empty field, no items; ",a" and "a,,b" hold an empty item; "a,"
// holds only "a". The items are views into `field`.
std::vector<ByteView> SplitProcessNameList(ByteView field);

// The processes whose name equals an item exactly, in item order and then
// snapshot order, each once, never `ownProcessId`, and only those of the
// installer's own session: a run as administrator or system account must not
// end other users' programs.
std::vector<ProcessRecord> ProcessesToEnd(ByteView processesToEnd, const ProcessList& processes,
                                          std::uint32_t ownProcessId, std::uint32_t ownSessionId);

// How long the run waits, in all, for the ended processes to be gone: a
// process being ended still holds its files open for a moment.
inline constexpr std::uint32_t kEndedProcessesWait = 2000;

// What ending processes asks of the system; process_ending_win32.h binds it.
class ProcessSystem {
public:
    virtual ProcessList ListSystemProcesses() = 0;
    virtual std::uint32_t OwnSessionId() = 0;
    // Ends the listed process with exit code 0, provided the process its id
    // names now is still that one; true when the system says it ended.
    virtual bool TerminateListedProcess(const ProcessRecord& record) = 0;
    // Returns once every process ended so far has exited, or the time is up.
    virtual void WaitForEndedProcesses(std::uint32_t milliseconds) = 0;

protected:
    ~ProcessSystem() = default;
};

// Ends each process of one snapshot that the list names (ProcessesToEnd),
// then waits for them to be gone.
void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId, ProcessSystem& system);

}  // namespace sfx
