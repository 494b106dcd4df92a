#include "system/process_ending_win32.h"

#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

ProcessRecord RecordOf(const PROCESSENTRY32W& entry) {
    ProcessRecord record;
    record.ProcessId = entry.th32ProcessID;
    const std::wstring_view name(entry.szExeFile, MAX_PATH);
    record.ExecutableName = Cp936Of(name.substr(0, name.find(L'\0')));
    record.ModuleId = entry.th32ModuleID;
    record.ParentProcessId = entry.th32ParentProcessID;
    record.BasePriority = entry.pcPriClassBase;
    record.ThreadCount = entry.cntThreads;
    return record;
}

// Each process ended is kept open until it has exited.
class SystemProcesses final : public ProcessSystem {
public:
    ProcessList ListSystemProcesses() override { return sfx::ListSystemProcesses(); }

    bool TerminateProcessById(std::uint32_t processId) override {
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
        if (!process || !TerminateProcess(process.get(), 0)) return false;
        ended_.push_back(std::move(process));
        return true;
    }

    void WaitForEndedProcesses(std::uint32_t milliseconds) override {
        const DWORD start = GetTickCount();
        for (const UniqueHandle& process : ended_) {
            const DWORD waited = GetTickCount() - start;
            if (waited >= milliseconds) return;
            WaitForSingleObject(process.get(), milliseconds - waited);
        }
    }

private:
    std::vector<UniqueHandle> ended_;
};

}  // namespace

ProcessList ListSystemProcesses() {
    ProcessList processes;
    const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (taken == INVALID_HANDLE_VALUE) return processes;
    UniqueHandle snapshot(taken);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        processes.push_back(RecordOf(entry));
    return processes;
}

void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId) {
    SystemProcesses system;
    EndProcessesByName(processesToEnd, ownProcessId, system);
}

}  // namespace sfx
