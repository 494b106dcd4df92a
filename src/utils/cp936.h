// Walking code page 936 text character by character: a lead byte of 0x80 or
// above and the byte after it are one character, so an ASCII byte such as
// "\" (0x5C) that is the second half of a double-byte character never counts.
#pragma once

#include "utils/bytes.h"

namespace sfx {

inline bool IsLeadByte(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Position of the first or last character `ascii` in `text`, or npos.
std::size_t FindFirstCharacter(ByteView text, char ascii, std::size_t from = 0);
std::size_t FindLastCharacter(ByteView text, char ascii);

}  // namespace sfx
