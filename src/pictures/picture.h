// A decoded picture: top-down rows of 32-bit pixels 0x00RRGGBB. On a
// little-endian machine that is B, G, R, 0 in memory, the layout of a 32-bit
// top-down DIB, so Windows can draw the buffer as it is.
#pragma once

#include <cstdint>
#include <vector>

namespace sfx {

// The cover canvas 画板版权图片 is 94 × 300 pixels.
inline constexpr std::uint32_t kCoverCanvasWidth = 94;
inline constexpr std::uint32_t kCoverCanvasHeight = 300;

// The part of a picture that is shown: its top-left corner of at most
// width × height pixels. Decoders keep only that part, so a cover of any size
// costs memory for the canvas alone.
struct VisibleArea {
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr VisibleArea kCoverCanvasArea{kCoverCanvasWidth, kCoverCanvasHeight};

// Pictures made in memory (visible parts, tiled canvases) stay within these
// limits (64 MB at most), whatever size a damaged header claims.
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint32_t kMaxPicturePixels = 16u * 1024 * 1024;

inline constexpr std::uint32_t PackRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red << 16 | green << 8 | blue;
}
inline constexpr std::uint32_t RedOf(std::uint32_t pixel) { return pixel >> 16 & 0xFF; }
inline constexpr std::uint32_t GreenOf(std::uint32_t pixel) { return pixel >> 8 & 0xFF; }
inline constexpr std::uint32_t BlueOf(std::uint32_t pixel) { return pixel & 0xFF; }

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
    // The size of the whole picture the pixels were taken from: more than
    // width × height when only its visible part was decoded.
    std::uint64_t fullWidth = 0;
    std::uint64_t fullHeight = 0;

    bool Empty() const { return pixels.empty(); }
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
    std::uint32_t& At(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t(y) * width + x]; }
    std::uint32_t* Row(std::uint32_t y) { return pixels.data() + std::size_t(y) * width; }
};

// True when a picture of this size may be made: both sides at least 1 and
// within the limits above.
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Sizes `picture` to width × height filled with `fill`; false (and an empty
// picture) when the size is not allowed.
bool AllocatePicture(Picture& picture, std::uint64_t width, std::uint64_t height, std::uint32_t fill = 0);

// Sizes `picture` to the part of a width × height picture that `visible`
// shows, filled with `fill`; false (and an empty picture) when either side of
// the picture or of the area is 0.
bool AllocateVisiblePicture(Picture& picture, std::uint64_t width, std::uint64_t height, VisibleArea visible,
                            std::uint32_t fill = 0);

// `pixel` (0x00RRGGBB) with `alpha` (0 transparent .. 255 opaque) over `background`.
std::uint32_t BlendOver(std::uint32_t pixel, std::uint32_t alpha, std::uint32_t background);

}  // namespace sfx
