#include "system/launch_path.h"

namespace sfx {

LaunchPath ChooseLaunchPath(const LaunchSituation& situation, const std::function<bool()>& startThroughShell) {
    const bool askShell = situation.installerElevated && situation.shellPresent && !situation.shellElevated;
    return askShell && startThroughShell() ? LaunchPath::DesktopShell : LaunchPath::Direct;
}

}  // namespace sfx
