// Placeholder until the pictures land.
#include <windows.h>

#include "utils/bytes.h"

namespace sfx {
void SetCoverPictureBytes(HWND, ByteView) {}
void SetWindowIconBytes(HWND, ByteView) {}
}  // namespace sfx
