/*
 * Lets minizip read or write a block of memory through one shared position. Writes overwrite what
 * lies at the position and lengthen the buffer only when they run past its end.
 */
#include "archive/zip_memory.h"

#include <cstring>

namespace sfx {

bool MemoryStream::Open() {
    position_ = 0;
    return true;
}

std::size_t MemoryStream::Read(void* buffer, std::size_t size) {
    const std::uint64_t total = Size();
    // Guards the unsigned subtraction, which would wrap if the position lay past the end.
    const std::uint64_t available = position_ < total ? total - position_ : 0;
    const std::uint64_t count = size < available ? size : available;
    if (count > 0) std::memcpy(buffer, Data() + position_, std::size_t(count));
    position_ += count;
    return std::size_t(count);
}

bool MemoryStream::Write(ByteView bytes) {
    if (!writable_) return false;
    try {  // no exception may cross minizip's C frames
        const std::uint64_t end = position_ + bytes.size();
        // With 10 bytes and the position at 8, writing 4 gives end 12: two bytes are replaced, two
        // added.
        if (end > writable_->size()) writable_->resize(std::size_t(end));
    } catch (...) {
        failed_ = true;
        return false;
    }
    if (!bytes.empty()) std::memcpy(writable_->data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    return true;
}

bool MemoryStream::Seek(std::uint64_t position) {
    if (position > Size()) return false;
    position_ = position;
    return true;
}

}  // namespace sfx
