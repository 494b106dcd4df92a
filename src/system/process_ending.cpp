/*
 * Turns the comma-separated name list into process records and ends them through ProcessSystem.
 * EndProcessesByName takes one snapshot, lets ProcessesToEnd filter it by name, session and id,
 * asks for the termination of each match, and then waits once for the whole group.
 */
#include "system/process_ending.h"

#include <algorithm>

#include "utils/cp936.h"

namespace sfx {

std::vector<ByteView> SplitProcessNameList(ByteView field) {
    std::vector<ByteView> items;
    std::size_t start = 0;
    while (start < field.size()) {
        const std::size_t comma = FindFirstCharacter(field, ',', start);
        if (comma == ByteView::npos) {
            items.push_back(field.substr(start));
            break;
        }
        items.push_back(field.substr(start, comma - start));
        // With "a," start becomes 2, the field's size, so the loop ends without adding an empty
        // item.
        start = comma + 1;
    }
    return items;
}

std::vector<ProcessRecord> ProcessesToEnd(ByteView processesToEnd, const ProcessList& processes,
                                          std::uint32_t ownProcessId, std::uint32_t ownSessionId) {
    std::vector<ProcessRecord> chosen;
    // Needed for a name listed twice: "a.exe,a.exe" meets the same records again in the second
    // pass.
    const auto alreadyChosen = [&](std::uint32_t id) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const ProcessRecord& r) { return r.ProcessId == id; });
    };
    for (ByteView item : SplitProcessNameList(processesToEnd))
        for (const ProcessRecord& record : processes)
            if (record.ExecutableName == item && record.ProcessId != ownProcessId &&
                record.SessionId == ownSessionId && !alreadyChosen(record.ProcessId))
                chosen.push_back(record);
    return chosen;
}

void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId, ProcessSystem& system) {
    const std::vector<ProcessRecord> chosen =
        ProcessesToEnd(processesToEnd, system.ListSystemProcesses(), ownProcessId, system.OwnSessionId());
    if (chosen.empty()) return;
    for (const ProcessRecord& record : chosen) system.TerminateListedProcess(record);
    // One wait after the last request: the 2000 ms are shared, not spent per process. A failed
    // termination does not stop the loop before it.
    system.WaitForEndedProcesses(kEndedProcessesWait);
}

}  // namespace sfx
