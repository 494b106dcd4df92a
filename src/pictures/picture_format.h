// Which kind of picture file a byte buffer holds, told from its first eight bytes.
#pragma once

#include "utils/bytes.h"

namespace sfx {

enum class PictureFormat { None, Bmp, Jpeg, Png, Gif, Icon, Cursor, Pcx };

// None for fewer than eight bytes and for anything not recognised.
PictureFormat RecognisePictureFormat(ByteView bytes);

}  // namespace sfx
