// The readers under inspect's signature report: SHA-1, DER elements, times,
// and the answers to signatures that are not what they claim.
#include <gtest/gtest.h>

#include "signing/authenticode.h"
#include "signing/der_reader.h"
#include "signing/sha.h"
#include "support/pe_image_builder.h"

namespace sfx::packer {
namespace {

using namespace std::string_literals;

// The 56-byte message leaves no room in its 64-byte block for the padding's 9 bytes, so the
// padding spills into a second block. A million bytes are exactly 15625 blocks, so there the
// padding takes a block of its own.
TEST(Sha1, KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        Sha1 digest;
        digest.Update(c.input);
        EXPECT_EQ(LowerHex(digest.Finish()), c.digest) << c.input.size() << " bytes";
    }
}

// Pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheWholesDigest) {
    const std::string input(1000, 'x');
    // The sizes sit around the 64-byte block. With 63 a block is completed by the first byte of
    // the next piece; with 999 the last piece is a single byte.
    for (std::size_t piece : {1u, 63u, 64u, 65u, 999u}) {
        Sha256 digest;
        // substr cuts the last piece to what is left, so at 65 there are fifteen pieces of 65
        // bytes and one of 25.
        for (std::size_t at = 0; at < input.size(); at += piece) digest.Update(ByteView(input).substr(at, piece));
        EXPECT_EQ(LowerHex(digest.Finish()), Sha256Hex(input)) << piece;
    }
}

// In the long form the low seven bits of the first length octet count the octets that follow: 0x81
// 0x02 is a length of 2. Five octets are refused although they spell 1 and one byte follows. The s
// suffix keeps the NUL bytes in the strings.
TEST(DerReader, LengthsThatDoNotFitEndTheReading) {
    const struct {
        const char* label;
        std::string bytes;
        bool reads;
    } cases[] = {
        {"short form", "\x04\x02xy"s, true},
        {"long form", "\x04\x81\x02xy"s, true},
        {"longer than the bytes", "\x04\x03xy"s, false},
        {"indefinite length (BER)", "\x30\x80\x00\x00"s, false},
        {"five length octets", "\x04\x85\x00\x00\x00\x00\x01x"s, false},
        {"length octets cut", "\x04\x82\x01"s, false},
        {"huge length", "\x04\x84\xff\xff\xff\xff"s, false},
        {"high tag number", "\x1f\x81\x01\x00"s, false},
        {"one byte", "\x04"s, false},
    };
    for (const auto& c : cases) {
        der::Reader reader(c.bytes);
        der::Element element;
        EXPECT_EQ(reader.Next(element), c.reads) << c.label;
        if (c.reads) {
            EXPECT_EQ(element.content, "xy") << c.label;
        }
        // A refused element must also leave the reader at its end, or a loop that reads until
        // AtEnd would not finish.
        EXPECT_TRUE(reader.AtEnd()) << c.label;
    }
}

TEST(DerReader, ObjectIdentifiersAndTimes) {
    // 0x2a is 42, that is 1 * 40 + 2, which gives 1.2; 0x86 0x48 is 6 * 128 + 72 = 840.
    EXPECT_EQ(der::ObjectIdText("\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02"s), "1.2.840.113549.1.7.2");
    EXPECT_EQ(der::ObjectIdText("\x60\x86\x48\x01\x65\x03\x04\x02\x01"s), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(der::ObjectIdText("\x2a\x86"s), "");  // cut inside a number
    EXPECT_EQ(der::ObjectIdText(""), "");
    // Two-digit years fall in either century: 27 is 2027, 99 is 1999. A fraction is dropped; an
    // offset, missing seconds, a non-digit or a tag that is no time tag is refused.
    const struct {
        std::uint8_t tag;
        const char* value;
        const char* text;  // nullptr: refused
    } times[] = {
        {der::kUtcTime, "270104194402Z", "2027-01-04T19:44:02Z"},
        {der::kUtcTime, "990104194402Z", "1999-01-04T19:44:02Z"},
        {der::kGeneralizedTime, "20270115080000Z", "2027-01-15T08:00:00Z"},
        {der::kGeneralizedTime, "20270115080000.123Z", "2027-01-15T08:00:00Z"},
        {der::kGeneralizedTime, "20270115080000+0100", nullptr},
        {der::kUtcTime, "2701041944Z", nullptr},
        {der::kUtcTime, "27010419440xZ", nullptr},
        {der::kOctetString, "270104194402Z", nullptr},
    };
    for (const auto& t : times) {
        der::Element element;
        element.tag = t.tag;
        element.content = t.value;
        std::string text;
        EXPECT_EQ(der::TimeValue(element, text), t.text != nullptr) << t.value;
        if (t.text) {
            EXPECT_EQ(text, t.text);
        }
    }
}

TEST(SignatureReport, TablesThatHoldNoSignatureAreUnreadable) {
    const std::string unsigned_ = sfx::test::MakePeImage();
    EXPECT_FALSE(ReadSignature(unsigned_).present);
    // A table of zeros, as a test signing tool appends it: no entry that fits.
    SignatureReport report = ReadSignature(sfx::test::SignPeImage(unsigned_));
    // present speaks of the table, problem of what is in it: an unreadable signature must not look
    // like an unsigned file.
    EXPECT_TRUE(report.present);
    EXPECT_NE(report.problem, "");
    const struct {
        const char* label;
        std::string blob;
    } blobs[] = {
        {"empty", ""},
        {"no SignedData", "\x30\x03\x06\x01\x2a"s},
        {"a SignedData without content", "\x30\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02"s},
        {"indefinite lengths", "\x30\x80\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02\xa0\x80"s},
    };
    for (const auto& b : blobs) {
        report = ReadSignedData(b.blob);
        EXPECT_TRUE(report.present) << b.label;
        EXPECT_NE(report.problem, "") << b.label;
    }
}

}  // namespace
}  // namespace sfx::packer
