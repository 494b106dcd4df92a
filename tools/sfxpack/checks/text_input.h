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
// Length of the well-formed UTF-8 sequence at `at` and its code point, or 0
// for an ill-formed one (overlong forms, surrogates, values past U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint);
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

// What sfxpack prints as plain text holds no control character raw: a name
// or a package text could otherwise retitle or clear the terminal of whoever
// reads it (ESC ] 0 ; ... BEL, ESC [ 2 J) or forge a line. --json and the
// package file escape in their own syntax.
enum class LineFeeds { Kept, Escaped };

// `text` (UTF-8) with every control character written as \u00XX (C0
// controls, DEL and the C1 controls U+0080..U+009F; the line feed too unless
// `lineFeeds` keeps it) and every byte that is not well-formed UTF-8 as \xXX.
// A backslash stays as it is (paths are full of them). The one escaping of
// plain-text output: what sfxpack prints passes it (commands/shown_text.h,
// line feeds kept), and the names and texts a message or inspect's listing
// quotes pass it first, so that a line feed in them forges no line.
std::string ShownText(std::string_view text, LineFeeds lineFeeds = LineFeeds::Escaped);

// "U+XXXX" for a code point.
std::string CodePointName(char32_t codePoint);

}  // namespace sfx::packer
