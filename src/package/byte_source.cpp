/*
 * Serves bounded views of bytes in memory and gathers a range of views into one buffer.
 */
#include "package/byte_source.h"

namespace sfx {

ByteView MemoryByteSource::View(std::uint64_t offset, std::size_t length) {
    // substr shortens an overlong length itself, but rejects an offset past the end.
    if (offset >= bytes_.size()) return {};
    return bytes_.substr(std::size_t(offset), length);
}

bool CopyRange(ByteSource& source, ByteRange range, ByteBuffer& bytes, std::size_t windowSize) {
    bytes.clear();
    if (range.End() > source.Size()) return false;
    bytes.reserve(std::size_t(range.length));
    return ForEachView(source, range, windowSize, [&](ByteView view) {
        bytes.append(view);
        return true;
    });
}

}  // namespace sfx
