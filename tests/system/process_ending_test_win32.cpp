// Ending real processes by name: helper programs started by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "process_driver_win32.h"
#include "system/process_ending_win32.h"
#include "test_files_win32.h"

namespace sfx {
namespace {

using test::ChildProcess;

constexpr DWORD kPatience = 10000;

// Copies of the helper under the names a test needs, started on demand.
class NamedTargets {
public:
    NamedTargets() : scratch_("process-ending") {}

    ChildProcess& Start(const std::string& executableName, const std::string& arguments = "") {
        const std::string path = scratch_ / executableName;
        CopyFileA((test::AnsiTestProgramFolder() + "sfx_end_target.exe").c_str(), path.c_str(), FALSE);
        children_.push_back(std::make_unique<ChildProcess>(
            ChildProcess::Start(test::Widened(path), test::Widened(arguments))));
        EXPECT_TRUE(children_.back()->Started()) << executableName;
        return *children_.back();
    }

private:
    test::ScratchFolder scratch_;
    // Destroyed first: what still runs is ended before its folder goes.
    std::vector<std::unique_ptr<ChildProcess>> children_;
};

bool EndedByTermination(const ChildProcess& child) {
    DWORD exitCode = 1;
    return child.WaitForExit(kPatience, exitCode) && exitCode == 0;
}

bool StillRunning(const ChildProcess& child) {
    DWORD exitCode = 0;
    return !child.WaitForExit(0, exitCode);
}

std::string OwnExecutableName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string whole(path);
    return whole.substr(whole.find_last_of('\\') + 1);
}

TEST(ProcessEndingOnWindows, ListsRunningProcessesWithTheirNames) {
    NamedTargets targets;
    const ChildProcess& child = targets.Start("sfx_listed.exe");
    const ProcessList processes = ListSystemProcesses();
    const auto find = [&](DWORD id) {
        return std::find_if(processes.begin(), processes.end(), [&](const ProcessRecord& r) { return r.ProcessId == id; });
    };
    const auto own = find(GetCurrentProcessId());
    ASSERT_NE(own, processes.end());
    EXPECT_EQ(own->ExecutableName, OwnExecutableName());
    const auto listed = find(child.Id());
    ASSERT_NE(listed, processes.end());
    EXPECT_EQ(listed->ExecutableName, "sfx_listed.exe");
    EXPECT_EQ(listed->ParentProcessId, GetCurrentProcessId());
    EXPECT_GE(listed->ThreadCount, 1u);
}

// A record is ended only while its id still names the process listed: not a
// process created after the snapshot under a reused id, nor one of another session.
TEST(ProcessEndingOnWindows, OpensOnlyTheProcessTheRecordLists) {
    NamedTargets targets;
    const ChildProcess& child = targets.Start("sfx_listed.exe");
    const ProcessList processes = ListSystemProcesses();
    const auto listed = std::find_if(processes.begin(), processes.end(),
                                     [&](const ProcessRecord& r) { return r.ProcessId == child.Id(); });
    ASSERT_NE(listed, processes.end());
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(listed->SessionId, session);
    EXPECT_TRUE(OpenListedProcess(*listed));
    ProcessRecord older = *listed;
    older.ListedAt = 0;  // a snapshot from before the child started
    EXPECT_FALSE(OpenListedProcess(older));
    ProcessRecord otherSession = *listed;
    otherSession.SessionId = session + 1;
    EXPECT_FALSE(OpenListedProcess(otherSession));
    EXPECT_TRUE(StillRunning(child));
}

// Two copies of a listed program both end, and are gone when the call returns:
// a copy still exiting would keep its files locked for the extraction.
TEST(ProcessEndingOnWindows, EndsExactlyTheListedNamesAndWaitsUntilTheyAreGone) {
    NamedTargets targets;
    const ChildProcess& first = targets.Start("sfx_twice.exe");
    const ChildProcess& second = targets.Start("sfx_twice.exe");
    const ChildProcess& listedTwice = targets.Start("sfx_again.exe");
    const ChildProcess& afterBlank = targets.Start("sfx_blank.exe");
    const ChildProcess& otherCase = targets.Start("SfxEditor.exe");
    const ChildProcess& afterTrailingComma = targets.Start("sfx_last.exe");

    EndProcessesByName("sfx_twice.exe,sfx_again.exe, sfx_blank.exe,sfxeditor.exe,sfx_again.exe,sfx_last.exe,",
                       GetCurrentProcessId());

    for (const ChildProcess* ended : {&first, &second, &listedTwice, &afterTrailingComma}) {
        DWORD exitCode = 1;
        EXPECT_TRUE(ended->WaitForExit(0, exitCode)) << "still running after the call, id " << ended->Id();
        EXPECT_EQ(exitCode, 0u);
    }
    EXPECT_TRUE(StillRunning(afterBlank));  // the item is " sfx_blank.exe"
    EXPECT_TRUE(StillRunning(otherCase));   // the match is exact
}

// Only the named processes themselves end: a program whose window happens to
// carry the name as its title is left alone.
TEST(ProcessEndingOnWindows, AWindowTitledLikeTheNameDoesNotEndItsOwner) {
    NamedTargets targets;
    const ChildProcess& named = targets.Start("sfx_titled.exe");
    const ChildProcess& windowOwner = targets.Start("sfx_holder.exe", "--window sfx_titled.exe");
    ASSERT_TRUE(test::WaitForTopLevelWindow(
        windowOwner.Id(), [](HWND window) { return test::WindowText(window) == "sfx_titled.exe"; }, kPatience));

    EndProcessesByName("sfx_titled.exe", GetCurrentProcessId());

    EXPECT_TRUE(EndedByTermination(named));
    EXPECT_TRUE(StillRunning(windowOwner));
}

// Listed by its own name, the installer skips its own record and ends any
// other process of that name.
TEST(ProcessEndingOnWindows, NeverEndsTheInstallersOwnProcess) {
    NamedTargets targets;
    const ChildProcess& namesake = targets.Start(OwnExecutableName());
    EndProcessesByName(OwnExecutableName() + ",sfx_not_running.exe", GetCurrentProcessId());
    EXPECT_TRUE(EndedByTermination(namesake));
    EndProcessesByName("", GetCurrentProcessId());
}

}  // namespace
}  // namespace sfx
