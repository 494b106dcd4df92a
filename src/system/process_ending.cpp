#include "system/process_ending.h"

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

std::uint32_t ChooseProcessToEnd(ByteView name, std::uint32_t titleWindowOwner, const ProcessList& processes,
                                 std::uint32_t ownProcessId) {
    if (name.empty()) return 0;
    if (titleWindowOwner != 0 && titleWindowOwner != ownProcessId) return titleWindowOwner;
    for (const ProcessRecord& record : processes)
        if (record.ProcessId != ownProcessId && EqualIgnoringCase(record.ExecutableName, name))
            return record.ProcessId;
    return 0;
}

void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId, ProcessSystem& system) {
    const ProcessList processes = system.ListSystemProcesses();
    for (ByteView item : SplitProcessNameList(processesToEnd))
        for (const ProcessRecord& record : processes)
            if (record.ExecutableName == item && record.ProcessId != ownProcessId)
                system.TerminateProcessByName(record.ExecutableName, ownProcessId);
}

}  // namespace sfx
