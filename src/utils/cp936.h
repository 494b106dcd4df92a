// Walking code page 936 text character by character: a lead byte of 0x81 or
// above and the byte after it are one character, so an ASCII byte such as
// "\" (0x5C) that is the second half of a double-byte character never counts.
// 0x80 is the euro sign, a character of one byte.
#pragma once

#include "utils/bytes.h"

namespace sfx {

inline bool IsLeadByte(char byte) { return static_cast<unsigned char>(byte) >= 0x81; }

// True when every byte of `text` is part of a code page 936 character: a
// single byte up to 0x80, or a lead byte 0x81..0xFE with a trail byte
// 0x40..0x7E or 0x80..0xFE. Texts from outside (archive names, package
// texts) must be; the escapes of utils/wide_text.h (lead byte 0xFF), a lone
// lead byte or a pair Windows would split all fail. NUL bytes fail too.
bool IsWellFormedCp936(ByteView text);

// Position of the first or last character `ascii` in `text`, or npos.
std::size_t FindFirstCharacter(ByteView text, char ascii, std::size_t from = 0);
std::size_t FindLastCharacter(ByteView text, char ascii);

// True when the last character of `text` is `ascii` (a double-byte character
// whose second byte happens to equal it does not count).
bool EndsWithCharacter(ByteView text, char ascii);

// First occurrence of `needle` in `text` that begins on a character boundary,
// walking from `from`, or npos. With `ignoreCase`, ASCII letters match either
// case; double-byte characters always compare exactly. An empty needle
// matches at `from` when `from` is not past the end.
std::size_t FindCharacterwise(ByteView text, ByteView needle, std::size_t from, bool ignoreCase);

// Equal texts, ASCII letters compared without case, double-byte characters as units.
bool EqualIgnoringCase(ByteView a, ByteView b);

}  // namespace sfx
