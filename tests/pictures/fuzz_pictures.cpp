// Any cover or icon bytes from a package: recognising, decoding, tiling and
// reading icon directories must never crash, read out of bounds or allocate
// beyond the size limits.
#include <cstddef>
#include <cstdint>

#include "installer/pictures/decode_picture.h"
#include "installer/pictures/icon_directory.h"
#include "installer/pictures/tile_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sfx::ByteView bytes(reinterpret_cast<const char*>(data), size);
    sfx::Picture picture;
    sfx::DecodePicture(bytes, 0xF0F0F0, sfx::kCoverCanvasArea, picture);
    sfx::TilePicture(picture, sfx::kCoverCanvasWidth, sfx::kCoverCanvasHeight, 0xF0F0F0);

    const std::vector<sfx::IconDirectoryEntry> entries = sfx::ReadIconDirectory(bytes);
    if (!entries.empty()) {
        sfx::IconImageInfo info;
        sfx::ReadIconImageInfo(entries[sfx::ChooseLargeIconEntry(entries)].image, info);
        sfx::ReadIconImageInfo(entries[sfx::ChooseSmallIconEntry(entries)].image, info);
    }
    return 0;
}
