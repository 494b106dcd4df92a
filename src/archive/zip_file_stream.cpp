/*
 * Serves reads from the archive file through two 64 KB windows and one position. A read copies
 * from a window covering the position, else refills the one used longer ago, or bypasses both when
 * much is wanted. Seek touches no file. LeaveOutComment shortens the size, so it must run before
 * minizip looks for the end record.
 */
#include "archive/zip_file_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "archive/zip_directory_check.h"

namespace sfx {

ZipFileStream::ZipFileStream(const char* path) {
    // A file whose size cannot be read is closed, so IsOpen and Open report false.
    if (file_.Open(path) && !file_.Size(size_)) file_.Close();
}

std::size_t ZipFileStream::Read(void* buffer, std::size_t size) {
    ++readCount_;
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size && position_ < size_) {
        Window* hit = nullptr;
        for (Window& window : windows_)
            if (position_ >= window.start && position_ < window.start + window.length) hit = &window;
        if (hit) {
            const std::size_t offset = std::size_t(position_ - hit->start);
            // 100 bytes at 65500, in a full window starting at 0, take 65536 - 65500 = 36 here;
            // the next pass gets the other 64.
            const std::size_t take = std::min(size - done, hit->length - offset);
            std::memcpy(out + done, hit->bytes + offset, take);
            hit->lastUse = readCount_;
            done += take;
            position_ += take;
            continue;
        }
        // Large reads go straight to the caller; small ones refill the window
        // used longest ago.
        if (size - done >= kWindowSize) {
            const std::int64_t got = file_.ReadAt(position_, out + done, size - done);
            failed_ = got < 0;
            if (got <= 0) break;
            done += std::size_t(got);
            position_ += std::uint64_t(got);
            continue;
        }
        Window& oldest = windows_[0].lastUse <= windows_[1].lastUse ? windows_[0] : windows_[1];
        const std::int64_t got = file_.ReadAt(position_, oldest.bytes, kWindowSize);
        failed_ = got < 0;
        if (got <= 0) break;
        oldest.start = position_;
        oldest.length = std::size_t(got);
        oldest.lastUse = readCount_;
    }
    return done;
}

bool ZipFileStream::LeaveOutComment() {
    // The subtraction would wrap for a shorter file, which is taken whole.
    const std::uint64_t tailStart = size_ > kLongestEndRecord ? size_ - kLongestEndRecord : 0;
    std::string tail(std::size_t(size_ - tailStart), '\0');
    if (file_.ReadAt(tailStart, tail.data(), tail.size()) != std::int64_t(tail.size())) return false;
    const std::uint64_t length = LengthWithoutHidingComment(tail, tailStart);
    if (length == 0) return false;
    size_ = length;
    // Length 0 covers no position, so bytes buffered earlier are not served again.
    for (Window& window : windows_) window.length = 0;
    return true;
}

// Past the end is allowed, as a file allows it; reads there find nothing.
bool ZipFileStream::Seek(std::uint64_t position) {
    if (position > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return false;
    position_ = position;
    return true;
}

}  // namespace sfx
