// Covering an area with copies of a picture, as the cover canvas draws it.
#pragma once

#include "pictures/picture.h"

namespace sfx {

// A width × height picture: `picture` at its natural size, its top-left corner
// on the area's top-left corner, repeated to the right and downwards, cut off
// at the edges. Without a picture the area is `background`.
Picture TilePicture(const Picture& picture, std::uint32_t width, std::uint32_t height, std::uint32_t background);

}  // namespace sfx
