// PCX (ZSoft) pictures: 8 bits per pixel with the 256-colour palette at the
// end of the file, 8 bits in three planes (red, green, blue), and 1 bit in one
// plane (0 black, 1 white). Run-length encoded only. Lines are read from the
// top until the visible ones are done; the line buffer's size comes from a
// 16-bit header field, so it stays under 192 KB whatever the header says.
#include <algorithm>
#include <cstring>

#include "pictures/decode_picture.h"

namespace sfx {
namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 1 + 3 * 256;  // marker 0x0C, then 256 RGB triples
constexpr unsigned char kPaletteMarker = 0x0C;

// Reads the run-length stream. Runs may cross the end of a scan line.
class RunLengthReader {
public:
    explicit RunLengthReader(ByteView data) : data_(BytePointer(data)), size_(data.size()) {}

    // A run at a time: a line of up to 192 KB, of which only the visible
    // part is looked at, costs little more than its runs.
    bool ReadLine(unsigned char* line, std::size_t length) {
        for (std::size_t i = 0; i < length;) {
            if (runLeft_ == 0 && !StartRun()) return false;
            const std::size_t count = std::min(runLeft_, length - i);
            std::memset(line + i, runValue_, count);
            i += count;
            runLeft_ -= count;
        }
        return true;
    }

private:
    // Runs of length 0 are skipped.
    bool StartRun() {
        while (runLeft_ == 0) {
            if (position_ >= size_) return false;
            const unsigned char byte = data_[position_++];
            if ((byte & 0xC0) != 0xC0) {
                runValue_ = byte;
                runLeft_ = 1;
            } else {
                if (position_ >= size_) return false;
                runValue_ = data_[position_++];
                runLeft_ = byte & 0x3F;
            }
        }
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    unsigned char runValue_ = 0;
    std::size_t runLeft_ = 0;
};

enum class PcxKind { Paletted, ThreePlanes, Monochrome };

}  // namespace

bool DecodePcx(ByteView file, VisibleArea visible, Picture& picture) {
    if (file.size() < kHeaderSize) return false;
    const unsigned char* header = BytePointer(file);
    const std::uint32_t bitsPerPixel = header[3];
    const std::int64_t width = std::int64_t(ReadLittleEndian16(header + 8)) - ReadLittleEndian16(header + 4) + 1;
    const std::int64_t height = std::int64_t(ReadLittleEndian16(header + 10)) - ReadLittleEndian16(header + 6) + 1;
    const std::uint32_t planes = header[65];
    const std::size_t bytesPerLine = ReadLittleEndian16(header + 66);
    if (header[0] != 0x0A || header[2] != 1 || width <= 0 || height <= 0) return false;

    PcxKind kind;
    if (bitsPerPixel == 8 && planes == 1) kind = PcxKind::Paletted;
    else if (bitsPerPixel == 8 && planes == 3) kind = PcxKind::ThreePlanes;
    else if (bitsPerPixel == 1 && planes == 1) kind = PcxKind::Monochrome;
    else return false;
    if (bytesPerLine * 8 < std::uint64_t(width) * bitsPerPixel) return false;

    ByteView encoded = file.substr(kHeaderSize);
    std::uint32_t palette[256] = {};
    if (kind == PcxKind::Paletted) {
        if (file.size() < kHeaderSize + kPaletteSize) return false;
        const ByteView table = file.substr(file.size() - kPaletteSize);
        if (static_cast<unsigned char>(table[0]) != kPaletteMarker) return false;
        const unsigned char* rgb = BytePointer(table) + 1;
        for (std::size_t i = 0; i < 256; ++i) palette[i] = PackRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        encoded = file.substr(kHeaderSize, file.size() - kHeaderSize - kPaletteSize);
    }

    if (!AllocateVisiblePicture(picture, std::uint64_t(width), std::uint64_t(height), visible)) return false;
    std::vector<unsigned char> line(bytesPerLine * planes);
    RunLengthReader reader(encoded);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        if (!reader.ReadLine(line.data(), line.size())) return false;
        std::uint32_t* target = picture.Row(y);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            switch (kind) {
                case PcxKind::Paletted: target[x] = palette[line[x]]; break;
                case PcxKind::ThreePlanes:
                    target[x] = PackRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
                    break;
                case PcxKind::Monochrome: target[x] = (line[x / 8] >> (7 - x % 8) & 1) ? 0xFFFFFF : 0; break;
            }
        }
    }
    return true;
}

}  // namespace sfx
