/*
 * Decodes UTF-8 strictly, one character at a time, and builds on that the checks and conversions
 * for texts and file names: validity, case-blind keys, printable forms and code page 936.
 * DecodeOne alone decides what is valid and answers 0 for what is not. The searching and
 * converting functions stop there and give the byte offset, while ShownText and FileNameCaseKey
 * deal with that one byte and go on. PrepareTextFile works on bytes alone, touching only a leading
 * BOM and line ends.
 */
#include "checks/text_input.h"

#include <cstdio>

#include "platform/platform.h"

namespace sfx::packer {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Needs `at` below the text's size. Returns the character's length in bytes, or 0, in which case
// `codePoint` may hold a partial value. E4 B8 AD starts as 4, becomes 0x138, then 0x4E2D.
std::size_t DecodeOne(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    // The lead bytes left out are continuation bytes, C0 and C1 (which could only begin overlong
    // forms) and F5 upwards (beyond U+10FFFF).
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    // Refuses what the lead byte alone cannot: E0 80 80 gives 0, below its minimum of 0x800; F4 90
    // 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint) {
    return DecodeOne(text, at, codePoint);
}

// Does not check its input: a surrogate would come out as three bytes that DecodeOne refuses, so
// callers must pass real characters only.
void AppendUtf8(char32_t codePoint, std::string& text) {
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else if (codePoint < 0x800) {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    } else {
        text += char(0xF0 | (codePoint >> 18));
        text += char(0x80 | ((codePoint >> 12) & 0x3F));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
}

namespace {

// The lower-case ranges of code page 936's letters whose upper-case forms it
// holds too, and how far below them those lie (the simple upper-case mapping
// of Unicode, which the file system's table follows).
struct CaseRange {
    char32_t first, last, distance;
};
// The ranges do not overlap, so their order does not matter. Final sigma needs its own distance:
// 0x03C2 - 0x1F and 0x03C3 - 0x20 both give 0x03A3, so both sigmas get the same key.
constexpr CaseRange kLowerCaseRanges[] = {
    {U'a', U'z', 0x20},            // ASCII
    {0x03B1, 0x03C1, 0x20},        // Greek alpha to rho
    {0x03C2, 0x03C2, 0x1F},        // final sigma, as sigma
    {0x03C3, 0x03CB, 0x20},        // sigma to upsilon with dialytika
    {0x0430, 0x044F, 0x20},        // Cyrillic a to ya
    {0x0450, 0x045F, 0x50},        // Cyrillic ie with grave to dzhe, yo among them
    {0x2170, 0x217F, 0x10},        // small Roman numerals
    {0xFF41, 0xFF5A, 0x20},        // full-width Latin
};

// U+0451 lies in the range with distance 0x50 and gives U+0401; a character outside the ranges
// comes back unchanged.
char32_t UpperCaseOf(char32_t codePoint) {
    for (const CaseRange& range : kLowerCaseRanges)
        if (codePoint >= range.first && codePoint <= range.last) return codePoint - range.distance;
    return codePoint;
}

}  // namespace

// Names that differ only in the case of the letters above get equal keys. Each mapping keeps the
// character's UTF-8 length, so a key is as long as its name.
std::string FileNameCaseKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeOne(name, at, codePoint);
        if (length == 0) {  // not expected: names are checked first
            key += name[at++];
            continue;
        }
        AppendUtf8(UpperCaseOf(codePoint), key);
        at += length;
    }
    return key;
}

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void AppendEscape(const char* form, unsigned value, std::string& text) {
    char escape[8];
    std::snprintf(escape, sizeof escape, form, value);
    text += escape;
}

}  // namespace

std::string ShownText(std::string_view text, LineFeeds lineFeeds) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, at, codePoint);
        if (length == 0) {
            AppendEscape("\\x%02X", static_cast<unsigned char>(text[at]), shown);
            ++at;
            continue;
        }
        if (IsControl(codePoint) && !(codePoint == '\n' && lineFeeds == LineFeeds::Kept))
            AppendEscape("\\u%04X", unsigned(codePoint), shown);
        else
            shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

std::string CodePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(codePoint));
    return name;
}

// Gives the offset where the bad character starts, not the byte that spoils it: "ab" followed by
// E4 B8 gives 2. Empty text is valid.
std::size_t FindInvalidUtf8(std::string_view text) {
    char32_t codePoint = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = DecodeOne(text, at, codePoint);
        if (length == 0) return at;
        at += length;
    }
    return std::string_view::npos;
}

bool IsValidUtf8(std::string_view text) { return FindInvalidUtf8(text) == std::string_view::npos; }

// Writes `result` only on success and `problem` only on failure, with a byte offset into `text`.
// The first loop must come first: it ensures that the search after a failed conversion never meets
// a length of 0, which would keep it from advancing.
bool ConvertToCodePage936(std::string_view text, AnsiText& result, TextProblem& problem) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeOne(text, at, codePoint);
        if (length == 0) {
            problem = {"the text is not valid UTF-8", at};
            return false;
        }
        if (codePoint == 0) {
            problem = {"U+0000 (NUL) cannot be stored in a text", at};
            return false;
        }
        at += length;
    }
    if (std::optional<AnsiText> converted = EncodeCodePage936(text)) {
        result = std::move(*converted);
        return true;
    }
    // Find the culprit one character at a time; only failures pay for this.
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeOne(text, at, codePoint);
        if (!EncodeCodePage936(text.substr(at, length))) {
            problem = {CodePointName(codePoint) + " cannot be written in code page 936", at};
            return false;
        }
        at += length;
    }
    // Reached when the whole text fails although each character converts alone, so there is no
    // offset to point at.
    problem = {"the text cannot be written in code page 936", 0};
    return false;
}

std::string PrepareTextFile(std::string_view contents) {
    if (contents.substr(0, kUtf8Bom.size()) == kUtf8Bom) contents.remove_prefix(kUtf8Bom.size());
    std::string result;
    // The extra 1/32 is only a guess at the carriage returns to be added; the string grows if it
    // needs more.
    result.reserve(contents.size() + contents.size() / 32);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const char c = contents[i];
        if (c == '\r' || c == '\n') {
            result += "\r\n";
            // Skips the LF of a CR LF pair so that it counts as one line end: "a\r\nb\r\rc"
            // becomes "a\r\nb\r\n\r\nc".
            if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace sfx::packer
