/*
 * Searches raw bytes with no regard for character boundaries, letting memchr jump to each
 * candidate first byte and memcmp confirm the rest.
 */
#include "utils/bytes.h"

#include <cstring>

namespace sfx {

std::size_t FindBytes(ByteView haystack, ByteView needle, std::size_t from) {
    // `from` is checked first so that the subtraction cannot wrap below zero.
    if (from > haystack.size() || needle.size() > haystack.size() - from) return ByteView::npos;
    if (needle.empty()) return from;
    const char first = needle[0];
    const char* const begin = haystack.data();
    const char* cursor = begin + from;
    // Last position where the whole needle still fits.
    const char* const last = begin + haystack.size() - needle.size();
    while (cursor <= last) {
        const void* hit = std::memchr(cursor, first, std::size_t(last - cursor) + 1);
        if (!hit) break;
        const char* candidate = static_cast<const char*>(hit);
        if (std::memcmp(candidate + 1, needle.data() + 1, needle.size() - 1) == 0)
            return std::size_t(candidate - begin);
        // Advances by one byte only, so overlapping candidates are still found: "aab" in "aaab"
        // matches at 1.
        cursor = candidate + 1;
    }
    return ByteView::npos;
}

}  // namespace sfx
