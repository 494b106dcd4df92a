#include "utils/cp936.h"

namespace sfx {

std::size_t FindFirstCharacter(ByteView text, char ascii, std::size_t from) {
    for (std::size_t i = from; i < text.size(); i += IsLeadByte(text[i]) ? 2 : 1)
        if (text[i] == ascii) return i;
    return ByteView::npos;
}

std::size_t FindLastCharacter(ByteView text, char ascii) {
    std::size_t last = ByteView::npos;
    for (std::size_t i = 0; i < text.size(); i += IsLeadByte(text[i]) ? 2 : 1)
        if (text[i] == ascii) last = i;
    return last;
}

}  // namespace sfx
