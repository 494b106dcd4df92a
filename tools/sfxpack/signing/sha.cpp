/*
 * Computes SHA-1 and SHA-256 over data that may arrive in pieces. BlockDigest does the shared
 * work: Update collects the bytes into 64-byte blocks and passes each full one to the Compress
 * function given as template argument, which folds it into state_. Finish pads the last block and
 * writes the state out as bytes. An object serves for one digest, since finishing does not restore
 * the starting state.
 */
#include <array>
#include <cstdint>

#include "signing/sha.h"

namespace sfx::packer {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `bits` must be from 1 to 31: a shift by 32 is undefined for a 32-bit value. The callers pass
// constants in that range.
std::uint32_t RotateRight(std::uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }
std::uint32_t RotateLeft(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

std::uint32_t BigEndianWord(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           std::uint32_t(bytes[3]);
}

// Shifting instead of copying memory gives the same byte order on any machine. Five words make 20
// bytes, eight make 32.
template <std::size_t N>
ByteBuffer BigEndianBytes(const std::array<std::uint32_t, N>& state) {
    ByteBuffer bytes;
    for (std::uint32_t word : state)
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((word >> shift) & 0xFF);
    return bytes;
}

}  // namespace

// `block` must have 64 readable bytes. The sums wrap modulo 2^32, as the algorithm requires.
void CompressSha256(std::array<std::uint32_t, 8>& state, const unsigned char* block) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) w[i] = BigEndianWord(block + 4 * i);
    // Each word needs the ones 2, 7, 15 and 16 places back, so the schedule is filled in ascending
    // order after the block's 16 words.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // The right side is computed in full before v changes, so every entry is built from the
        // old values.
        v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) state[i] += v[i];
}

void CompressSha1(std::array<std::uint32_t, 5>& state, const unsigned char* block) {
    std::array<std::uint32_t, 80> w{};
    for (int i = 0; i < 16; ++i) w[i] = BigEndianWord(block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        // The mixing function and its constant change every 20 rounds.
        std::uint32_t f, k;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5a827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ed9eba1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8f1bbcdc;
        else f = b ^ c ^ d, k = 0xca62c1d6;
        const std::uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
        // The order matters: each variable takes its neighbour's value before that neighbour is
        // overwritten, and `next` was computed before any of them moved.
        e = d, d = c, c = RotateLeft(b, 30), b = a, a = next;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d, state[4] += e;
}

template <typename State, void (*Compress)(State&, const unsigned char*)>
void BlockDigest<State, Compress>::Update(ByteView bytes) {
    const unsigned char* data = BytePointer(bytes);
    std::size_t left = bytes.size();
    length_ += left;
    // Bytes kept from an earlier call come first, to preserve the order of the data. If they still
    // do not fill a block, there is nothing to compress yet.
    if (filled_ > 0) {
        while (left > 0 && filled_ < 64) block_[filled_++] = *data++, --left;
        if (filled_ < 64) return;
        Compress(state_, block_);
        filled_ = 0;
    }
    // Whole blocks are compressed where they lie, and only the rest is copied. A first call with
    // 100 bytes compresses 64 and keeps 36; 28 more complete the next block.
    for (; left >= 64; data += 64, left -= 64) Compress(state_, data);
    while (left > 0) block_[filled_++] = *data++, --left;
}

template <typename State, void (*Compress)(State&, const unsigned char*)>
void BlockDigest<State, Compress>::FinishBlocks() {
    // The 0x80 marker and the length in bits, big-endian, fill one or two blocks.
    const std::uint64_t bits = length_ * 8;
    // Update leaves at most 63 bytes waiting, so the marker always fits.
    block_[filled_++] = 0x80;
    // The length needs the last 8 of the 64 bytes. After 55 waiting bytes the marker makes 56 and
    // one block is enough; after 56 it makes 57, so this block is filled up with zeros and the
    // length goes into another.
    if (filled_ > 56) {
        while (filled_ < 64) block_[filled_++] = 0;
        Compress(state_, block_);
        filled_ = 0;
    }
    while (filled_ < 56) block_[filled_++] = 0;
    // The lowest byte goes last: for a 3-byte message `bits` is 24, so block_[63] is 0x18 and the
    // seven bytes before it are 0.
    for (int i = 0; i < 8; ++i) block_[63 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Compress(state_, block_);
    filled_ = 0;
}

// The member templates are defined in this .cpp, so the instances that other sources call, as
// image_hash.cpp does with Update, must be created here, after those definitions.
template class BlockDigest<std::array<std::uint32_t, 5>, CompressSha1>;
template class BlockDigest<std::array<std::uint32_t, 8>, CompressSha256>;

Sha1::Sha1() : BlockDigest({0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}) {}

ByteBuffer Sha1::Finish() {
    FinishBlocks();
    return BigEndianBytes(state_);
}

Sha256::Sha256()
    : BlockDigest({0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}) {}

ByteBuffer Sha256::Finish() {
    FinishBlocks();
    return BigEndianBytes(state_);
}

std::string LowerHex(ByteView bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // The unsigned loop variable keeps bytes from 0x80 up from becoming negative indexes into
    // kHex.
    for (unsigned char byte : bytes) hex += kHex[byte >> 4], hex += kHex[byte & 15];
    return hex;
}

std::string Sha256Hex(ByteView bytes) {
    Sha256 digest;
    digest.Update(bytes);
    return LowerHex(digest.Finish());
}

}  // namespace sfx::packer
