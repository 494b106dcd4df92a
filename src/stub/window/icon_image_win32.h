// Icons made by the system from the images of an icon file.
#pragma once

#include <windows.h>

#include "utils/bytes.h"
#include "utils/win32_handles.h"

namespace sfx {

inline void DestroyIconHandle(HICON icon) { ::DestroyIcon(icon); }
using UniqueIcon = UniqueAny<HICON, DestroyIconHandle>;

// An icon of the size the image's own header gives, or `side` × `side`
// pixels when `side` is not 0 (CreateIconFromResourceEx, then
// CreateIconFromResource unless the image has 16 bits per pixel), or null.
// `size`, when given, receives the image's own size.
UniqueIcon MakeIconFromImage(ByteView image, SIZE* size = nullptr, int side = 0);

}  // namespace sfx
