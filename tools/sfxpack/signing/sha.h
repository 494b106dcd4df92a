// SHA-1 and SHA-256 (FIPS 180-4): the digests `sfxpack inspect --json`
// reports and those Authenticode signatures are made over.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

// The 64-byte block machinery both digests share; `Compress` is the digest's own.
template <typename State, void (*Compress)(State&, const unsigned char*)>
class BlockDigest {
public:
    explicit BlockDigest(const State& initial) : state_(initial) {}
    void Update(ByteView bytes);

protected:
    // Pads the message and runs the last one or two blocks; the state is then final.
    void FinishBlocks();
    State state_;

private:
    unsigned char block_[64] = {};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

void CompressSha1(std::array<std::uint32_t, 5>& state, const unsigned char* block);
void CompressSha256(std::array<std::uint32_t, 8>& state, const unsigned char* block);

class Sha1 : public BlockDigest<std::array<std::uint32_t, 5>, CompressSha1> {
public:
    Sha1();
    ByteBuffer Finish();  // 20 bytes
};

class Sha256 : public BlockDigest<std::array<std::uint32_t, 8>, CompressSha256> {
public:
    Sha256();
    ByteBuffer Finish();  // 32 bytes
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(ByteView bytes);

// Lower-case hexadecimal digits of `bytes`.
std::string LowerHex(ByteView bytes);

}  // namespace sfx::packer
