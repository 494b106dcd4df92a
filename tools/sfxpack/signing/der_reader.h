// A reader of DER (ASN.1's distinguished encoding) over bytes from an
// untrusted file: every length is checked against what holds it, nothing is
// copied, and a malformed element ends the reading instead of the program.
// Only definite lengths are taken, as DER has them.
#pragma once

#include <cstdint>
#include <string>

#include "utils/bytes.h"

namespace sfx::packer::der {

// The identifier octets the signature reader meets (class, form and number in one byte).
enum Tag : std::uint8_t {
    kInteger = 0x02,
    kBitString = 0x03,
    kOctetString = 0x04,
    kNull = 0x05,
    kObjectId = 0x06,
    kUtf8String = 0x0c,
    kPrintableString = 0x13,
    kT61String = 0x14,
    kIa5String = 0x16,
    kUtcTime = 0x17,
    kGeneralizedTime = 0x18,
    kUniversalString = 0x1c,
    kBmpString = 0x1e,
    kSequence = 0x30,
    kSet = 0x31,
    kContext0 = 0xa0,  // [0], constructed
    kContext1 = 0xa1,  // [1], constructed
};

struct Element {
    std::uint8_t tag = 0;
    ByteView content;  // the value's bytes
    ByteView whole;    // identifier, length and value
};

// The elements of one run of bytes, one after the other.
class Reader {
public:
    explicit Reader(ByteView bytes) : rest_(bytes) {}

    bool AtEnd() const { return rest_.empty(); }
    // The next element; false at the end or on malformed bytes (then for good).
    bool Next(Element& element);
    // The next element when it has `tag`; false otherwise, leaving it unread.
    bool Take(std::uint8_t tag, Element& element);
    // Whether the next element has `tag` (false at the end).
    bool NextIs(std::uint8_t tag) const;

private:
    ByteView rest_;
};

// The elements inside a constructed element.
inline Reader Inside(const Element& element) { return Reader(element.content); }

// Dotted text of an object identifier's content ("1.2.840.113549.1.7.2");
// empty when it is malformed.
std::string ObjectIdText(ByteView content);

// A string-typed value (UTF8String, PrintableString, IA5String, T61String as
// Latin-1, BMPString, UniversalString) as UTF-8; false for other types or bad text.
bool StringValue(const Element& element, std::string& utf8);

// A UTCTime or GeneralizedTime as "YYYY-MM-DDTHH:MM:SSZ"; false when it is
// not one, or not in UTC.
bool TimeValue(const Element& element, std::string& text);

}  // namespace sfx::packer::der
