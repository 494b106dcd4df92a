/*
 * Checks the MD5 code against published digests, then that data fed in pieces gives the digest of
 * the whole, then the lengths at which padding needs another block. Md5Text hashes all bytes in
 * one call, while an Md5 object takes Update calls and then Finish.
 */
#include "package/md5.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

// The padding test reuses this type with a decimal length as input, not the text to hash.
struct Md5Vector {
    const char* input;
    const char* digest;
};

// RFC 1321, appendix A.5.
const Md5Vector kRfc1321Vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesRfc1321Vectors) {
    for (const Md5Vector& vector : kRfc1321Vectors) EXPECT_EQ(Md5Text(vector.input), vector.digest) << vector.input;
}

TEST(Md5, StreamingInAnyPiecesGivesTheSameDigest) {
    std::string bytes(1000, '\0');
    // Neighbouring 64-byte blocks differ, since 64 * 7 is 192 modulo 256, so swapping two of them
    // would change the digest.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string whole = Md5Text(bytes);
    // Piece sizes around the 64-byte block and the 56-byte padding limit.
    for (std::size_t piece : {1, 55, 56, 63, 64, 65, 127, 999}) {
        Md5 md5;
        // substr shortens the last piece: pieces of 127 end with one of 111 bytes.
        for (std::size_t at = 0; at < bytes.size(); at += piece) md5.Update(ByteView(bytes).substr(at, piece));
        EXPECT_EQ(HexText(md5.Finish()), whole) << "pieces of " << piece;
    }
}

// 55 bytes, the marker byte and the 8-byte length fill one 64-byte block exactly; 56 bytes need a
// second block, and 64 leave the padding a block of its own.
TEST(Md5, PaddingBoundaryLengths) {
    // Digests of 'a' repeated, from an independent implementation.
    const Md5Vector kLengths[] = {
        {"55", "ef1772b6dff9a122358552954ad0df65"},
        {"56", "3b0c8ac703f828b04c6c197006d17218"},
        {"64", "014842d480b571495a4a0363793f7367"},
    };
    for (const Md5Vector& vector : kLengths)
        EXPECT_EQ(Md5Text(std::string(std::stoul(vector.input), 'a')), vector.digest) << vector.input;
}

}  // namespace
}  // namespace sfx
