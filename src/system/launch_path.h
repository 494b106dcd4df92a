// How the installed program is started: as the desktop user where the
// installer runs elevated or as another user, directly otherwise.
#pragma once

#include <functional>

namespace sfx {

enum class LaunchPath {
    DesktopShell,  // the desktop's shell took the request to start it, as the user it runs as
    Direct,        // this process started it, with this process's rights
};

struct LaunchSituation {
    bool installerElevated = false;
    bool shellPresent = false;
    // What the shell's token says, when it could be read: across users
    // (another user's credentials typed in for this installer) it cannot.
    bool shellTokenRead = false;
    bool shellElevated = false;
    bool shellSameUser = false;  // the shell's token user is the installer's
};

// The desktop's shell is asked to start the program where it would run
// otherwise than the installer: as another user, or without the elevation
// (drag and drop from the desktop fails into an elevated program, and what it
// writes belongs to the elevated session). A shell whose token cannot be read
// belongs to another user. Without a shell, or when the shell does not take
// the request, the start is direct. `askShell` is called only when the shell
// is asked, and says whether it took the request: its execute is
// asynchronous, so that is all that is known of the start.
LaunchPath ChooseLaunchPath(const LaunchSituation& situation, const std::function<bool()>& askShell);

}  // namespace sfx
