// The one place that converts between code page 936, UTF-8 and UTF-16.
#include <windows.h>

#include "utils/cp936.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

constexpr UINT kCodePage936 = 936;

// MultiByteToWideChar over a whole run; flags 0 convert as the ANSI functions
// of a code page 936 system do.
void AppendWide(UINT codePage, DWORD flags, ByteView bytes, std::wstring& wide, bool* wellFormed = nullptr) {
    if (bytes.empty()) return;
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) {
        if (wellFormed) *wellFormed = false;
        return;
    }
    const std::size_t start = wide.size();
    wide.resize(start + std::size_t(length));
    MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), wide.data() + start, length);
}

// Code page 936 bytes of `wide`, false when a character has no exact form
// (no best-fit look-alikes) or the result would hold an escape lead byte.
bool ConvertExactly(std::wstring_view wide, AnsiText& cp936) {
    cp936.clear();
    if (wide.empty()) return true;
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    cp936.resize(std::size_t(length));
    WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), cp936.data(), length,
                        nullptr, &usedDefault);
    return !usedDefault && cp936.find(kWideEscapeLead) == AnsiText::npos;
}

}  // namespace

std::wstring WideOf(ByteView text) {
    const ByteView cp936 = TextOf(text);
    std::wstring wide;
    wide.reserve(cp936.size());
    WalkEscapedText(
        cp936, [&](ByteView run) { AppendWide(kCodePage936, 0, run, wide); },
        [&](char16_t unit) { wide += wchar_t(unit); });
    return wide;
}

AnsiText Cp936Of(std::wstring_view wide) {
    AnsiText cp936;
    if (ConvertExactly(wide, cp936)) return cp936;
    // Some character has no form: unit by unit, escaping those (surrogate
    // halves one by one: code page 936 holds nothing outside the first plane).
    cp936.clear();
    AnsiText character;
    for (const wchar_t unit : wide) {
        if (ConvertExactly(std::wstring_view(&unit, 1), character))
            cp936 += character;
        else
            AppendWideEscape(char16_t(unit), cp936);
    }
    return cp936;
}

bool StrictCp936Of(std::wstring_view wide, AnsiText& cp936) { return ConvertExactly(wide, cp936); }

bool WideOfUtf8(ByteView utf8, std::wstring& wide) {
    wide.clear();
    bool wellFormed = true;
    AppendWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, wide, &wellFormed);
    return wellFormed;
}

AnsiText Utf8Of(std::wstring_view wide) {
    AnsiText utf8;
    if (wide.empty()) return utf8;
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return utf8;
    utf8.resize(std::size_t(length));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace sfx
