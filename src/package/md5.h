// MD5 (RFC 1321), streaming over bytes in place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "utils/bytes.h"

namespace sfx {

class Md5 {
public:
    using Digest = std::array<unsigned char, 16>;

    Md5();
    void Update(ByteView bytes);
    Digest Finish();

private:
    void ProcessBlocks(const unsigned char* blocks, std::size_t count);

    std::uint32_t state_[4];
    std::uint64_t totalBytes_ = 0;
    unsigned char pending_[64];
    std::size_t pendingSize_ = 0;
};

// The digest as 32 lower-case hexadecimal characters.
std::string Md5Text(ByteView bytes);
std::string HexText(const Md5::Digest& digest);

}  // namespace sfx
