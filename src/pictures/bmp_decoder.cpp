// Windows bitmap files: core and info headers (40 bytes and the later, longer
// ones), 1/4/8/16/24/32 bits per pixel, uncompressed, bit fields, RLE8 and
// RLE4; bottom-up and top-down. Only the visible rows and columns are
// decoded; every size the headers can hold is allowed, since nothing is
// allocated by it: uncompressed pixels are read where they lie in the file,
// and run-length data must be followed to its end only to find the top rows
// of a bottom-up picture.
#include <algorithm>
#include <array>

#include "pictures/decode_picture.h"

namespace sfx {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kInfoHeaderWithMasksSize = 52;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One colour channel of a 16- or 32-bit pixel, scaled to 0..255.
class ChannelMask {
public:
    ChannelMask() = default;
    explicit ChannelMask(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        while ((mask >> shift_ & 1) == 0) ++shift_;
        maximum_ = mask >> shift_;
    }
    std::uint32_t Extract(std::uint32_t value) const {
        if (maximum_ == 0) return 0;
        const std::uint64_t channel = (value & mask_) >> shift_;
        return std::uint32_t((channel * 255 + maximum_ / 2) / maximum_);
    }

private:
    std::uint32_t mask_ = 0;
    std::uint32_t shift_ = 0;
    std::uint32_t maximum_ = 0;
};

struct BmpLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kRgb;
    std::array<ChannelMask, 3> masks;  // red, green, blue
    std::array<std::uint32_t, 256> palette{};  // entries the file lacks stay black
    ByteView pixelData;  // from the pixel offset to the end of the file
};

bool SupportedBitCount(std::uint32_t bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

bool CompressionFits(std::uint32_t compression, std::uint32_t bitCount) {
    switch (compression) {
        case kRgb: return true;
        case kRle8: return bitCount == 8;
        case kRle4: return bitCount == 4;
        case kBitFields:
        case kAlphaBitFields: return bitCount == 16 || bitCount == 32;
        default: return false;
    }
}

void SetDefaultMasks(BmpLayout& layout) {
    if (layout.bitCount == 16) {
        layout.masks = {ChannelMask(0x7C00), ChannelMask(0x03E0), ChannelMask(0x001F)};
    } else {
        layout.masks = {ChannelMask(0xFF0000), ChannelMask(0x00FF00), ChannelMask(0x0000FF)};
    }
}

void ReadMasks(const unsigned char* p, BmpLayout& layout) {
    layout.masks = {ChannelMask(ReadLittleEndian32(p)), ChannelMask(ReadLittleEndian32(p + 4)),
                    ChannelMask(ReadLittleEndian32(p + 8))};
}

void ReadPalette(ByteView file, std::size_t tableStart, std::uint32_t colorsUsed, std::size_t entrySize,
                 BmpLayout& layout) {
    const std::uint32_t fullCount = 1u << layout.bitCount;
    const std::uint32_t count = colorsUsed != 0 && colorsUsed < fullCount ? colorsUsed : fullCount;
    const std::size_t available = tableStart <= file.size() ? (file.size() - tableStart) / entrySize : 0;
    const unsigned char* table = BytePointer(file) + tableStart;
    for (std::size_t i = 0; i < count && i < available; ++i) {
        const unsigned char* entry = table + i * entrySize;
        layout.palette[i] = PackRgb(entry[2], entry[1], entry[0]);
    }
}

bool ReadLayout(ByteView file, BmpLayout& layout) {
    if (file.size() < kFileHeaderSize + kCoreHeaderSize) return false;
    const unsigned char* p = BytePointer(file);
    const std::uint32_t pixelOffset = ReadLittleEndian32(p + 10);
    const std::uint32_t headerSize = ReadLittleEndian32(p + kFileHeaderSize);
    if (headerSize > file.size() - kFileHeaderSize) return false;
    const unsigned char* header = p + kFileHeaderSize;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteEntrySize = 4;
    if (headerSize == kCoreHeaderSize) {
        width = ReadLittleEndian16(header + 4);
        height = ReadLittleEndian16(header + 6);
        layout.bitCount = ReadLittleEndian16(header + 10);
        paletteEntrySize = 3;
    } else if (headerSize >= kInfoHeaderSize) {
        width = std::int32_t(ReadLittleEndian32(header + 4));
        height = std::int32_t(ReadLittleEndian32(header + 8));
        layout.bitCount = ReadLittleEndian16(header + 14);
        layout.compression = ReadLittleEndian32(header + 16);
        colorsUsed = ReadLittleEndian32(header + 32);
    } else {
        return false;
    }
    if (!SupportedBitCount(layout.bitCount) || !CompressionFits(layout.compression, layout.bitCount)) return false;

    layout.topDown = height < 0;
    if (layout.topDown) height = -height;
    const bool runLength = layout.compression == kRle8 || layout.compression == kRle4;
    if (width <= 0 || height == 0 || (layout.topDown && runLength)) return false;
    layout.width = std::uint32_t(width);
    layout.height = std::uint32_t(height);

    std::size_t tableStart = kFileHeaderSize + headerSize;
    SetDefaultMasks(layout);
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        if (headerSize >= kInfoHeaderWithMasksSize) {
            ReadMasks(header + kInfoHeaderSize, layout);
        } else {
            // Masks follow a 40-byte header, before the colour table.
            const std::size_t maskBytes = layout.compression == kAlphaBitFields ? 16 : 12;
            if (file.size() - tableStart < maskBytes) return false;
            ReadMasks(p + tableStart, layout);
            tableStart += maskBytes;
        }
    }
    if (layout.bitCount <= 8) ReadPalette(file, tableStart, colorsUsed, paletteEntrySize, layout);

    if (pixelOffset > file.size()) return false;
    layout.pixelData = file.substr(pixelOffset);
    return true;
}

std::uint32_t MaskedPixel(const BmpLayout& layout, std::uint32_t value) {
    return PackRgb(layout.masks[0].Extract(value), layout.masks[1].Extract(value), layout.masks[2].Extract(value));
}

std::uint32_t PixelOfRow(const BmpLayout& layout, const unsigned char* row, std::uint32_t x) {
    switch (layout.bitCount) {
        case 1: return layout.palette[row[x / 8] >> (7 - x % 8) & 1];
        case 4: return layout.palette[row[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0xF];
        case 8: return layout.palette[row[x]];
        case 16: return MaskedPixel(layout, ReadLittleEndian16(row + 2 * std::size_t(x)));
        case 24: return PackRgb(row[3 * std::size_t(x) + 2], row[3 * std::size_t(x) + 1], row[3 * std::size_t(x)]);
        default: return MaskedPixel(layout, ReadLittleEndian32(row + 4 * std::size_t(x)));
    }
}

bool DecodeUncompressed(const BmpLayout& layout, VisibleArea visible, Picture& picture) {
    // Rows are padded to four bytes; all of them must be in the file.
    const std::uint64_t stride = (std::uint64_t(layout.width) * layout.bitCount + 31) / 32 * 4;
    if (layout.height > layout.pixelData.size() / stride) return false;
    if (!AllocateVisiblePicture(picture, layout.width, layout.height, visible)) return false;
    const unsigned char* data = BytePointer(layout.pixelData);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint64_t fileRow = layout.topDown ? y : layout.height - 1 - y;
        const unsigned char* row = data + fileRow * stride;
        std::uint32_t* target = picture.Row(y);
        for (std::uint32_t x = 0; x < picture.width; ++x) target[x] = PixelOfRow(layout, row, x);
    }
    return true;
}

// Run-length data, bottom-up. Pixels it skips or never reaches keep colour 0.
bool DecodeRunLength(const BmpLayout& layout, VisibleArea visible, Picture& picture) {
    if (!AllocateVisiblePicture(picture, layout.width, layout.height, visible, layout.palette[0])) return false;
    const bool fourBit = layout.compression == kRle4;
    const unsigned char* data = BytePointer(layout.pixelData);
    const std::size_t size = layout.pixelData.size();
    std::uint64_t x = 0;
    std::uint64_t row = 0;
    // Puts `count` pixels from x on, the i-th of palette index indexOf(i).
    // Only the visible ones cost anything: two bytes of data may stand for
    // 255 pixels, all of them beyond the visible part.
    auto putRun = [&](std::size_t count, auto indexOf) {
        const bool rowShown = row < layout.height && layout.height - 1 - row < picture.height;
        const std::uint64_t shown =
            rowShown && x < picture.width ? std::min<std::uint64_t>(count, picture.width - x) : 0;
        for (std::size_t i = 0; i < shown; ++i) {
            picture.At(std::uint32_t(x + i), layout.height - 1 - std::uint32_t(row)) = layout.palette[indexOf(i)];
        }
        x += count;
    };
    auto nibbleOrByte = [fourBit](unsigned char value, std::size_t i) -> std::uint32_t {
        if (!fourBit) return value;
        return i % 2 == 0 ? value >> 4 : value & 0xF;
    };
    std::size_t position = 0;
    while (position + 2 <= size) {
        const unsigned char count = data[position];
        const unsigned char value = data[position + 1];
        position += 2;
        if (count > 0) {
            putRun(count, [&](std::size_t i) { return nibbleOrByte(value, i); });
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // move right and up
            if (position + 2 > size) return true;
            x += data[position];
            row += data[position + 1];
            position += 2;
        } else {  // a run of literal pixels, padded to two bytes
            const std::size_t bytes = fourBit ? (value + 1) / 2 : value;
            if (bytes > size - position) return true;
            putRun(value, [&](std::size_t i) { return nibbleOrByte(data[position + (fourBit ? i / 2 : i)], i); });
            position += (bytes + 1) & ~std::size_t(1);
        }
    }
    return true;
}

}  // namespace

bool DecodeBmp(ByteView file, VisibleArea visible, Picture& picture) {
    BmpLayout layout;
    if (!ReadLayout(file, layout)) return false;
    if (layout.compression == kRle8 || layout.compression == kRle4) return DecodeRunLength(layout, visible, picture);
    return DecodeUncompressed(layout, visible, picture);
}

}  // namespace sfx
