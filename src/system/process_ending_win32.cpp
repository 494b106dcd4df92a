#include "system/process_ending_win32.h"

#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include "utils/win32_handles.h"

namespace sfx {
namespace {

#if !defined(_WIN64)
static_assert(sizeof(PROCESSENTRY32) == 296, "the ANSI process entry of the 32-bit stub");
#endif

ProcessRecord RecordOf(const PROCESSENTRY32& entry) {
    ProcessRecord record;
    record.ProcessId = entry.th32ProcessID;
    record.ExecutableName = AnsiText(TextOf(ByteView(entry.szExeFile, sizeof entry.szExeFile)));
    record.ModuleId = entry.th32ModuleID;
    record.ParentProcessId = entry.th32ParentProcessID;
    record.BasePriority = entry.pcPriClassBase;
    record.ThreadCount = entry.cntThreads;
    return record;
}

std::uint32_t OwnerOfWindowTitled(const AnsiText& title) {
    HWND window = FindWindowA(nullptr, title.c_str());
    DWORD owner = 0;
    if (window) GetWindowThreadProcessId(window, &owner);
    return owner;
}

class SystemProcesses final : public ProcessSystem {
public:
    ProcessList ListSystemProcesses() override { return sfx::ListSystemProcesses(); }
    int TerminateProcessByName(ByteView name, std::uint32_t ownProcessId) override {
        return sfx::TerminateProcessByName(name, ownProcessId);
    }
};

}  // namespace

ProcessList ListSystemProcesses() {
    ProcessList processes;
    const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (taken == INVALID_HANDLE_VALUE) return processes;
    UniqueHandle snapshot(taken);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry))
        processes.push_back(RecordOf(entry));
    return processes;
}

int TerminateProcessByName(ByteView name, std::uint32_t ownProcessId) {
    if (name.empty()) return 0;
    const AnsiText title(name);
    const std::uint32_t owner = OwnerOfWindowTitled(title);
    // The snapshot is only needed when no other process owns such a window.
    const bool windowDecides = owner != 0 && owner != ownProcessId;
    const std::uint32_t chosen =
        ChooseProcessToEnd(name, owner, windowDecides ? ProcessList{} : ListSystemProcesses(), ownProcessId);
    if (chosen == 0) return 0;
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, chosen));
    return process && TerminateProcess(process.get(), 0) ? 1 : 0;
}

void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId) {
    SystemProcesses system;
    EndProcessesByName(processesToEnd, ownProcessId, system);
}

}  // namespace sfx
