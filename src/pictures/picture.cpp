/*
 * Allocates pictures within the size limits and blends single pixels. The decoders go through
 * AllocateVisiblePicture, which cuts the size to the visible area, lets AllocatePicture check and
 * fill that, then records the uncut size.
 */
#include "pictures/picture.h"

namespace sfx {

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    // The sides are tested before the product is taken.
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

bool AllocatePicture(Picture& picture, std::uint64_t width, std::uint64_t height, std::uint32_t fill) {
    picture = Picture{};
    if (!PictureSizeAllowed(width, height)) return false;
    picture.width = std::uint32_t(width);
    picture.height = std::uint32_t(height);
    picture.pixels.assign(std::size_t(width * height), fill);
    picture.fullWidth = width;
    picture.fullHeight = height;
    return true;
}

bool AllocateVisiblePicture(Picture& picture, std::uint64_t width, std::uint64_t height, VisibleArea visible,
                            std::uint32_t fill) {
    const std::uint64_t shownWidth = width < visible.width ? width : visible.width;
    const std::uint64_t shownHeight = height < visible.height ? height : visible.height;
    // The limits apply to the part kept, so a larger picture passes when its visible corner fits.
    if (!AllocatePicture(picture, shownWidth, shownHeight, fill)) return false;
    picture.fullWidth = width;
    picture.fullHeight = height;
    return true;
}

std::uint32_t BlendOver(std::uint32_t pixel, std::uint32_t alpha, std::uint32_t background) {
    auto channel = [alpha](std::uint32_t front, std::uint32_t back) {
        // Adding 127 rounds to nearest: front 200 over back 100 at alpha 127 is 38200 / 255,
        // giving 150 instead of 149.
        return (front * alpha + back * (255 - alpha) + 127) / 255;
    };
    return PackRgb(channel(RedOf(pixel), RedOf(background)), channel(GreenOf(pixel), GreenOf(background)),
                   channel(BlueOf(pixel), BlueOf(background)));
}

}  // namespace sfx
