// Which processes the name list ends, against a made-up process list.
#include <gtest/gtest.h>

#include "system/process_ending.h"

namespace sfx {
namespace {

constexpr std::uint32_t kOwnId = 100;

constexpr std::uint32_t kOwnSession = 1;

ProcessRecord Process(std::uint32_t id, const std::string& name, std::uint32_t session = kOwnSession) {
    ProcessRecord record;
    record.ProcessId = id;
    record.ExecutableName = name;
    record.SessionId = session;
    return record;
}

TEST(ProcessEnding, SplitsTheNameListAtEveryComma) {
    struct Case {
        std::string field;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"", {}},
        {"a.exe", {"a.exe"}},
        {"a.exe,b.exe", {"a.exe", "b.exe"}},
        {"a.exe, b.exe", {"a.exe", " b.exe"}},
        {"a.exe,", {"a.exe"}},
        {",a.exe", {"", "a.exe"}},
        {"a.exe,,b.exe", {"a.exe", "", "b.exe"}},
        {",", {""}},
        // "\xA3\x2C" is one character: its second byte is no comma.
        {"x\xA3\x2C" "y,z", {"x\xA3\x2C" "y", "z"}},
        // The euro sign 0x80 is one byte: the comma after it is a comma.
        {"a\x80,b.exe", {"a\x80", "b.exe"}},
    };
    for (const Case& c : cases) {
        const std::vector<ByteView> items = SplitProcessNameList(c.field);
        EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()), c.items) << c.field;
    }
}

class RecordingProcesses final : public ProcessSystem {
public:
    ProcessList processes;
    int snapshots = 0;
    std::vector<std::string> calls;

    ProcessList ListSystemProcesses() override {
        ++snapshots;
        return processes;
    }
    std::uint32_t OwnSessionId() override { return kOwnSession; }
    bool TerminateListedProcess(const ProcessRecord& record) override {
        calls.push_back("end " + std::to_string(record.ProcessId));
        return true;
    }
    void WaitForEndedProcesses(std::uint32_t milliseconds) override {
        calls.push_back("wait " + std::to_string(milliseconds));
    }
};

// Each matching record's own process is ended, by its id, once; then the run
// waits for them all (a bounded time) before it writes any file.
TEST(ProcessEnding, EndsEveryExactMatchByItsIdOnceThenWaits) {
    struct Case {
        const char* name;
        std::string field;
        std::vector<std::string> expected;
    };
    const std::string wait = "wait " + std::to_string(kEndedProcessesWait);
    const Case cases[] = {
        {"Empty", "", {}},
        {"One", "a.exe", {"end 1", wait}},
        {"TwoRunning", "b.exe", {"end 2", "end 3", wait}},
        {"ListedTwice", "a.exe,a.exe", {"end 1", wait}},
        {"BlankAfterComma", "a.exe, b.exe", {"end 1", wait}},
        {"TrailingComma", "a.exe,", {"end 1", wait}},
        {"CaseDiffers", "editor.exe", {}},
        {"OwnNameListed", "setup.exe", {"end 6", wait}},  // another process of the installer's name
        {"EmptyItemMatchesNamelessProcess", ",", {"end 5", wait}},
        {"ListOrderThenProcessOrder", "b.exe,a.exe", {"end 2", "end 3", "end 1", wait}},
        // Other users' programs (an elevated or system-account run sees them) stay.
        {"OnlyTheOwnSession", "c.exe", {"end 9", wait}},
    };
    for (const Case& c : cases) {
        RecordingProcesses system;
        system.processes = {Process(1, "a.exe"), Process(2, "b.exe"),     Process(kOwnId, "setup.exe"),
                            Process(3, "b.exe"), Process(4, "Editor.exe"), Process(5, ""),
                            Process(6, "setup.exe"), Process(7, "c.exe", 0), Process(8, "c.exe", 2),
                            Process(9, "c.exe"), Process(10, "c.exe", ProcessRecord::kUnknownSession)};
        EndProcessesByName(c.field, kOwnId, system);
        EXPECT_EQ(system.snapshots, 1) << c.name;
        EXPECT_EQ(system.calls, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace sfx
