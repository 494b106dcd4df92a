// The installer window's own icon, from the package's icon file bytes.
#pragma once

#include <windows.h>

#include "utils/bytes.h"

namespace sfx {

// Sets the window's large and small icons from an icon or cursor file. Bytes
// that give no icon change nothing: the window keeps its class icon.
void SetWindowIconBytes(HWND window, ByteView bytes);

}  // namespace sfx
