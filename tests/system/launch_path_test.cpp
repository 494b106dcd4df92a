// The path the installed program's start takes.
#include <gtest/gtest.h>

#include "system/launch_path.h"

namespace sfx {
namespace {

TEST(LaunchPath, OnlyAnElevatedInstallerAsksAnUnelevatedShell) {
    const struct {
        const char* what;
        LaunchSituation situation;
        bool shellStarts;
        bool shellAsked;
        LaunchPath path;
    } cases[] = {
        {"elevated, shell not elevated", {true, true, false}, true, true, LaunchPath::DesktopShell},
        {"elevated, the shell's start fails", {true, true, false}, false, true, LaunchPath::Direct},
        {"elevated, shell elevated too", {true, true, true}, true, false, LaunchPath::Direct},
        {"elevated, no shell", {true, false, false}, true, false, LaunchPath::Direct},
        {"not elevated", {false, true, false}, true, false, LaunchPath::Direct},
        {"not elevated, shell elevated", {false, true, true}, true, false, LaunchPath::Direct},
        {"not elevated, no shell", {false, false, false}, true, false, LaunchPath::Direct},
    };
    for (const auto& c : cases) {
        bool asked = false;
        const LaunchPath path = ChooseLaunchPath(c.situation, [&] {
            asked = true;
            return c.shellStarts;
        });
        EXPECT_EQ(path, c.path) << c.what;
        EXPECT_EQ(asked, c.shellAsked) << c.what;
    }
}

}  // namespace
}  // namespace sfx
