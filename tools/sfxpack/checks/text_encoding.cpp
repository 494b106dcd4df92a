#include "checks/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "checks/text_input.h"
#include "platform/platform.h"
#include "utils/cp936.h"

namespace sfx::packer {
namespace {

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Length of the code page 936 character at `at`: two bytes after a lead byte.
std::size_t CharacterLength(ByteView bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) >= 0x81 && at + 1 < bytes.size() ? 2 : 1;
}

// Whether UTF-8 `text` holds a character of Unicode's private-use area.
bool HoldsPrivateUse(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, at, codePoint);
        if (codePoint >= 0xE000 && codePoint <= 0xF8FF) return true;
        at += length == 0 ? 1 : length;
    }
    return false;
}

// Whether `bytes` are GBK characters, each one the system knows: they make
// their own bytes again. (What the system does with others differs: U+FFFD,
// a default character, nothing.) The codes Windows reads as private-use
// characters are none, whatever this system's table makes of them.
bool IsGbk(ByteView bytes, std::string& utf8) {
    if (!IsWellFormedCp936(bytes)) return false;
    utf8 = DecodeCodePage936(bytes);
    const std::optional<AnsiText> again = EncodeCodePage936(utf8);
    return again && ByteView(*again) == bytes && !HoldsPrivateUse(utf8);
}

// Offset of the first byte that is no GBK character, looked for character
// by character (only a text that failed as a whole pays for this).
std::size_t FindNonGbk(ByteView bytes) {
    std::string ignored;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharacterLength(bytes, at);
        if (!IsGbk(bytes.substr(at, length), ignored)) return at;
        at += length;
    }
    return 0;
}

// Why the character at `at` (FindNonGbk's) is none: what Windows would make
// of it, when it makes something.
std::string NonGbkReason(ByteView bytes, std::size_t at) {
    char hex[16];
    const auto byte = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(bytes[i])); };
    const unsigned lead = byte(at);
    const unsigned trail = at + 1 < bytes.size() ? byte(at + 1) : 0;
    // Windows reads 0xFF, and every well-formed pair that is no GBK
    // character (its user-defined areas among them), as a character of
    // Unicode's private-use area.
    if (lead == 0xFF) return ": the byte FF is no GBK character (Windows reads it as U+F8F5, a private-use character)";
    if (lead >= 0x81 && lead <= 0xFE && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE))) {
        std::snprintf(hex, sizeof hex, "%02X %02X", lead, trail);
        return std::string(": the bytes ") + hex +
               " are no GBK character but a code Windows reads as a character of Unicode's private-use area "
               "(U+E000 to U+F8FF), which each font draws its own way or not at all";
    }
    return {};
}

bool DecodeGbk(ByteView bytes, std::string& utf8, std::string& problem) {
    if (IsGbk(bytes, utf8)) return true;
    const std::size_t at = FindNonGbk(bytes);
    const std::string before = DecodeCodePage936(bytes.substr(0, at));
    problem = PositionText(before, before.size()) + ": the text is not valid GBK (code page 936)" +
              NonGbkReason(bytes, at);
    return false;
}

bool DecodeUtf16(ByteView bytes, std::string& utf8, std::string& problem) {
    bool bigEndian = false;
    std::string_view order = "little-endian, as no BOM says otherwise";
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        bigEndian = true;
        bytes.remove_prefix(2);
        order = "big-endian, as its BOM says";
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        bytes.remove_prefix(2);
        order = "little-endian, as its BOM says";
    }
    const auto unit = [&](std::size_t at) {
        const unsigned first = static_cast<unsigned char>(bytes[at]);
        const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
        return char32_t(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    utf8.clear();
    utf8.reserve(bytes.size() / 2 * 3);
    const auto fail = [&](const std::string& what) {
        problem = PositionText(utf8, utf8.size()) + ": the text is not valid UTF-16 (" + std::string(order) +
                  "): " + what;
        return false;
    };
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        if (at + 1 == bytes.size()) return fail("it ends in half a character");
        char32_t codePoint = unit(at);
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) return fail("a low surrogate without a high one");
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            const char32_t low = at + 3 < bytes.size() ? unit(at + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate without a low one");
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(codePoint, utf8);
    }
    return true;
}

bool BeginsWith(ByteView bytes, ByteView start) { return bytes.substr(0, start.size()) == start; }

bool LooksLikeUtf16(ByteView bytes) { return BeginsWith(bytes, "\xFF\xFE") || BeginsWith(bytes, "\xFE\xFF"); }

// UTF-16 little-endian without a BOM: NUL bytes at odd positions (the high
// bytes of ASCII characters), and nothing a UTF-16 reading refuses or that
// would be a NUL character.
bool LooksLikeUtf16WithoutBom(ByteView bytes) {
    bool nulAtOddPosition = false;
    for (std::size_t at = 1; at < bytes.size() && !nulAtOddPosition; at += 2) nulAtOddPosition = bytes[at] == '\0';
    std::string utf8, ignored;
    return nulAtOddPosition && bytes.size() % 2 == 0 && DecodeUtf16(bytes, utf8, ignored) &&
           utf8.find('\0') == std::string::npos;
}

constexpr ByteView kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kUtf16Hint =
    "; it reads as UTF-16 without a BOM (NUL bytes at odd positions): give --encoding utf-16";

}  // namespace

bool ParseTextEncoding(std::string_view name, TextEncoding& encoding) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "utf-8") encoding = TextEncoding::Utf8;
    else if (lower == "gbk") encoding = TextEncoding::Gbk;
    else if (lower == "utf-16") encoding = TextEncoding::Utf16;
    else return false;
    return true;
}

bool DecodeTextFile(ByteView contents, TextEncoding encoding, std::string& utf8, std::string& problem) {
    // A BOM says which encoding a file is in, whatever the option says.
    if (encoding != TextEncoding::Utf8 && BeginsWith(contents, kUtf8Bom)) {
        problem = std::string("line 1, column 1: the text begins with a UTF-8 BOM, so it is UTF-8, not ") +
                  (encoding == TextEncoding::Gbk ? "GBK" : "UTF-16") + ": give --encoding utf-8";
        return false;
    }
    if (encoding == TextEncoding::Utf16) return DecodeUtf16(contents, utf8, problem);
    if (encoding == TextEncoding::Gbk) {
        if (DecodeGbk(contents, utf8, problem)) return true;
        if (LooksLikeUtf16(contents)) problem += "; it begins with a UTF-16 BOM: give --encoding utf-16";
        else if (LooksLikeUtf16WithoutBom(contents)) problem += kUtf16Hint;
        return false;
    }
    const std::size_t invalid = FindInvalidUtf8(contents);
    const std::size_t nul = contents.find('\0');
    if (invalid == std::string_view::npos && nul == ByteView::npos) {
        utf8 = std::string(contents);
        return true;
    }
    if (invalid == std::string_view::npos) {
        // Valid UTF-8 but for NUL characters, which no text of the installer can hold.
        problem = PositionText(contents, nul) + ": U+0000 (NUL) cannot be stored in a text";
        if (LooksLikeUtf16WithoutBom(contents)) problem += kUtf16Hint;
        return false;
    }
    problem = PositionText(contents, invalid) + ": the text is not valid UTF-8";
    if (LooksLikeUtf16(contents)) {
        problem += "; it begins with a UTF-16 BOM: give --encoding utf-16";
    } else if (LooksLikeUtf16WithoutBom(contents)) {
        problem += kUtf16Hint;
    } else if (std::string ignored, noGbk; DecodeGbk(contents, ignored, noGbk)) {
        problem += ", but it is valid GBK (code page 936): give --encoding gbk if it is GBK";
    }
    return false;
}

std::string PositionText(std::string_view text, std::size_t offset, bool namesLine) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        // CR, LF and CR LF each end a line.
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < offset && text[i + 1] == '\n') ++i;
            ++line;
            column = 1;
        } else if (!IsContinuation(text[i])) {
            ++column;
        }
    }
    return (namesLine ? "line " + std::to_string(line) + ", " : std::string()) + "column " + std::to_string(column);
}

}  // namespace sfx::packer
