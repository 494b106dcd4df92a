/*
 * Fills the area with the background, then overwrites it with source pixels found by taking each
 * coordinate modulo the picture's size.
 */
#include "pictures/tile_picture.h"

namespace sfx {

Picture TilePicture(const Picture& picture, std::uint32_t width, std::uint32_t height, std::uint32_t background) {
    Picture area;
    // Returning early for an empty picture keeps the modulo below from dividing by 0.
    if (!AllocatePicture(area, width, height, background) || picture.Empty()) return area;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* source = picture.pixels.data() + std::size_t(y % picture.height) * picture.width;
        std::uint32_t* target = area.Row(y);
        for (std::uint32_t x = 0; x < width; ++x) target[x] = source[x % picture.width];
    }
    return area;
}

}  // namespace sfx
