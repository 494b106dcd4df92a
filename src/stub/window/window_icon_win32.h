// The installer window's own icon, from the package's icon file bytes.
#pragma once

#include <windows.h>

#include "utils/bytes.h"

namespace sfx {

// Sets the window's large and small icons from an icon or cursor file. Bytes
// that give no icon change nothing: the window keeps its class icon. At 96
// DPI the images of 32 and 16 pixels with 16 colours or more (else the last
// image) at their own sizes; at another DPI the images nearest the title bar's
// and taskbar's sizes there (32 and 16 pixels times DPI / 96), made that size.
void SetWindowIconBytes(HWND window, ByteView bytes, int dpi = 96);

}  // namespace sfx
