/*
 * Reads the directory of an icon or cursor file, picks an entry from it by width, and checks an
 * image's own header. A caller gets the entries first, passes them to one of the choosing
 * functions, then hands the chosen entry's image bytes to ReadIconImageInfo. Directory fields are
 * used only for choosing; the size and depth reported come from the image data.
 */
#include "pictures/icon_directory.h"

#include <algorithm>

namespace sfx {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kBitFields = 3;
constexpr ByteView kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::size_t kPngHeaderEnd = 8 + 8 + 13;  // signature, chunk length and type, IHDR data

// Expects the signature to be checked by the caller. Width and height are the first IHDR fields,
// at 8 + 8 = 16 and 20, big-endian unlike the rest of an icon file.
bool ReadPngImageInfo(ByteView image, IconImageInfo& info) {
    if (image.size() < kPngHeaderEnd || image.substr(12, 4) != "IHDR") return false;
    const auto readBigEndian32 = [&](std::size_t at) {
        const unsigned char* p = BytePointer(image) + at;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::uint32_t width = readBigEndian32(16);
    const std::uint32_t height = readBigEndian32(20);
    if (width == 0 || height == 0 || width > 1024 || height > 1024) return false;
    info.width = std::int32_t(width);
    info.height = std::int32_t(height);
    // Set to 32 whatever depth IHDR gives.
    info.bitCount = 32;
    info.png = true;
    return true;
}

}  // namespace

std::vector<IconDirectoryEntry> ReadIconDirectory(ByteView file) {
    std::vector<IconDirectoryEntry> entries;
    if (file.size() < kHeaderSize) return entries;
    const unsigned char* p = BytePointer(file);
    const std::uint16_t type = ReadLittleEndian16(p + 2);
    const std::size_t count = ReadLittleEndian16(p + 4);
    if (ReadLittleEndian16(p) != 0 || (type != 1 && type != 2) || count == 0) return entries;
    // Dividing the space after the header avoids reading past the directory: a file of 38 bytes
    // has room for (38 - 6) / 16 = 2 entries, so a count of 3 gives none.
    if (count > (file.size() - kHeaderSize) / kEntrySize) return entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = p + kHeaderSize + i * kEntrySize;
        const std::uint32_t size = ReadLittleEndian32(entry + 8);
        const std::uint32_t offset = ReadLittleEndian32(entry + 12);
        IconDirectoryEntry read;
        read.width = entry[0];
        read.colourCount = entry[2];
        // An offset past the end leaves the image empty but keeps the entry, so indices still
        // match the file's directory. ReadIconImageInfo then refuses the empty image.
        if (offset < file.size()) read.image = file.substr(offset, size);
        entries.push_back(read);
    }
    return entries;
}

std::size_t ChooseIconEntry(const std::vector<IconDirectoryEntry>& entries, std::uint8_t width) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].width == width && entries[i].colourCount >= 16) return i;
    }
    return entries.size() - 1;
}

std::size_t ChooseNearestIconEntry(const std::vector<IconDirectoryEntry>& entries, int size) {
    const auto widthOf = [&](std::size_t i) { return entries[i].width == 0 ? 256 : int(entries[i].width); };
    const auto distance = [&](std::size_t i) { return widthOf(i) > size ? widthOf(i) - size : size - widthOf(i); };
    std::size_t best = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // For size 40, widths 32 and 48 are both 8 away and 48 wins. Equal widths fail both tests,
        // so the earlier entry stays.
        if (distance(i) < distance(best) || (distance(i) == distance(best) && widthOf(i) > widthOf(best))) best = i;
    }
    return best;
}

bool ReadIconImageInfo(ByteView image, IconImageInfo& info) {
    info = IconImageInfo{};
    if (image.substr(0, kPngSignature.size()) == kPngSignature) return ReadPngImageInfo(image, info);
    if (image.size() < kBitmapHeaderSize) return false;
    const unsigned char* p = BytePointer(image);
    const std::uint32_t headerSize = ReadLittleEndian32(p);
    const std::int32_t width = std::int32_t(ReadLittleEndian32(p + 4));
    const std::int32_t height = std::int32_t(ReadLittleEndian32(p + 8));
    const std::uint32_t bitCount = ReadLittleEndian16(p + 14);
    const std::uint32_t compression = ReadLittleEndian32(p + 16);
    const std::uint32_t colorsUsed = ReadLittleEndian32(p + 32);
    const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
                            bitCount == 32;
    // The height covers colours and mask together, so its limit is twice the width's and 2 is the
    // least that leaves one row. Negative heights are refused too.
    if (headerSize < kBitmapHeaderSize || !knownDepth || width <= 0 || height < 2 || width > 1024 || height > 2048)
        return false;

    // Header, colour table, colour rows and mask rows, each row padded to four
    // bytes, counted as the system reads them: a table of biClrUsed entries
    // whatever the depth, and three masks after a short header with bit fields.
    const std::uint64_t colours = colorsUsed != 0 ? colorsUsed : bitCount <= 8 ? 1u << bitCount : 0;
    const std::uint64_t masks = compression == kBitFields ? 3 : 0;
    // A 40-byte header with bit fields takes 40 + 12 = 52 bytes; a longer one that already spans
    // the masks counts as it is.
    const std::uint64_t header = std::max<std::uint64_t>(headerSize, kBitmapHeaderSize + masks * 4);
    const std::uint64_t rows = std::uint64_t(height) / 2;
    const std::uint64_t colourStride = (std::uint64_t(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t maskStride = (std::uint64_t(width) + 31) / 32 * 4;
    // Summed in 64 bits, so a huge header size or colour count cannot wrap round to a small total.
    // At 32 × 64 and 32 bits with no colour table: 40 + 32 × (128 + 4) = 4264 bytes.
    const std::uint64_t needed = header + colours * 4 + rows * (colourStride + maskStride);
    if (needed > image.size()) return false;
    info.width = width;
    info.height = std::int32_t(rows);
    info.bitCount = bitCount;
    return true;
}

}  // namespace sfx
