// Any cover bytes from a package: recognising, decoding and tiling them must
// never crash, read out of bounds or allocate beyond the size limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pictures/decode_picture.h"
#include "pictures/tile_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sfx::ByteView bytes(reinterpret_cast<const char*>(data), size);
    sfx::Picture picture;
    const bool decoded = sfx::DecodePicture(bytes, 0xF0F0F0, sfx::kCoverCanvasArea, picture);
    // A decoded picture is whole: every pixel of its stated size is there.
    if (decoded != !picture.Empty() ||
        (decoded && (!sfx::PictureSizeAllowed(picture.width, picture.height) ||
                     picture.pixels.size() != std::size_t(picture.width) * picture.height)))
        std::abort();
    sfx::TilePicture(picture, sfx::kCoverCanvasWidth, sfx::kCoverCanvasHeight, 0xF0F0F0);
    return 0;
}
