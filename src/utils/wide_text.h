// Code page 936 texts and the UTF-16 of the system's wide functions.
//
// The installer's texts are code page 936 bytes whatever the system's code
// page; every Windows call gets them converted here and takes the wide form.
// A character the system gives back that code page 936 cannot hold (a folder
// picked in the picker, a desktop or program path) is not lost: its UTF-16
// code unit travels inside the text as three double-byte characters with lead
// byte 0xFF, which code page 936 never uses as a lead byte, and 6, 6 and 4
// bits of the unit in trail bytes 0x80..0xBF. The character-wise rules of
// utils/cp936.h see those as double-byte characters without ASCII bytes, so a
// search for "\", "|", " " or "." answers as it would on the UTF-16 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/bytes.h"
#include "utils/cp936.h"

namespace sfx {

constexpr char kWideEscapeLead = '\xFF';
constexpr std::size_t kWideEscapeSize = 6;

// Appends the escape of one UTF-16 code unit.
void AppendWideEscape(char16_t unit, AnsiText& text);
// The unit escaped at `position` (a character boundary), when an escape is there.
bool ReadWideEscape(ByteView text, std::size_t position, char16_t& unit);

// Walks `text` as the wide conversion reads it: `plain(run)` for each run of
// code page 936 characters, `escaped(unit)` for each escape between them.
// The one reading shared by WideOf and the checks that judge what Windows
// receives.
template <typename PlainRun, typename EscapedUnit>
void WalkEscapedText(ByteView text, PlainRun plain, EscapedUnit escaped) {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        char16_t unit = 0;
        if (text[i] == kWideEscapeLead && ReadWideEscape(text, i, unit)) {
            if (i > runStart) plain(text.substr(runStart, i - runStart));
            escaped(unit);
            i += kWideEscapeSize;
            runStart = i;
            continue;
        }
        i += IsLeadByte(text[i]) ? 2 : 1;
    }
    if (runStart < text.size()) plain(text.substr(runStart));
}

// The length in UTF-16 units of a code page 936 text, escapes included, as
// Windows counts a path against its limit: every code page 936 character is
// one unit, and so is every escape.
std::size_t WideLength(ByteView text);

// An ASCII name as a wide literal, made at compile time (window class names).
template <std::size_t Size>
struct WideAscii {
    wchar_t text[Size] = {};
    constexpr explicit WideAscii(const char (&ascii)[Size]) {
        for (std::size_t i = 0; i < Size; ++i) text[i] = wchar_t(ascii[i]);
    }
};

#if defined(_WIN32)
// Code page 936 text up to its first NUL (as the ANSI functions read it),
// escapes decoded, as UTF-16 for the wide functions.
std::wstring WideOf(ByteView cp936);
// Text from the system as code page 936, with escapes for what 936 cannot hold.
AnsiText Cp936Of(std::wstring_view wide);
// The same, without escapes: false when a character has no code page 936 form.
bool StrictCp936Of(std::wstring_view wide, AnsiText& cp936);
// Well-formed UTF-8 as UTF-16; false for ill-formed UTF-8.
bool WideOfUtf8(ByteView utf8, std::wstring& wide);
AnsiText Utf8Of(std::wstring_view wide);
#endif

}  // namespace sfx
