/*
 * Packs a UTF-16 unit into three byte pairs, unpacks it again, and counts the units a mixed text
 * will have. AppendWideEscape and ReadWideEscape must agree on the 6, 6 and 4 bit split.
 */
#include "utils/wide_text.h"

namespace sfx {
namespace {

constexpr unsigned char kTrailBase = 0x80;
constexpr unsigned kSixBits = 0x3F;
constexpr unsigned kFourBits = 0x0F;

}  // namespace

void AppendWideEscape(char16_t unit, AnsiText& text) {
    const unsigned value = unit;
    // 0xD83D splits into 0x36, 0x03 and 0x0D, written as FF B6 FF 83 FF 8D.
    const unsigned parts[] = {value >> 10, (value >> 4) & kSixBits, value & kFourBits};
    for (const unsigned part : parts) {
        text += kWideEscapeLead;
        text += char(kTrailBase + part);
    }
}

bool ReadWideEscape(ByteView text, std::size_t position, char16_t& unit) {
    if (position > text.size() || text.size() - position < kWideEscapeSize) return false;
    const unsigned limits[] = {kSixBits, kSixBits, kFourBits};
    unsigned value = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const unsigned char lead = static_cast<unsigned char>(text[position + 2 * i]);
        const unsigned char trail = static_cast<unsigned char>(text[position + 2 * i + 1]);
        // The last trail byte may go only up to 0x8F, as it carries four bits. On failure `unit`
        // is left untouched.
        if (lead != static_cast<unsigned char>(kWideEscapeLead) || trail < kTrailBase ||
            unsigned(trail - kTrailBase) > limits[i])
            return false;
        value = (value << (i == 2 ? 4 : 6)) | unsigned(trail - kTrailBase);
    }
    unit = char16_t(value);
    return true;
}

std::size_t WideLength(ByteView text) {
    std::size_t length = 0;
    WalkEscapedText(
        text,
        [&](ByteView run) {
            // Each step is one character, whether it takes one byte or two.
            for (std::size_t i = 0; i < run.size(); i += IsLeadByte(run[i]) ? 2 : 1) ++length;
        },
        [&](char16_t) { ++length; });
    return length;
}

}  // namespace sfx
