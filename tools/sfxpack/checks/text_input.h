// Turning the user's UTF-8 texts into the code page 936 bytes the installer
// shows, and back for display.
#pragma once

#include <string>
#include <string_view>

#include "utils/bytes.h"

namespace sfx::packer {

// Why a text cannot be stored, e.g. "U+1F600 cannot be written in code page
// 936", and the byte offset in the UTF-8 input where that character starts.
struct TextProblem {
    std::string reason;
    std::size_t offset = 0;
};

// Code page 936 bytes of UTF-8 `text`. Refuses invalid UTF-8, U+0000 (the
// installer's texts end at NUL) and characters code page 936 cannot hold.
bool ConvertToCodePage936(std::string_view text, AnsiText& result, TextProblem& problem);

bool IsValidUtf8(std::string_view text);
// Offset of the first byte that is not well-formed UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view text);

// A text file's contents: a leading UTF-8 BOM dropped, every line end
// (LF, lone CR or CR LF) made CR LF.
std::string PrepareTextFile(std::string_view contents);

// A file name (valid UTF-8) with its letters upper-cased as Windows does when
// it compares file names (one character for another, never a change of
// length), for the letters code page 936 holds: two names have the same key
// when Windows takes them for one.
std::string FileNameCaseKey(std::string_view name);

// Appends the UTF-8 form of a code point (at most U+10FFFF) to `text`.
void AppendUtf8(char32_t codePoint, std::string& text);

// "U+XXXX" for a code point.
std::string CodePointName(char32_t codePoint);

}  // namespace sfx::packer
