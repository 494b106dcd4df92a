// minizip's file functions over an already open archive file, with read
// buffers: minizip seeks and reads a few bytes at a time, alternating between
// the central directory and the local headers, and two buffered windows turn
// that into few system calls.
#pragma once

#include <ioapi.h>

#include <cstdint>

#include "archive/archive_file_system.h"

namespace sfx {

class ZipFileStream {
public:
    // Opens the file at `path`; see IsOpen.
    explicit ZipFileStream(const char* path);
    ZipFileStream(const ZipFileStream&) = delete;
    ZipFileStream& operator=(const ZipFileStream&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    // Functions for unzOpen2_64; their "open" hands out this stream.
    zlib_filefunc64_def Functions();
    std::uint64_t ReadCount() const { return readCount_; }
    // Makes the archive seem to end before a comment that hides its end
    // record from minizip; false when there is no such comment.
    bool LeaveOutComment();

private:
    static constexpr std::size_t kWindowSize = 65536;

    struct Window {
        std::uint64_t start = 0;
        std::size_t length = 0;
        std::uint64_t lastUse = 0;
        char bytes[kWindowSize];
    };

    std::size_t Read(void* buffer, std::size_t size);
    bool Seek(std::int64_t offset, int origin);

    static voidpf OpenCall(voidpf opaque, const void* path, int mode);
    static uLong ReadCall(voidpf opaque, voidpf stream, void* buffer, uLong size);
    static uLong WriteCall(voidpf opaque, voidpf stream, const void* buffer, uLong size);
    static ZPOS64_T TellCall(voidpf opaque, voidpf stream);
    static long SeekCall(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
    static int CloseCall(voidpf opaque, voidpf stream);
    static int ErrorCall(voidpf opaque, voidpf stream);

    archive_fs::ReadableFile file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;
    std::uint64_t readCount_ = 0;
    Window windows_[2];
};

}  // namespace sfx
