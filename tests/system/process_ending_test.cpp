// Which processes the name list ends, against a made-up process list.
#include <gtest/gtest.h>

#include "system/process_ending.h"

namespace sfx {
namespace {

constexpr std::uint32_t kOwnId = 100;

ProcessRecord Process(std::uint32_t id, const std::string& name) {
    ProcessRecord record;
    record.ProcessId = id;
    record.ExecutableName = name;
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
    };
    for (const Case& c : cases) {
        const std::vector<ByteView> items = SplitProcessNameList(c.field);
        EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()), c.items) << c.field;
    }
}

TEST(ProcessEnding, ChoosesTheTitledWindowsOwnerThenTheFirstNameWithoutCase) {
    const ProcessList processes = {Process(kOwnId, "setup.exe"), Process(7, "Editor.exe"), Process(8, "editor.exe"),
                                   Process(9, "Setup.EXE")};
    struct Case {
        const char* name;
        std::uint32_t windowOwner;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"editor.exe", 0, 7},
        {"EDITOR.EXE", 0, 7},
        {"editor.exe", 42, 42},   // the window's owner wins
        {"other.exe", 0, 0},
        {"", 42, 0},              // an empty name does nothing
        // The installer itself is never chosen: not by its window...
        {"editor.exe", kOwnId, 7},
        // ...nor by its name; the next process of that name is.
        {"setup.exe", 0, 9},
        {"setup.exe", kOwnId, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseProcessToEnd(c.name, c.windowOwner, processes, kOwnId), c.expected)
            << c.name << " window owner " << c.windowOwner;
    EXPECT_EQ(ChooseProcessToEnd("setup.exe", 0, {Process(kOwnId, "setup.exe")}, kOwnId), 0u);
}

class RecordingProcesses final : public ProcessSystem {
public:
    ProcessList processes;
    int snapshots = 0;
    std::vector<std::string> terminated;

    ProcessList ListSystemProcesses() override {
        ++snapshots;
        return processes;
    }
    int TerminateProcessByName(ByteView name, std::uint32_t ownProcessId) override {
        EXPECT_EQ(ownProcessId, kOwnId);
        terminated.emplace_back(name);
        return 1;
    }
};

TEST(ProcessEnding, EndsEveryExactMatchOfEveryItemExceptTheInstaller) {
    struct Case {
        const char* name;
        std::string field;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Empty", "", {}},
        {"One", "a.exe", {"a.exe"}},
        {"TwoRunning", "b.exe", {"b.exe", "b.exe"}},
        {"ListedTwice", "a.exe,a.exe", {"a.exe", "a.exe"}},
        {"BlankAfterComma", "a.exe, b.exe", {"a.exe"}},
        {"TrailingComma", "a.exe,", {"a.exe"}},
        {"CaseDiffers", "editor.exe", {}},
        {"OwnNameListed", "setup.exe", {}},
        {"EmptyItemMatchesNamelessProcess", ",", {""}},
        {"ListOrderThenProcessOrder", "b.exe,a.exe", {"b.exe", "b.exe", "a.exe"}},
    };
    for (const Case& c : cases) {
        RecordingProcesses system;
        system.processes = {Process(1, "a.exe"), Process(2, "b.exe"), Process(kOwnId, "setup.exe"),
                            Process(3, "b.exe"), Process(4, "Editor.exe"), Process(5, "")};
        EndProcessesByName(c.field, kOwnId, system);
        EXPECT_EQ(system.snapshots, 1) << c.name;
        EXPECT_EQ(system.terminated, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace sfx
