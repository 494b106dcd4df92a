#include "checks/text_encoding.h"

#include <algorithm>
#include <cctype>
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

// Whether `bytes` are GBK characters, each one the system knows: they make
// their own bytes again. (What the system does with others differs: U+FFFD,
// a default character, nothing.)
bool IsGbk(ByteView bytes, std::string& utf8) {
    if (!IsWellFormedCp936(bytes)) return false;
    utf8 = DecodeCodePage936(bytes);
    const std::optional<AnsiText> again = EncodeCodePage936(utf8);
    return again && ByteView(*again) == bytes;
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

bool DecodeGbk(ByteView bytes, std::string& utf8, std::string& problem) {
    if (IsGbk(bytes, utf8)) return true;
    const std::string before = DecodeCodePage936(bytes.substr(0, FindNonGbk(bytes)));
    problem = PositionText(before, before.size()) + ": the text is not valid GBK (code page 936)";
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

bool LooksLikeUtf16(ByteView bytes) {
    return bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF");
}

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
    if (encoding == TextEncoding::Gbk) return DecodeGbk(contents, utf8, problem);
    if (encoding == TextEncoding::Utf16) return DecodeUtf16(contents, utf8, problem);
    if (FindInvalidUtf8(contents) == std::string_view::npos) {
        utf8 = std::string(contents);
        return true;
    }
    problem = PositionText(contents, FindInvalidUtf8(contents)) + ": the text is not valid UTF-8";
    if (LooksLikeUtf16(contents)) {
        problem += "; it begins with a UTF-16 BOM: give --encoding utf-16";
    } else if (std::string ignored, noGbk; DecodeGbk(contents, ignored, noGbk)) {
        problem += ", but it is valid GBK (code page 936): give --encoding gbk if it is GBK";
    }
    return false;
}

std::string PositionText(std::string_view text, std::size_t offset, bool namesLine) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if (!IsContinuation(text[i]) && text[i] != '\r') {
            ++column;
        }
    }
    return (namesLine ? "line " + std::to_string(line) + ", " : std::string()) + "column " + std::to_string(column);
}

}  // namespace sfx::packer
