// Icon and cursor files: the directory of their images, and which images the
// window takes for its large and small icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/bytes.h"

namespace sfx {

struct IconDirectoryEntry {
    std::uint8_t width = 0;        // the width byte; 0 stands for 256
    std::uint8_t colourCount = 0;  // 0 for 256 colours and more
    ByteView image;                // the image data, cut to what the file holds
};

// The entries of an icon (type 1) or cursor (type 2) file; empty when `file`
// is neither, has no image, or its directory runs past the end of the file.
std::vector<IconDirectoryEntry> ReadIconDirectory(ByteView file);

// Index of the first entry `width` bytes wide with at least 16 colours, else
// of the last entry. `entries` must not be empty.
std::size_t ChooseIconEntry(const std::vector<IconDirectoryEntry>& entries, std::uint8_t width);

inline std::size_t ChooseLargeIconEntry(const std::vector<IconDirectoryEntry>& entries) {
    return ChooseIconEntry(entries, 32);
}
inline std::size_t ChooseSmallIconEntry(const std::vector<IconDirectoryEntry>& entries) {
    return ChooseIconEntry(entries, 16);
}

// Index of the entry whose width is nearest `size` pixels (a width byte of 0
// counting as 256): the icon for screens of more than 96 DPI. Between two
// equally near, the larger, which loses less when the system shrinks it;
// between equal widths, the first. `entries` must not be empty.
std::size_t ChooseNearestIconEntry(const std::vector<IconDirectoryEntry>& entries, int size);

// The size an image is drawn at and how its pixels are stored.
struct IconImageInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;  // half the bitmap's height: colours and mask are stacked
    std::uint32_t bitCount = 0;
    bool png = false;  // a PNG image inside the icon file (no bitmap header)
};

// False when the image has no usable header, or its colour bitmap and mask
// would reach past the image data: the system must never read beyond it.
bool ReadIconImageInfo(ByteView image, IconImageInfo& info);

}  // namespace sfx
