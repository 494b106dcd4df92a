// Turning cover picture bytes into pixels.
#pragma once

#include <cstdint>

#include "installer/pictures/picture.h"
#include "utils/bytes.h"

namespace sfx {

// Decodes BMP, JPEG, PNG, GIF (its first image) and PCX. Icons and cursors
// are drawn by the system and give no pixels here. Semi-transparent PNG
// pixels are blended over `background` (0x00RRGGBB). Returns false, leaving
// `picture` empty, for anything that gives no picture.
bool DecodePicture(ByteView bytes, std::uint32_t background, Picture& picture);

// One decoder per format; each returns false on damaged input.
bool DecodeBmp(ByteView file, Picture& picture);
bool DecodePcx(ByteView file, Picture& picture);
bool DecodePng(ByteView file, std::uint32_t background, Picture& picture);
bool DecodeJpeg(ByteView file, Picture& picture);
bool DecodeGif(ByteView file, Picture& picture);

}  // namespace sfx
