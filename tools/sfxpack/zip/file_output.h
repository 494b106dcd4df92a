// Writing a scratch file front to back through a buffer, with the seeks back
// that minizip makes to complete its local headers, and a size the file must
// not pass. minizip writes through ZipStreamFunctions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/zip_stream.h"
#include "platform/platform.h"
#include "utils/bytes.h"

namespace sfx::packer {

class FileOutput final : public ZipStream {
public:
    FileOutput(ScratchFile& file, std::uint64_t largestSize);
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // Each is false once anything has failed; Error() then says what.
    bool Write(ByteView bytes) override;
    bool Seek(std::uint64_t position) override;
    bool Flush();
    bool Close() override { return Flush(); }

    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return size_; }
    bool Failed() const override { return failed_; }
    // A write would have taken the file past its largest size.
    bool TooLarge() const { return tooLarge_; }
    const std::string& Error() const { return error_; }
    // The last bytes of the file, up to kTailSize of them, written at its end
    // since the last write that went back among them.
    static constexpr std::size_t kTailSize = 128;
    ByteView Tail() const { return tail_; }

private:
    bool Fail(std::string error);

    ScratchFile& file_;
    std::uint64_t largestSize_;
    std::vector<char> buffer_;
    std::uint64_t bufferStart_ = 0;  // where the buffered bytes go in the file
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    bool failed_ = false;
    bool tooLarge_ = false;
    std::string error_;
    std::string tail_;
};

}  // namespace sfx::packer
