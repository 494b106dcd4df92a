/*
 * Cuts a run of bytes into tagged elements and turns identifiers, strings and times into text. A
 * Reader holds only the bytes still unread: Next has ReadHeader check the header against them,
 * hands out views of the element and moves past it. Nested elements are read by starting another
 * Reader on an element's content. A failed Next empties its Reader, so loops over it end and later
 * reads fail too. The text functions work on an element already cut out.
 */
#include "signing/der_reader.h"

#include <cstdio>

namespace sfx::packer::der {
namespace {

// The header of the element at the start of `bytes`: its tag and where its
// value lies. False when the bytes cannot hold what the header says.
bool ReadHeader(ByteView bytes, std::uint8_t& tag, std::size_t& headerSize, std::size_t& length) {
    const unsigned char* data = BytePointer(bytes);
    if (bytes.size() < 2) return false;
    tag = data[0];
    if ((tag & 0x1f) == 0x1f) return false;  // high tag numbers: none in a signature
    const unsigned char first = data[1];
    // A first byte below 0x80 is the length itself; otherwise its low seven bits count the length
    // bytes that follow. 30 82 01 0A gives octets = 2, length = 0x010A = 266 and headerSize = 4.
    if (first < 0x80) {
        headerSize = 2;
        length = first;
    } else {
        const std::size_t octets = first & 0x7f;
        // 0x80 is BER's indefinite length; more than four octets is no length a file needs.
        if (octets == 0 || octets > 4 || bytes.size() < 2 + octets) return false;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) length = length << 8 | data[2 + i];
        headerSize = 2 + octets;
    }
    // Written as a subtraction because headerSize + length could overflow where size_t has 32
    // bits. The size checks above keep the difference from going below zero.
    return length <= bytes.size() - headerSize;
}

// Surrogates and codes above 0x10ffff become U+FFFD, so the bytes appended are always well-formed.
// U+20AC, for one, becomes E2 82 AC.
void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code >= 0xd800 && code < 0xe000) code = 0xfffd;
    if (code > 0x10ffff) code = 0xfffd;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | code >> 6), out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | code >> 12), out += char(0x80 | ((code >> 6) & 0x3f)), out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | code >> 18), out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f)), out += char(0x80 | (code & 0x3f));
    }
}

// The caller makes sure that four bytes lie at `at`; StringValue does so by requiring a multiple
// of four.
std::uint32_t BigEndian32(ByteView bytes, std::size_t at) {
    const unsigned char* p = BytePointer(bytes) + at;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool AllDigits(ByteView text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// On failure `element` is left as it was.
bool Reader::Next(Element& element) {
    std::uint8_t tag = 0;
    std::size_t headerSize = 0, length = 0;
    if (!ReadHeader(rest_, tag, headerSize, length)) {
        rest_ = {};
        return false;
    }
    element.tag = tag;
    // Both views start from the front of rest_, so they are cut before the prefix is removed.
    element.content = rest_.substr(headerSize, length);
    element.whole = rest_.substr(0, headerSize + length);
    rest_.remove_prefix(headerSize + length);
    return true;
}

bool Reader::NextIs(std::uint8_t tag) const { return !rest_.empty() && std::uint8_t(rest_[0]) == tag; }

// Another tag leaves the reader untouched, which lets callers try optional fields. A matching tag
// on a malformed element still goes through Next and empties the reader.
bool Reader::Take(std::uint8_t tag, Element& element) { return NextIs(tag) && Next(element); }

std::string ObjectIdText(ByteView content) {
    std::string text;
    std::uint64_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(content[i]);
        // Seven more bits would not fit in 64, so an arc this large makes the whole identifier
        // malformed.
        if (value > (~std::uint64_t(0) >> 7)) return {};
        value = value << 7 | (byte & 0x7f);
        if (byte & 0x80) continue;
        if (first) {
            // The first number packs two arcs as 40 * top + second. 0x2a is 42 and gives "1.2";
            // 0x60 is 96 and gives "2.16", as only below 80 is the second arc limited to 39. A
            // later 86 48 is 6 * 128 + 72 = 840.
            const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            text = std::to_string(top) + "." + std::to_string(value - 40 * top);
            first = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
    }
    // An identifier ends with a byte below 0x80.
    if (content.empty() || (static_cast<unsigned char>(content.back()) & 0x80)) return {};
    return text;
}

bool StringValue(const Element& element, std::string& utf8) {
    utf8.clear();
    const ByteView value = element.content;
    switch (element.tag) {
        case kUtf8String:
        case kPrintableString:
        case kIa5String:
            utf8 = std::string(value);  // ill-formed UTF-8 is escaped where it is shown
            return true;
        case kT61String:
            for (unsigned char c : value) AppendUtf8(c, utf8);
            return true;
        case kBmpString:
            // Two bytes make one character, so an odd size is malformed. Each unit is converted
            // alone, so a surrogate half becomes U+FFFD.
            if (value.size() % 2) return false;
            for (std::size_t i = 0; i < value.size(); i += 2)
                AppendUtf8(std::uint32_t(std::uint8_t(value[i])) << 8 | std::uint8_t(value[i + 1]), utf8);
            return true;
        case kUniversalString:
            if (value.size() % 4) return false;
            for (std::size_t i = 0; i < value.size(); i += 4)
                AppendUtf8(BigEndian32(value, i), utf8);
            return true;
        default: return false;
    }
}

bool TimeValue(const Element& element, std::string& text) {
    ByteView value = element.content;
    std::string year;
    // Thirteen characters are exactly YYMMDDHHMMSSZ, so forms without seconds or with a zone
    // offset are refused. "240131120000Z" gives the year 2024 and leaves "0131120000Z".
    if (element.tag == kUtcTime && value.size() == 13 && value.back() == 'Z') {
        // Two-digit years: 50 to 99 are 19xx (RFC 5280).
        year = std::string(value[0] >= '5' ? "19" : "20") + std::string(value.substr(0, 2));
        value.remove_prefix(2);
    } else if (element.tag == kGeneralizedTime && value.size() >= 15 && value.back() == 'Z') {
        year = std::string(value.substr(0, 4));
        value.remove_prefix(4);
        // Fractions of a second are dropped.
        if (value.size() > 11 && value[10] != '.') return false;
    } else {
        return false;
    }
    // Both branches leave at least eleven characters, beginning with MMDDHHMMSS, so the ten taken
    // here exist.
    const ByteView rest = value.substr(0, 10);
    if (!AllDigits(year) || !AllDigits(rest)) return false;
    char buffer[32];
    // The view is not null-terminated; the precision in %.2s keeps each read to two characters.
    std::snprintf(buffer, sizeof buffer, "%s-%.2s-%.2sT%.2s:%.2s:%.2sZ", year.c_str(), rest.data(), rest.data() + 2,
                  rest.data() + 4, rest.data() + 6, rest.data() + 8);
    text = buffer;
    return true;
}

}  // namespace sfx::packer::der
