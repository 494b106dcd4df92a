// The display's DPI as the installer window needs it. The functions of newer
// Windows are looked up at run time, so the stub still starts where they are
// missing; there the screen's system DPI stands in.
#pragma once

#include <windows.h>

#include "stub/window/layout.h"

namespace sfx {

// DPI of the system (the primary screen at log-on): GetDpiForSystem, else
// the screen's LOGPIXELSY.
int SystemDpi();
// DPI of the screen the window is on: GetDpiForWindow, else SystemDpi.
int WindowDpi(HWND window);
// Outer size minus client size of a window of this style at `dpi`: from
// AdjustWindowRectExForDpi, else from the frame at the system DPI, scaled.
WindowSize FrameSizeAtDpi(DWORD style, DWORD extendedStyle, int dpi);
// GetSystemMetricsForDpi, else the system's metric scaled from its DPI.
int SystemMetricAtDpi(int index, int dpi);

}  // namespace sfx
