// PNG, decoded here on top of zlib's inflate, which the stub carries for the
// archive anyway: libpng would add ~170 KB to the 32-bit stub and take it past
// its size limit. All bit depths and colour types, tRNS, Adam7 interlacing;
// chunk CRCs are checked.
#include <zlib.h>

#include <algorithm>
#include <array>

#include "installer/pictures/decode_picture.h"

namespace sfx {
namespace {

constexpr ByteView kSignature = "\x89PNG\r\n\x1A\n";

// The gaps matter: 1, 5 and values above 6 fall to the default of ValidDepth and are refused.
enum ColourType : std::uint32_t { kGrey = 0, kRgb = 2, kPaletted = 3, kGreyAlpha = 4, kRgbAlpha = 6 };

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 0;
    std::uint32_t colourType = 0;
    bool interlaced = false;

    std::uint32_t Channels() const {
        switch (colourType) {
            case kRgb: return 3;
            case kGreyAlpha: return 2;
            case kRgbAlpha: return 4;
            default: return 1;
        }
    }
    // Rounds up to whole bytes and leaves out the filter byte: 10 pixels of 1-bit grey give (10 +
    // 7) / 8 = 2. The 64-bit parameter keeps the product from overflowing for a 32-bit width.
    std::uint64_t RowBytes(std::uint64_t pixels) const { return (pixels * Channels() * bitDepth + 7) / 8; }
};

// Both tables cover every index of up to 8 bits, so a lookup needs no range check. Entries that no
// chunk fills stay 0 and opaque.
struct PngPalette {
    std::array<std::uint32_t, 256> colours{};
    std::array<std::uint8_t, 256> alpha;
    PngPalette() { alpha.fill(255); }
};

// The transparent colour of a grey or RGB picture, as raw samples.
struct TransparentKey {
    bool present = false;
    std::array<std::uint32_t, 3> samples{};
};

std::uint32_t ReadBigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool ValidDepth(std::uint32_t colourType, std::uint32_t depth) {
    switch (colourType) {
        case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case kPaletted: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case kRgb:
        case kGreyAlpha:
        case kRgbAlpha: return depth == 8 || depth == 16;
        default: return false;
    }
}

bool ReadHeader(ByteView data, PngHeader& header) {
    if (data.size() != 13) return false;
    const unsigned char* p = BytePointer(data);
    header.width = ReadBigEndian32(p);
    header.height = ReadBigEndian32(p + 4);
    header.bitDepth = p[8];
    header.colourType = p[9];
    header.interlaced = p[12] == 1;
    return ValidDepth(header.colourType, header.bitDepth) && p[10] == 0 && p[11] == 0 && p[12] <= 1 &&
           PictureSizeAllowed(header.width, header.height);
}

// Inflates the IDAT chunks one after another into one buffer.
class IdatInflater {
public:
    IdatInflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    // A copy would share the inflate state behind stream_ and free it a second time.
    IdatInflater(const IdatInflater&) = delete;
    IdatInflater& operator=(const IdatInflater&) = delete;
    ~IdatInflater() {
        if (ok_) inflateEnd(&stream_);
    }

    // Never produces more than `limit` bytes: more data than the header allows is damage.
    bool Add(ByteView chunk, std::size_t limit) {
        if (!ok_ || finished_) return ok_;
        stream_.next_in = const_cast<Bytef*>(BytePointer(chunk));
        stream_.avail_in = static_cast<uInt>(chunk.size());
        while (stream_.avail_in > 0 && !finished_) {
            const std::size_t step = 64 * 1024;
            const std::size_t before = output_.size();
            // Input is left but the room is used up. The caller's limit is one above the expected
            // size, so a stream whose last data byte has been written can still read its end from
            // a later chunk: with 100 expected, before is 100, the limit 101 and room 1.
            if (before >= limit) return ok_ = false;
            const std::size_t room = std::min(step, limit - before);
            output_.resize(before + room);
            stream_.next_out = output_.data() + before;
            stream_.avail_out = static_cast<uInt>(room);
            const int result = inflate(&stream_, Z_NO_FLUSH);
            output_.resize(before + room - stream_.avail_out);
            if (result == Z_STREAM_END) finished_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR) return ok_ = false;
            else if (result == Z_BUF_ERROR && stream_.avail_out != 0) return ok_ = false;
        }
        return ok_;
    }
    std::vector<unsigned char>& Output() { return output_; }
    bool ok() const { return ok_; }

private:
    // Zeroed, so that inflateInit finds null allocator hooks and uses zlib's own.
    z_stream stream_{};
    std::vector<unsigned char> output_;
    bool ok_ = false;
    bool finished_ = false;
};

// Takes the neighbour nearest to left + up - upLeft; ties go to left, then up. For 10, 20 and 12
// the estimate is 18, the distances are 8, 2 and 6, and up (20) wins. The arithmetic is in int
// since the estimate runs from -255 to 510.
std::uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = estimate > left ? estimate - left : left - estimate;
    const int toUp = estimate > up ? estimate - up : up - estimate;
    const int toUpLeft = estimate > upLeft ? estimate - upLeft : upLeft - estimate;
    if (toLeft <= toUp && toLeft <= toUpLeft) return std::uint8_t(left);
    return std::uint8_t(toUp <= toUpLeft ? up : upLeft);
}

// Undoes the row filters of one pass in place; `data` holds rows of 1 + rowBytes.
bool Unfilter(unsigned char* data, std::size_t rows, std::size_t rowBytes, std::size_t pixelBytes) {
    // Stays null for the first row of a pass, whose upper neighbours count as 0.
    const unsigned char* previous = nullptr;
    for (std::size_t row = 0; row < rows; ++row) {
        const unsigned char filter = data[0];
        unsigned char* line = data + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Bytes left of i and the row above are already restored; the filters are defined on
            // restored values, so rows and bytes must go in this order.
            const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int up = previous != nullptr ? previous[i] : 0;
            const int upLeft = previous != nullptr && i >= pixelBytes ? previous[i - pixelBytes] : 0;
            switch (filter) {
                case 0: break;
                case 1: line[i] = std::uint8_t(line[i] + left); break;
                case 2: line[i] = std::uint8_t(line[i] + up); break;
                // The sum is halved as int, before it can wrap: left 200 and up 100 give 150.
                case 3: line[i] = std::uint8_t(line[i] + (left + up) / 2); break;
                case 4: line[i] = std::uint8_t(line[i] + Paeth(left, up, upLeft)); break;
                default: return false;
            }
        }
        previous = line;
        data += 1 + rowBytes;
    }
    return true;
}

// Reads the samples of one pixel of an unfiltered row.
class SampleReader {
public:
    SampleReader(const PngHeader& header, const unsigned char* line) : header_(header), line_(line) {}

    std::uint32_t Raw(std::uint64_t pixel, std::uint32_t channel) const {
        const std::uint64_t index = pixel * header_.Channels() + channel;
        switch (header_.bitDepth) {
            case 16: return std::uint32_t(line_[2 * index]) << 8 | line_[2 * index + 1];
            case 8: return line_[index];
            default: {
                // Packed samples start at the high bits of a byte. At depth 2, sample 5 starts at
                // bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3. ValidDepth allows depths below 8
                // only with one channel, and 1, 2 and 4 divide 8, so no sample crosses a byte.
                const std::uint64_t bit = index * header_.bitDepth;
                const std::uint32_t shift = 8 - header_.bitDepth - std::uint32_t(bit % 8);
                return line_[bit / 8] >> shift & ((1u << header_.bitDepth) - 1);
            }
        }
    }
    std::uint32_t Scaled(std::uint32_t raw) const {
        // Maps 0..maximum onto 0..255 with rounding: at depth 2, raw 1 gives (255 + 1) / 3 = 85.
        // At depth 16 the largest product still fits in 32 bits.
        const std::uint32_t maximum = (1u << header_.bitDepth) - 1;
        return (raw * 255 + maximum / 2) / maximum;
    }

private:
    const PngHeader& header_;
    const unsigned char* line_;
};

struct PngState {
    PngHeader header;
    PngPalette palette;
    TransparentKey transparent;
    std::uint32_t background = 0;
};

std::uint32_t PixelAt(const PngState& png, const SampleReader& samples, std::uint64_t x) {
    const PngHeader& header = png.header;
    auto scaled = [&](std::uint32_t channel) { return samples.Scaled(samples.Raw(x, channel)); };
    std::uint32_t colour = 0;
    std::uint32_t alpha = 255;
    switch (header.colourType) {
        case kPaletted: {
            const std::uint32_t index = samples.Raw(x, 0);
            colour = png.palette.colours[index];
            alpha = png.palette.alpha[index];
            break;
        }
        case kGrey:
        case kGreyAlpha: {
            // Only the colour is scaled; the transparent key is compared with raw samples, because
            // 16-bit values such as 256 and 257 both scale to 1.
            const std::uint32_t grey = scaled(0);
            colour = PackRgb(grey, grey, grey);
            if (header.colourType == kGreyAlpha) alpha = scaled(1);
            else if (png.transparent.present && samples.Raw(x, 0) == png.transparent.samples[0]) alpha = 0;
            break;
        }
        default: {
            colour = PackRgb(scaled(0), scaled(1), scaled(2));
            if (header.colourType == kRgbAlpha) {
                alpha = scaled(3);
            } else if (png.transparent.present && samples.Raw(x, 0) == png.transparent.samples[0] &&
                       samples.Raw(x, 1) == png.transparent.samples[1] &&
                       samples.Raw(x, 2) == png.transparent.samples[2]) {
                alpha = 0;
            }
            break;
        }
    }
    return BlendOver(colour, alpha, png.background);
}

// First column and row of a pass, and the steps between its columns and rows.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kWholePicture[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// ExpectedDataSize and Reconstruct both walk the passes through this, so the size check and the
// reading agree on the layout. Empty passes are visited too; the visitors skip them.
template <typename Visit>
void ForEachPass(const PngHeader& header, Visit visit) {
    const Pass* begin = header.interlaced ? kAdam7 : kWholePicture;
    const Pass* end = header.interlaced ? kAdam7 + 7 : kWholePicture + 1;
    for (const Pass* pass = begin; pass != end; ++pass) {
        // Rounds up: width 9 with x0 0 and dx 8 gives 2 columns, 0 and 8. A picture too narrow to
        // reach x0 gives 0.
        const std::uint64_t columns = header.width > pass->x0 ? (header.width - pass->x0 + pass->dx - 1) / pass->dx : 0;
        const std::uint64_t rows = header.height > pass->y0 ? (header.height - pass->y0 + pass->dy - 1) / pass->dy : 0;
        visit(*pass, columns, rows);
    }
}

std::uint64_t ExpectedDataSize(const PngHeader& header) {
    std::uint64_t size = 0;
    ForEachPass(header, [&](const Pass&, std::uint64_t columns, std::uint64_t rows) {
        // An empty pass has no filter bytes either, so its rows must not be counted. A 3 x 2
        // picture of 8-bit RGB gives 2 * (1 + 9) = 20.
        if (columns > 0 && rows > 0) size += rows * (1 + header.RowBytes(columns));
    });
    return size;
}

// Needs data of exactly ExpectedDataSize bytes, since the walk below checks no bounds; DecodePng
// makes sure of it. The unfiltering overwrites the data.
bool Reconstruct(const PngState& png, std::vector<unsigned char>& data, Picture& picture) {
    const PngHeader& header = png.header;
    if (!AllocatePicture(picture, header.width, header.height)) return false;
    // Filters work on bytes, so pixels smaller than one byte use a distance of 1; 16-bit RGB gives
    // 6.
    const std::size_t pixelBytes = std::max<std::size_t>(1, header.Channels() * header.bitDepth / 8);
    unsigned char* passData = data.data();
    bool ok = true;
    ForEachPass(header, [&](const Pass& pass, std::uint64_t columns, std::uint64_t rows) {
        // The visitor cannot stop ForEachPass, so after a bad filter byte the remaining passes
        // fall through here.
        if (!ok || columns == 0 || rows == 0) return;
        const std::size_t rowBytes = std::size_t(header.RowBytes(columns));
        ok = Unfilter(passData, std::size_t(rows), rowBytes, pixelBytes);
        for (std::uint64_t row = 0; ok && row < rows; ++row) {
            const SampleReader samples(header, passData + row * (1 + rowBytes) + 1);
            const std::uint32_t y = std::uint32_t(pass.y0 + row * pass.dy);
            for (std::uint64_t column = 0; column < columns; ++column) {
                picture.At(std::uint32_t(pass.x0 + column * pass.dx), y) = PixelAt(png, samples, column);
            }
        }
        passData += rows * (1 + rowBytes);
    });
    return ok;
}

void ReadPalette(ByteView data, PngPalette& palette) {
    const unsigned char* p = BytePointer(data);
    for (std::size_t i = 0; i < data.size() / 3 && i < 256; ++i) {
        palette.colours[i] = PackRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    }
}

void ReadTransparency(ByteView data, PngState& png) {
    const unsigned char* p = BytePointer(data);
    if (png.header.colourType == kPaletted) {
        // A chunk shorter than the palette leaves the remaining entries opaque.
        for (std::size_t i = 0; i < data.size() && i < 256; ++i) png.palette.alpha[i] = p[i];
    } else if (png.header.colourType == kGrey || png.header.colourType == kRgb) {
        const std::size_t count = png.header.colourType == kGrey ? 1 : 3;
        if (data.size() < 2 * count) return;
        for (std::size_t i = 0; i < count; ++i) {
            // Key samples take two bytes each at any depth.
            png.transparent.samples[i] = std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
        }
        png.transparent.present = true;
    }
}

}  // namespace

bool DecodePng(ByteView file, std::uint32_t background, Picture& picture) {
    if (file.substr(0, kSignature.size()) != kSignature) return false;
    PngState png;
    png.background = background;
    IdatInflater inflater;
    bool haveHeader = false;
    std::uint64_t expected = 0;
    std::size_t position = kSignature.size();
    // Twelve bytes are the least a chunk takes: length, type and CRC. The position never passes
    // the end, so the subtraction cannot wrap.
    while (file.size() - position >= 12) {
        const unsigned char* chunk = BytePointer(file) + position;
        const std::uint32_t length = ReadBigEndian32(chunk);
        // Checked before the data and CRC are read; it also keeps the next position within the
        // file.
        if (length > file.size() - position - 12) return false;
        const ByteView type = file.substr(position + 4, 4);
        const ByteView data = file.substr(position + 8, length);
        if (crc32(crc32(0, chunk + 4, 4), BytePointer(data), length) != ReadBigEndian32(chunk + 8 + length)) {
            return false;
        }
        position += 12 + std::size_t(length);
        if (type == "IHDR") {
            if (haveHeader || !ReadHeader(data, png.header)) return false;
            haveHeader = true;
            expected = ExpectedDataSize(png.header);
        } else if (!haveHeader) {
            // IHDR has to come first; another chunk before it ends the decoding.
            return false;
        } else if (type == "PLTE") {
            ReadPalette(data, png.palette);
        } else if (type == "tRNS") {
            ReadTransparency(data, png);
        } else if (type == "IDAT") {
            // One byte of room beyond the expected size shows excess data.
            if (!inflater.Add(data, std::size_t(expected) + 1)) return false;
        } else if (type == "IEND") {
            break;
        }
    }
    // Exact equality turns down truncated as well as excess data and is what Reconstruct relies
    // on.
    if (!haveHeader || !inflater.ok() || inflater.Output().size() != expected) return false;
    return Reconstruct(png, inflater.Output(), picture);
}

}  // namespace sfx
