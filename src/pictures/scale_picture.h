// Enlarging the cover for screens of more than 96 DPI.
#pragma once

#include "pictures/picture.h"

namespace sfx {

// `picture` resized to width × height with bilinear filtering: each target
// pixel takes the four source pixels around its centre, weighted by
// distance; at the edges the outer pixels are repeated. Integer arithmetic
// only, so every build computes the same pixels. Empty when `picture` is or
// the size is not allowed.
Picture ScalePicture(const Picture& picture, std::uint32_t width, std::uint32_t height);

}  // namespace sfx
