// A file read through one mapped view at a time, moved along as asked: the
// address space used stays at the size of the largest view however large
// the file is.
#pragma once

#include "package/byte_source.h"
#include "utils/win32_handles.h"

namespace sfx {

class FileViewSource final : public ByteSource {
public:
    FileViewSource() = default;
    // False when the file cannot be opened or mapped.
    bool Open(const wchar_t* path);
    bool IsOpen() const { return bool(mapping_); }

    std::uint64_t Size() const override { return size_; }
    ByteView View(std::uint64_t offset, std::size_t length) override;

private:
    UniqueFile file_;
    UniqueHandle mapping_;
    UniqueMappedView view_;
    std::uint64_t size_ = 0;
    std::uint64_t viewOffset_ = 0;  // a multiple of the allocation granularity
    std::size_t viewLength_ = 0;
    std::uint64_t granularity_ = 65536;
};

}  // namespace sfx
