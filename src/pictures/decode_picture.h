// Turning cover picture bytes into pixels.
#pragma once

#include <cstdint>

#include "pictures/picture.h"
#include "utils/bytes.h"

namespace sfx {

// Decodes BMP, JPEG, PNG, GIF (its first image) and PCX, keeping only the
// part `visible` shows: rows from the top and columns from the left, so a
// picture of any size gives its top-left corner. Icons and cursors are drawn
// by the system and give no pixels here. Semi-transparent PNG pixels are
// blended over `background` (0x00RRGGBB). Returns false, leaving `picture`
// empty, for anything that gives no picture.
bool DecodePicture(ByteView bytes, std::uint32_t background, VisibleArea visible, Picture& picture);

// One decoder per format; each returns false on damaged input. What lies
// beyond the visible part need not be read, so damage there may go unseen.
bool DecodeBmp(ByteView file, VisibleArea visible, Picture& picture);
bool DecodePcx(ByteView file, VisibleArea visible, Picture& picture);
bool DecodePng(ByteView file, std::uint32_t background, VisibleArea visible, Picture& picture);
bool DecodeJpeg(ByteView file, VisibleArea visible, Picture& picture);
bool DecodeGif(ByteView file, VisibleArea visible, Picture& picture);

}  // namespace sfx
