/*
 * Checks, searches and compares double-byte text by stepping over whole characters. The searches
 * move by CharacterLength, so their starting position must be a character boundary, and the
 * comparisons share StartsWithCharacterwise.
 */
#include "utils/cp936.h"

namespace sfx {
namespace {

std::size_t CharacterLength(char lead) { return IsLeadByte(lead) ? 2 : 1; }

char FoldAscii(char byte) { return byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte; }

// `needle` at the start of `text`, which begins on a character boundary.
bool StartsWithCharacterwise(ByteView text, ByteView needle, bool ignoreCase) {
    if (text.size() < needle.size()) return false;
    for (std::size_t i = 0; i < needle.size();) {
        const std::size_t length = CharacterLength(needle[i]);
        // A pair is compared as one unit without folding, since its second byte may look like an
        // ASCII letter. When a lone lead byte ends the needle, substr shortens the needle's side,
        // so it does not match half of a pair.
        if (length == 2 || !ignoreCase) {
            if (text.substr(i, length) != needle.substr(i, length)) return false;
        } else if (FoldAscii(text[i]) != FoldAscii(needle[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

bool IsTrailByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE); }

}  // namespace

bool IsWellFormedCp936(ByteView text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == 0 || byte == 0xFF) return false;
        if (!IsLeadByte(text[i])) continue;
        // Moves on to the trail byte, which the loop's own increment then passes.
        if (++i == text.size() || !IsTrailByte(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::size_t FindFirstCharacter(ByteView text, char ascii, std::size_t from) {
    for (std::size_t i = from; i < text.size(); i += CharacterLength(text[i]))
        if (text[i] == ascii) return i;
    return ByteView::npos;
}

std::size_t FindLastCharacter(ByteView text, char ascii) {
    std::size_t last = ByteView::npos;
    for (std::size_t i = 0; i < text.size(); i += CharacterLength(text[i]))
        if (text[i] == ascii) last = i;
    return last;
}

bool EndsWithCharacter(ByteView text, char ascii) {
    // The empty check is needed: size() - 1 would wrap to npos and equal the "not found" answer.
    // For the bytes 81 5C the walk skips 5C, so a search for "\" gives npos, not 1, and the result
    // is false.
    return !text.empty() && FindLastCharacter(text, ascii) == text.size() - 1;
}

std::size_t FindCharacterwise(ByteView text, ByteView needle, std::size_t from, bool ignoreCase) {
    if (from > text.size()) return ByteView::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); i += CharacterLength(text[i]))
        if (StartsWithCharacterwise(text.substr(i), needle, ignoreCase)) return i;
    return ByteView::npos;
}

bool EqualIgnoringCase(ByteView a, ByteView b) {
    return a.size() == b.size() && StartsWithCharacterwise(a, b, true);
}

}  // namespace sfx
