// The encodings a text file (--licence, --agreement) may come in: read into
// UTF-8 before it is stored as code page 936.
#pragma once

#include <string>
#include <string_view>

#include "utils/bytes.h"

namespace sfx::packer {

enum class TextEncoding { Utf8, Gbk, Utf16 };

// "utf-8", "gbk" or "utf-16", letter case aside.
bool ParseTextEncoding(std::string_view name, TextEncoding& encoding);

// The UTF-8 text of a file's `contents`. UTF-16 follows its BOM, and is
// little-endian without one (as Windows writes it); the BOM is dropped.
// False with a one-line reason that says where (line and column): for UTF-8
// that is not valid, also whether the file reads as GBK or UTF-16 and which
// --encoding takes it.
bool DecodeTextFile(ByteView contents, TextEncoding encoding, std::string& utf8, std::string& problem);

// "line L, column C" of byte `offset` in UTF-8 `text`, both 1-based, the
// column counted in characters; "column C" alone without `namesLine`.
std::string PositionText(std::string_view text, std::size_t offset, bool namesLine = true);

}  // namespace sfx::packer
