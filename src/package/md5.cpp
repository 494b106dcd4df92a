/*
 * Computes MD5 over data that arrives in pieces of any size. Update passes whole 64-byte blocks to
 * ProcessBlocks straight from the caller's memory and keeps the remainder in pending_ for the next
 * call. Finish pads the message through Update itself, which changes the running state, so an
 * object serves one message only and nothing may be added after Finish.
 */
#include "package/md5.h"

#include <cstring>

namespace sfx {
namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Each step is latency-bound on `b`, the newest value: everything that does
// not need it (the message word, the constant, the terms of older values) is
// added first, so only two or three operations wait for `b`.
#define MD5_STEP_F(a, b, c, d, x, t, s)                  \
    a += (x) + (t);                                      \
    a += (((c) ^ (d)) & (b)) ^ (d);                      \
    a = RotateLeft(a, s) + (b)
// The round function is (d & b) | (~d & c). Its two halves never share a set bit, so they can be
// added separately, and the half without b need not wait. Like the other steps, this expands to
// several statements and cannot be the body of an unbraced if or loop.
#define MD5_STEP_G(a, b, c, d, x, t, s)                  \
    a += (x) + (t) + (~(d) & (c));                       \
    a += (d) & (b);                                      \
    a = RotateLeft(a, s) + (b)
#define MD5_STEP_H(a, b, c, d, x, t, s)                  \
    a += (x) + (t);                                      \
    a += ((c) ^ (d)) ^ (b);                              \
    a = RotateLeft(a, s) + (b)
#define MD5_STEP_I(a, b, c, d, x, t, s)                  \
    a += (x) + (t);                                      \
    a += (c) ^ ((b) | ~(d));                             \
    a = RotateLeft(a, s) + (b)

}  // namespace

// The starting state that the MD5 standard prescribes.
Md5::Md5() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

// block must have count * 64 readable bytes. The state lives in locals across all blocks and is
// written back once; a count of 0 leaves it unchanged.
void Md5::ProcessBlocks(const unsigned char* block, std::size_t count) {
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (; count > 0; --count, block += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = ReadLittleEndian32(block + 4 * i);
        // Kept so that the block's result can be added to the state it started from.
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Instead of moving values between variables, each call shifts the argument names by one
        // place, so after four steps every variable is back in its first role. This round takes
        // the message words in order.
        MD5_STEP_F(a, b, c, d, x[0], 0xd76aa478u, 7);
        MD5_STEP_F(d, a, b, c, x[1], 0xe8c7b756u, 12);
        MD5_STEP_F(c, d, a, b, x[2], 0x242070dbu, 17);
        MD5_STEP_F(b, c, d, a, x[3], 0xc1bdceeeu, 22);
        MD5_STEP_F(a, b, c, d, x[4], 0xf57c0fafu, 7);
        MD5_STEP_F(d, a, b, c, x[5], 0x4787c62au, 12);
        MD5_STEP_F(c, d, a, b, x[6], 0xa8304613u, 17);
        MD5_STEP_F(b, c, d, a, x[7], 0xfd469501u, 22);
        MD5_STEP_F(a, b, c, d, x[8], 0x698098d8u, 7);
        MD5_STEP_F(d, a, b, c, x[9], 0x8b44f7afu, 12);
        MD5_STEP_F(c, d, a, b, x[10], 0xffff5bb1u, 17);
        MD5_STEP_F(b, c, d, a, x[11], 0x895cd7beu, 22);
        MD5_STEP_F(a, b, c, d, x[12], 0x6b901122u, 7);
        MD5_STEP_F(d, a, b, c, x[13], 0xfd987193u, 12);
        MD5_STEP_F(c, d, a, b, x[14], 0xa679438eu, 17);
        MD5_STEP_F(b, c, d, a, x[15], 0x49b40821u, 22);

        // The word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0.
        MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562u, 5);
        MD5_STEP_G(d, a, b, c, x[6], 0xc040b340u, 9);
        MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51u, 14);
        MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aau, 20);
        MD5_STEP_G(a, b, c, d, x[5], 0xd62f105du, 5);
        MD5_STEP_G(d, a, b, c, x[10], 0x02441453u, 9);
        MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681u, 14);
        MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8u, 20);
        MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6u, 5);
        MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6u, 9);
        MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87u, 14);
        MD5_STEP_G(b, c, d, a, x[8], 0x455a14edu, 20);
        MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905u, 5);
        MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8u, 9);
        MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9u, 14);
        MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8au, 20);

        // The word index starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
        MD5_STEP_H(a, b, c, d, x[5], 0xfffa3942u, 4);
        MD5_STEP_H(d, a, b, c, x[8], 0x8771f681u, 11);
        MD5_STEP_H(c, d, a, b, x[11], 0x6d9d6122u, 16);
        MD5_STEP_H(b, c, d, a, x[14], 0xfde5380cu, 23);
        MD5_STEP_H(a, b, c, d, x[1], 0xa4beea44u, 4);
        MD5_STEP_H(d, a, b, c, x[4], 0x4bdecfa9u, 11);
        MD5_STEP_H(c, d, a, b, x[7], 0xf6bb4b60u, 16);
        MD5_STEP_H(b, c, d, a, x[10], 0xbebfbc70u, 23);
        MD5_STEP_H(a, b, c, d, x[13], 0x289b7ec6u, 4);
        MD5_STEP_H(d, a, b, c, x[0], 0xeaa127fau, 11);
        MD5_STEP_H(c, d, a, b, x[3], 0xd4ef3085u, 16);
        MD5_STEP_H(b, c, d, a, x[6], 0x04881d05u, 23);
        MD5_STEP_H(a, b, c, d, x[9], 0xd9d4d039u, 4);
        MD5_STEP_H(d, a, b, c, x[12], 0xe6db99e5u, 11);
        MD5_STEP_H(c, d, a, b, x[15], 0x1fa27cf8u, 16);
        MD5_STEP_H(b, c, d, a, x[2], 0xc4ac5665u, 23);

        // The word index starts at 0 and advances by 7 modulo 16: 0, 7, 14, 5.
        MD5_STEP_I(a, b, c, d, x[0], 0xf4292244u, 6);
        MD5_STEP_I(d, a, b, c, x[7], 0x432aff97u, 10);
        MD5_STEP_I(c, d, a, b, x[14], 0xab9423a7u, 15);
        MD5_STEP_I(b, c, d, a, x[5], 0xfc93a039u, 21);
        MD5_STEP_I(a, b, c, d, x[12], 0x655b59c3u, 6);
        MD5_STEP_I(d, a, b, c, x[3], 0x8f0ccc92u, 10);
        MD5_STEP_I(c, d, a, b, x[10], 0xffeff47du, 15);
        MD5_STEP_I(b, c, d, a, x[1], 0x85845dd1u, 21);
        MD5_STEP_I(a, b, c, d, x[8], 0x6fa87e4fu, 6);
        MD5_STEP_I(d, a, b, c, x[15], 0xfe2ce6e0u, 10);
        MD5_STEP_I(c, d, a, b, x[6], 0xa3014314u, 15);
        MD5_STEP_I(b, c, d, a, x[13], 0x4e0811a1u, 21);
        MD5_STEP_I(a, b, c, d, x[4], 0xf7537e82u, 6);
        MD5_STEP_I(d, a, b, c, x[11], 0xbd3af235u, 10);
        MD5_STEP_I(c, d, a, b, x[2], 0x2ad7d2bbu, 15);
        MD5_STEP_I(b, c, d, a, x[9], 0xeb86d391u, 21);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state_[0] = a;
    state_[1] = b;
    state_[2] = c;
    state_[3] = d;
}

#undef MD5_STEP_F
#undef MD5_STEP_G
#undef MD5_STEP_H
#undef MD5_STEP_I

void Md5::Update(ByteView bytes) {
    if (bytes.empty()) return;  // an empty view may have no data pointer
    const unsigned char* input = BytePointer(bytes);
    std::size_t size = bytes.size();
    totalBytes_ += size;
    // A block begun earlier must be completed first, as the digest depends on byte order. With 10
    // bytes pending and 100 arriving, 54 complete the block and the other 46 become the new
    // pending bytes.
    if (pendingSize_ > 0) {
        const std::size_t take = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
        std::memcpy(pending_ + pendingSize_, input, take);
        pendingSize_ += take;
        input += take;
        size -= take;
        // The input is used up and the block still incomplete; going on would reset pendingSize_
        // and lose the bytes gathered.
        if (pendingSize_ < 64) return;
        ProcessBlocks(pending_, 1);
        pendingSize_ = 0;
    }
    ProcessBlocks(input, size / 64);
    input += size / 64 * 64;
    // Always below 64 on return, which the free space computed above and the padding in Finish
    // rely on.
    pendingSize_ = size % 64;
    std::memcpy(pending_, input, pendingSize_);
}

Md5::Digest Md5::Finish() {
    // Taken before padding, because Update counts the padding bytes too.
    const std::uint64_t bitCount = totalBytes_ * 8;
    unsigned char padding[72] = {0x80};
    // Fills up to 56 bytes modulo 64, leaving 8 for the length. With 10 bytes pending that is 46;
    // with 60 pending it runs into a further block and is also 60. The result ranges from 1 to 64,
    // so the 0x80 marker always goes in.
    const std::size_t padSize = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
    Update(ByteView(reinterpret_cast<const char*>(padding), padSize));
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bitCount >> (8 * i));
    // These 8 bytes complete the last block, so state_ is final afterwards.
    Update(ByteView(reinterpret_cast<const char*>(length), 8));
    Digest digest;
    // Each state word is written lowest byte first: 0x67452301 would give 01 23 45 67.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
    return digest;
}

std::string HexText(const Md5::Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // The high half of the byte comes first, so 0x3f becomes "3f".
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return text;
}

std::string Md5Text(ByteView bytes) {
    Md5 md5;
    md5.Update(bytes);
    return HexText(md5.Finish());
}

}  // namespace sfx
