// How the installed program is started: as the desktop user where the
// installer runs elevated, directly otherwise.
#pragma once

#include <functional>

namespace sfx {

enum class LaunchPath {
    DesktopShell,  // the desktop's shell started it, as the user it runs as
    Direct,        // this process started it, with this process's rights
};

struct LaunchSituation {
    bool installerElevated = false;
    bool shellPresent = false;
    bool shellElevated = false;
};

// An elevated installer asks the desktop's shell to start the program, so it
// does not inherit the elevation (drag and drop from the desktop fails into
// an elevated program, and what it writes belongs to the elevated session).
// The shell is not asked when the installer is not elevated, when there is
// no shell, or when the shell is elevated too; a shell start that fails
// falls back on the direct one. `startThroughShell` is called only when the
// shell is asked, and says whether the program started.
LaunchPath ChooseLaunchPath(const LaunchSituation& situation, const std::function<bool()>& startThroughShell);

}  // namespace sfx
