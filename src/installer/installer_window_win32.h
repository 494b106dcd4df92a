// The installer window 窗口 and its controller.
#pragma once

#include <windows.h>

namespace sfx {

inline constexpr char kInstallerWindowClass[] = "SfxkitInstallerWindow";

// Creates the window with its controls, hidden, then runs OnWindowCreated.
// Returns null when the window cannot be created.
HWND CreateInstallerWindow(HINSTANCE instance);

}  // namespace sfx
