// Byte strings shared by the stub, the packer and the tests.
//
// Texts are code page 936 bytes, never decoded. A view may hold NUL bytes;
// the "text" of a byte string ends at its first NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sfx {

// A length-counted run of bytes that the caller does not own.
using ByteView = std::string_view;
// An owned length-counted byte string; may hold NUL bytes.
using ByteBuffer = std::string;
// An owned code page 936 text without NUL bytes.
using AnsiText = std::string;

// The bytes of `bytes` up to, not including, its first NUL byte.
inline ByteView TextOf(ByteView bytes) {
    const std::size_t nul = bytes.find('\0');
    return nul == ByteView::npos ? bytes : bytes.substr(0, nul);
}

// First occurrence of `needle` in `haystack` at or after `from`, or npos.
// An empty needle matches at `from` when `from` lies inside the haystack.
std::size_t FindBytes(ByteView haystack, ByteView needle, std::size_t from = 0);

inline std::uint64_t ReadLittleEndian64(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

inline std::uint32_t ReadLittleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint16_t ReadLittleEndian16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

inline const unsigned char* BytePointer(ByteView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

}  // namespace sfx
