/*
 * Checks two helpers for a program's start and end: splitting a module path into folder and file
 * name, and a shutdown routine that takes effect once.
 */
#include "stub/process/process_parts.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(SplitModulePath, SplitsAtTheLastBackslash) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\Downloads\\setup.exe", "C:\\Downloads", "setup.exe"},
        {"C:\\setup.exe", "C:", "setup.exe"},
        {"setup.exe", "", "setup.exe"},
        {"\\\\server\\share\\a b\\setup 1.exe", "\\\\server\\share\\a b", "setup 1.exe"},
        // 0x5C as the second byte of a double-byte character is not a separator.
        {"C:\\\x81\x5C\\\x81\x5C.exe", "C:\\\x81\x5C", "\x81\x5C.exe"},
    };
    for (const auto& c : cases) {
        const ModulePathParts parts = SplitModulePath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.executableName, c.name) << c.path;
    }
}

// The registered lambda captures nothing, so it counts through a variable outside the test body.
int shutdownRuns = 0;

TEST(ShutdownRoutine, RunsOnceWhicheverWayOutComesFirst) {
    ShutdownRoutine shutdown;
    // This early call must not use up the single run: the count still has to reach 1 after
    // registration.
    shutdown.RunOnce();  // nothing registered yet
    shutdown.Register([] { ++shutdownRuns; });
    shutdown.RunOnce();
    shutdown.RunOnce();
    EXPECT_EQ(shutdownRuns, 1);
}

}  // namespace
}  // namespace sfx
