/*
 * Compares a buffer's opening bytes with one signature after another and returns the first that
 * fits. The size check has to come first, because the icon and PCX tests index the bytes directly.
 */
#include "pictures/picture_format.h"

namespace sfx {
namespace {

bool StartsWith(ByteView bytes, ByteView prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Icon and cursor files: reserved 0, type, and an image count that is not 0.
bool IsIconDirectory(ByteView head, char type) {
    return head[0] == 0 && head[1] == 0 && head[2] == type && head[3] == 0 && (head[4] != 0 || head[5] != 0);
}

// The leading 0x0A is also a line feed, which a text may start with, so version, encoding and bit
// depth must fit too: 0A 05 01 08 passes, while 0A 05 01 01 does not, as one bit is taken with
// version 3 alone.
bool IsPcx(ByteView head) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (byte(0) != 0x0A) return false;
    const bool eightBit = byte(1) <= 5 && byte(2) == 1 && byte(3) == 8;
    const bool oneBitVersion3 = byte(1) == 3 && byte(2) == 1 && byte(3) == 1;
    return eightBit || oneBitVersion3;
}

}  // namespace

PictureFormat RecognisePictureFormat(ByteView bytes) {
    if (bytes.size() < 8) return PictureFormat::None;
    const ByteView head = bytes.substr(0, 8);
    if (StartsWith(head, "BM")) return PictureFormat::Bmp;
    if (StartsWith(head, "\xFF\xD8")) return PictureFormat::Jpeg;
    if (StartsWith(head, "\x89PNG")) return PictureFormat::Png;
    if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) return PictureFormat::Gif;
    if (IsIconDirectory(head, 1)) return PictureFormat::Icon;
    if (IsIconDirectory(head, 2)) return PictureFormat::Cursor;
    if (IsPcx(head)) return PictureFormat::Pcx;
    return PictureFormat::None;
}

}  // namespace sfx
