// Bytes of a file seen through views of bounded size, so that an installer of
// gigabytes never needs one mapping (or one copy) of its whole length: a
// 32-bit process has no contiguous address range that large.
#pragma once

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

// Views of at most this many bytes (plus a tag's length of overlap) are asked
// for at a time: address space and resident pages stay flat however large the
// package is.
inline constexpr std::size_t kPackageWindowSize = std::size_t(32) << 20;

// A run of bytes of a source, by position.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    std::uint64_t End() const { return offset + length; }
    bool Empty() const { return length == 0; }
    friend bool operator==(const ByteRange& a, const ByteRange& b) {
        return a.offset == b.offset && a.length == b.length;
    }
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The bytes [offset, offset + length) clipped to Size(), valid until the
    // next call. Empty when the range is empty or the bytes cannot be read.
    virtual ByteView View(std::uint64_t offset, std::size_t length) = 0;
};

// A source over bytes already in memory (tests, the packer).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    ByteView View(std::uint64_t offset, std::size_t length) override;

private:
    ByteView bytes_;
};

// Calls visit(view) for consecutive views of at most `windowSize` bytes that
// together are `range`. False when a view cannot be read or `visit` returns
// false.
template <typename Visit>
bool ForEachView(ByteSource& source, ByteRange range, std::size_t windowSize, Visit&& visit) {
    for (std::uint64_t at = range.offset; at < range.End();) {
        const std::uint64_t left = range.End() - at;
        const std::size_t length = left < windowSize ? std::size_t(left) : windowSize;
        const ByteView view = source.View(at, length);
        if (view.size() != length || !visit(view)) return false;
        at += length;
    }
    return true;
}

// A copy of `range` (for the small values: texts and pictures). False when it
// cannot be read.
bool CopyRange(ByteSource& source, ByteRange range, ByteBuffer& bytes,
               std::size_t windowSize = kPackageWindowSize);

}  // namespace sfx
