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
        start = comma + 1;
    }
    return items;
}

std::vector<std::uint32_t> ProcessIdsToEnd(ByteView processesToEnd, const ProcessList& processes,
                                           std::uint32_t ownProcessId) {
    std::vector<std::uint32_t> ids;
    for (ByteView item : SplitProcessNameList(processesToEnd))
        for (const ProcessRecord& record : processes)
            if (record.ExecutableName == item && record.ProcessId != ownProcessId &&
                std::find(ids.begin(), ids.end(), record.ProcessId) == ids.end())
                ids.push_back(record.ProcessId);
    return ids;
}

void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId, ProcessSystem& system) {
    const std::vector<std::uint32_t> ids = ProcessIdsToEnd(processesToEnd, system.ListSystemProcesses(), ownProcessId);
    if (ids.empty()) return;
    for (std::uint32_t id : ids) system.TerminateProcessById(id);
    system.WaitForEndedProcesses(kEndedProcessesWait);
}

}  // namespace sfx
