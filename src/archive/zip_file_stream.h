// The archive file as minizip reads it (through ZipStreamFunctions), with read
// buffers: minizip seeks and reads a few bytes at a time, alternating between
// the central directory and the local headers, and two buffered windows turn
// that into few system calls.
#pragma once

#include <cstdint>

#include "archive/archive_file_system.h"
#include "archive/zip_stream.h"

namespace sfx {

class ZipFileStream final : public ZipStream {
public:
    // Opens the file at `path`; see IsOpen.
    explicit ZipFileStream(const char* path);
    ZipFileStream(const ZipFileStream&) = delete;
    ZipFileStream& operator=(const ZipFileStream&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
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

    // minizip's, through ZipStreamFunctions.
    bool Open() override { return IsOpen(); }
    std::size_t Read(void* buffer, std::size_t size) override;
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return size_; }
    bool Seek(std::uint64_t position) override;
    bool Failed() const override { return failed_; }

    archive_fs::ReadableFile file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;
    std::uint64_t readCount_ = 0;
    Window windows_[2];
};

}  // namespace sfx
