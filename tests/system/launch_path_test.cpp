// The path the installed program's start takes.
#include <gtest/gtest.h>

#include "system/launch_path.h"

namespace sfx {
namespace {

// Situations: {installer elevated, shell present, shell token read, shell
// elevated, shell of the installer's user}.
TEST(LaunchPath, TheShellIsAskedWhereTheProgramWouldRunAsAnotherUserOrWithoutTheElevation) {
    // Besides the five flags, each row holds shellTakes, the answer the shell gives if asked, and
    // shellAsked, whether the question may be put at all. The shell is asked only if it is
    // present, and then either when the installer is elevated and the shell is not, or when the
    // shell belongs to another user. An unreadable token comes with both later flags false, so it
    // lands in the asked group.
    const struct {
        const char* what;
        LaunchSituation situation;
        bool shellTakes;
        bool shellAsked;
        LaunchPath path;
    } cases[] = {
        {"elevated, shell not elevated", {true, true, true, false, true}, true, true, LaunchPath::DesktopShell},
        {"elevated, the shell does not take it", {true, true, true, false, true}, false, true, LaunchPath::Direct},
        {"elevated, shell elevated too", {true, true, true, true, true}, true, false, LaunchPath::Direct},
        {"elevated, no shell", {true, false, false, false, false}, true, false, LaunchPath::Direct},
        {"not elevated", {false, true, true, false, true}, true, false, LaunchPath::Direct},
        {"not elevated, shell elevated", {false, true, true, true, true}, true, false, LaunchPath::Direct},
        {"not elevated, no shell", {false, false, false, false, false}, true, false, LaunchPath::Direct},
        // Over the shoulder: an administrator's credentials in a standard user's session.
        {"elevated as another user, shell unreadable", {true, true, false, false, false}, true, true,
         LaunchPath::DesktopShell},
        {"elevated as another user, shell unreadable, does not take it", {true, true, false, false, false}, false,
         true, LaunchPath::Direct},
        {"elevated as another user, shell elevated", {true, true, true, true, false}, true, true,
         LaunchPath::DesktopShell},
        {"not elevated, another user", {false, true, true, false, false}, true, true, LaunchPath::DesktopShell},
        {"another user, no shell", {true, false, false, false, false}, true, false, LaunchPath::Direct},
    };
    // Every row that expects no question has shellTakes true, so a wrongly asked shell would also
    // turn the expected Direct into DesktopShell.
    for (const auto& c : cases) {
        bool asked = false;
        // The callback stands for handing the start to the shell. Its false answer must fall back
        // to Direct, as in the second row.
        const LaunchPath path = ChooseLaunchPath(c.situation, [&] {
            asked = true;
            return c.shellTakes;
        });
        EXPECT_EQ(path, c.path) << c.what;
        EXPECT_EQ(asked, c.shellAsked) << c.what;
    }
}

}  // namespace
}  // namespace sfx
