/*
 * Binds the process selection to Windows: ListSystemProcesses fills records from a Toolhelp
 * snapshot, and OpenListedProcess turns a record back into a handle after comparing creation time
 * and session. SystemProcesses keeps the handle of a process it has ended in ended_, which
 * WaitForEndedProcesses later waits on. Termination therefore has to come before the wait, on the
 * same object.
 */
#include "system/process_ending_win32.h"

#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

std::uint64_t FileTimeValue(const FILETIME& time) {
    return std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

std::uint32_t SessionOf(DWORD processId) {
    DWORD session = 0;
    return ProcessIdToSessionId(processId, &session) ? session : ProcessRecord::kUnknownSession;
}

ProcessRecord RecordOf(const PROCESSENTRY32W& entry, std::uint64_t listedAt) {
    ProcessRecord record;
    record.ProcessId = entry.th32ProcessID;
    // The name is cut at its first null; the view's MAX_PATH bound keeps the search inside the
    // array even if none is found.
    const std::wstring_view name(entry.szExeFile, MAX_PATH);
    record.ExecutableName = Cp936Of(name.substr(0, name.find(L'\0')));
    record.ModuleId = entry.th32ModuleID;
    record.ParentProcessId = entry.th32ParentProcessID;
    record.BasePriority = entry.pcPriClassBase;
    record.ThreadCount = entry.cntThreads;
    record.SessionId = SessionOf(entry.th32ProcessID);
    record.ListedAt = listedAt;
    return record;
}

// Each process ended is kept open until it has exited.
class SystemProcesses final : public ProcessSystem {
public:
    ProcessList ListSystemProcesses() override { return sfx::ListSystemProcesses(); }

    std::uint32_t OwnSessionId() override { return SessionOf(GetCurrentProcessId()); }

    bool TerminateListedProcess(const ProcessRecord& record) override {
        UniqueHandle process = OpenListedProcess(record);
        if (!process || !TerminateProcess(process.get(), 0)) return false;
        // Kept after a successful request only: TerminateProcess returns before the process is
        // gone, and the handle is what the wait needs.
        ended_.push_back(std::move(process));
        return true;
    }

    void WaitForEndedProcesses(std::uint32_t milliseconds) override {
        const DWORD start = GetTickCount();
        for (const UniqueHandle& process : ended_) {
            // Unsigned subtraction stays right when the tick count wraps to zero. With 2000 ms
            // allowed and 1500 already waited, the next process gets 500.
            const DWORD waited = GetTickCount() - start;
            if (waited >= milliseconds) return;
            WaitForSingleObject(process.get(), milliseconds - waited);
        }
    }

private:
    std::vector<UniqueHandle> ended_;
};

}  // namespace

UniqueHandle OpenListedProcess(const ProcessRecord& record) {
    // One right per later call: TerminateProcess, WaitForSingleObject and GetProcessTimes.
    UniqueHandle process(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, record.ProcessId));
    if (!process) return process;
    // While the handle is open its id names this process alone; it is the
    // listed one only if it already ran when the snapshot was taken.
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user) ||
        FileTimeValue(created) > record.ListedAt || SessionOf(record.ProcessId) != record.SessionId)
        process.reset();
    return process;
}

ProcessList ListSystemProcesses() {
    ProcessList processes;
    const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // This call reports failure as INVALID_HANDLE_VALUE, not null, so it is tested before
    // UniqueHandle takes ownership. The empty list then means that nothing is ended.
    if (taken == INVALID_HANDLE_VALUE) return processes;
    UniqueHandle snapshot(taken);
    // Taken after the snapshot: every process in it was created before.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        processes.push_back(RecordOf(entry, FileTimeValue(now)));
    return processes;
}

void EndProcessesByName(ByteView processesToEnd, std::uint32_t ownProcessId) {
    SystemProcesses system;
    EndProcessesByName(processesToEnd, ownProcessId, system);
}

}  // namespace sfx
