// A block of memory as minizip reads or writes it, so that archives are made
// and read without temporary files.
#pragma once

#include <cstdint>

#include "archive/zip_stream.h"
#include "utils/bytes.h"

namespace sfx {

// A seekable stream over `readable`, or over `*writable`, which then grows as
// minizip writes; give it to ZipStreamFunctions. Must outlive the minizip
// handle.
class MemoryStream final : public ZipStream {
public:
    explicit MemoryStream(ByteView readable) : readable_(readable) {}
    explicit MemoryStream(ByteBuffer* writable) : writable_(writable) {}

    bool Open() override;
    std::size_t Read(void* buffer, std::size_t size) override;
    bool Write(ByteView bytes) override;
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Size() const override { return writable_ ? writable_->size() : readable_.size(); }
    bool Seek(std::uint64_t position) override;
    // Memory ran out while it was written.
    bool Failed() const override { return failed_; }

private:
    const char* Data() const { return writable_ ? writable_->data() : readable_.data(); }

    ByteView readable_;
    ByteBuffer* writable_ = nullptr;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace sfx
