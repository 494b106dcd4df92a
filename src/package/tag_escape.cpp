#include "package/tag_escape.h"

namespace sfx {

ByteBuffer EscapeTagBytes(ByteView bytes) {
    ByteBuffer escaped;
    escaped.reserve(bytes.size() + bytes.size() / 128 + 16);
    for (char c : bytes) {
        escaped += c;
        if (c == '<') escaped += '\0';
    }
    return escaped;
}

bool UnescapeTagBytes(ByteView escaped, ByteBuffer& bytes) {
    bytes.clear();
    bytes.reserve(escaped.size());
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        const char c = escaped[at];
        bytes += c;
        if (c != '<') continue;
        if (at + 1 == escaped.size() || escaped[at + 1] != '\0') return false;
        ++at;
    }
    return true;
}

}  // namespace sfx
