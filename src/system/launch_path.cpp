/*
 * Weighs the shell's token facts first and calls askShell last, so nothing is asked when a direct
 * start is already certain.
 */
#include "system/launch_path.h"

namespace sfx {

LaunchPath ChooseLaunchPath(const LaunchSituation& situation, const std::function<bool()>& askShell) {
    const bool otherUser = !situation.shellTokenRead || !situation.shellSameUser;
    // Only a drop in rights counts: an unelevated installer beside an elevated shell of the same
    // user still starts the program directly.
    const bool otherElevation = situation.installerElevated && !situation.shellElevated;
    const bool throughShell = situation.shellPresent && (otherUser || otherElevation);
    return throughShell && askShell() ? LaunchPath::DesktopShell : LaunchPath::Direct;
}

}  // namespace sfx
