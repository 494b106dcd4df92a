#include "archive/zip_file_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "archive/zip_directory_check.h"

namespace sfx {

ZipFileStream::ZipFileStream(const char* path) {
    if (file_.Open(path) && !file_.Size(size_)) file_.Close();
}

zlib_filefunc64_def ZipFileStream::Functions() {
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = OpenCall;
    functions.zread_file = ReadCall;
    functions.zwrite_file = WriteCall;
    functions.ztell64_file = TellCall;
    functions.zseek64_file = SeekCall;
    functions.zclose_file = CloseCall;
    functions.zerror_file = ErrorCall;
    functions.opaque = this;
    return functions;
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
    const std::uint64_t tailStart = size_ > kLongestEndRecord ? size_ - kLongestEndRecord : 0;
    std::string tail(std::size_t(size_ - tailStart), '\0');
    if (file_.ReadAt(tailStart, tail.data(), tail.size()) != std::int64_t(tail.size())) return false;
    const std::uint64_t length = LengthWithoutHidingComment(tail, tailStart);
    if (length == 0) return false;
    size_ = length;
    for (Window& window : windows_) window.length = 0;
    return true;
}

bool ZipFileStream::Seek(std::int64_t offset, int origin) {
    std::int64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = std::int64_t(position_);
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = std::int64_t(size_);
    if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base) return false;
    position_ = std::uint64_t(base + offset);
    return true;
}

voidpf ZipFileStream::OpenCall(voidpf opaque, const void*, int) {
    auto* self = static_cast<ZipFileStream*>(opaque);
    return self->IsOpen() ? self : nullptr;
}

uLong ZipFileStream::ReadCall(voidpf, voidpf stream, void* buffer, uLong size) {
    return uLong(static_cast<ZipFileStream*>(stream)->Read(buffer, size));
}

uLong ZipFileStream::WriteCall(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZipFileStream::TellCall(voidpf, voidpf stream) { return static_cast<ZipFileStream*>(stream)->position_; }

long ZipFileStream::SeekCall(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    // minizip passes negative offsets from the end as wrapped unsigned values.
    return static_cast<ZipFileStream*>(stream)->Seek(std::int64_t(offset), origin) ? 0 : -1;
}

// The file belongs to the stream and closes with it.
int ZipFileStream::CloseCall(voidpf, voidpf) { return 0; }

int ZipFileStream::ErrorCall(voidpf, voidpf stream) { return static_cast<ZipFileStream*>(stream)->failed_ ? 1 : 0; }

}  // namespace sfx
