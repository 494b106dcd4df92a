// PNG, decoded here on top of zlib's inflate, which the stub carries for the
// archive anyway: libpng would add ~170 KB to the 32-bit stub and take it past
// its size limit. All bit depths and colour types, tRNS, Adam7 interlacing;
// the CRCs of the chunks read are checked.
//
// The image data is inflated row by row and only the visible part of each row
// is kept: a row's first bytes unfilter from the first bytes of the row above,
// so memory is two visible rows whatever the width. A plain picture ends after
// its last visible row, whole rows inflated up to there. An interlaced one
// spreads the visible pixels over all seven passes, so its data is inflated
// through to the last pass, the rest of each row and pass dropped as it comes.
// Memory stays as small either way; the time goes with the data inflated,
// which the header gives, and which is bounded before inflating any.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "pictures/decode_picture.h"

namespace sfx {
namespace {

constexpr ByteView kSignature = "\x89PNG\r\n\x1A\n";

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
    std::uint64_t RowBytes(std::uint64_t pixels) const { return (pixels * Channels() * bitDepth + 7) / 8; }
};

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
    constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;  // PNG's own limit
    return ValidDepth(header.colourType, header.bitDepth) && p[10] == 0 && p[11] == 0 && p[12] <= 1 &&
           header.width >= 1 && header.height >= 1 && header.width <= kMaxSide && header.height <= kMaxSide;
}

// Steps through the chunks after the signature, checking each CRC.
class ChunkReader {
public:
    explicit ChunkReader(ByteView file) : file_(file), position_(kSignature.size()) {}

    // False at the end of the file and for a chunk that is cut short or damaged.
    bool Next(ByteView& type, ByteView& data) {
        if (file_.size() - position_ < 12) return false;
        const unsigned char* chunk = BytePointer(file_) + position_;
        const std::uint32_t length = ReadBigEndian32(chunk);
        if (length > file_.size() - position_ - 12) return false;
        type = file_.substr(position_ + 4, 4);
        data = file_.substr(position_ + 8, length);
        if (crc32(crc32(0, chunk + 4, 4), BytePointer(data), length) != ReadBigEndian32(chunk + 8 + length)) {
            return false;
        }
        position_ += 12 + std::size_t(length);
        return true;
    }

private:
    ByteView file_;
    std::size_t position_;
};

// Inflates the data of the IDAT chunks, which follow one another, as the rows
// ask for it.
class IdatStream {
public:
    IdatStream(ChunkReader& chunks, ByteView firstIdat) : chunks_(chunks) {
        initialised_ = inflateInit(&stream_) == Z_OK;
        SetInput(firstIdat);
    }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;
    ~IdatStream() {
        if (initialised_) inflateEnd(&stream_);
    }

    // The next `size` bytes into `out`; false when the data ends first or is damaged.
    bool Read(unsigned char* out, std::size_t size) {
        while (size > 0) {
            if (!initialised_ || finished_) return false;
            if (stream_.avail_in == 0 && !NextChunk()) return false;
            const auto room = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            stream_.next_out = out;
            stream_.avail_out = room;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = room - stream_.avail_out;
            out += produced;
            size -= produced;
            if (result == Z_STREAM_END) finished_ = true;
            else if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) return false;
        }
        return true;
    }

    // Drops the next `size` bytes.
    bool Skip(std::uint64_t size) {
        unsigned char scratch[8192];
        while (size > 0) {
            const std::size_t step = std::size_t(std::min<std::uint64_t>(size, sizeof scratch));
            if (!Read(scratch, step)) return false;
            size -= step;
        }
        return true;
    }

private:
    void SetInput(ByteView data) {
        stream_.next_in = const_cast<Bytef*>(BytePointer(data));
        stream_.avail_in = static_cast<uInt>(data.size());
    }
    // The data runs on only in an IDAT chunk right after the last one.
    bool NextChunk() {
        ByteView type;
        ByteView data;
        if (!chunks_.Next(type, data) || type != "IDAT") return false;
        SetInput(data);
        return true;
    }

    ChunkReader& chunks_;
    z_stream stream_{};
    bool initialised_ = false;
    bool finished_ = false;
};

std::uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = estimate > left ? estimate - left : left - estimate;
    const int toUp = estimate > up ? estimate - up : up - estimate;
    const int toUpLeft = estimate > upLeft ? estimate - upLeft : upLeft - estimate;
    if (toLeft <= toUp && toLeft <= toUpLeft) return std::uint8_t(left);
    return std::uint8_t(toUp <= toUpLeft ? up : upLeft);
}

// Undoes the filter of a row's first `size` bytes in place; `above` holds the
// row above, unfiltered (zeros for the first row of a pass).
bool UnfilterRow(unsigned char filter, unsigned char* line, const unsigned char* above, std::size_t size,
                 std::size_t pixelBytes) {
    for (std::size_t i = 0; i < size; ++i) {
        const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
        const int up = above[i];
        const int upLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
        switch (filter) {
            case 0: break;
            case 1: line[i] = std::uint8_t(line[i] + left); break;
            case 2: line[i] = std::uint8_t(line[i] + up); break;
            case 3: line[i] = std::uint8_t(line[i] + (left + up) / 2); break;
            case 4: line[i] = std::uint8_t(line[i] + Paeth(left, up, upLeft)); break;
            default: return false;
        }
    }
    return filter <= 4;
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
                const std::uint64_t bit = index * header_.bitDepth;
                const std::uint32_t shift = 8 - header_.bitDepth - std::uint32_t(bit % 8);
                return line_[bit / 8] >> shift & ((1u << header_.bitDepth) - 1);
            }
        }
    }
    std::uint32_t Scaled(std::uint32_t raw) const {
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

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kWholePicture[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// How many of `length` pixels a pass takes, from `first` every `step`.
std::uint64_t PassCount(std::uint64_t length, std::uint32_t first, std::uint32_t step) {
    return length > first ? (length - first + step - 1) / step : 0;
}

struct PassList {
    const Pass* first;
    std::size_t count;
    const Pass* begin() const { return first; }
    const Pass* end() const { return first + count; }
};

PassList PassesOf(const PngHeader& header) {
    if (header.interlaced) return {kAdam7, std::size(kAdam7)};
    return {kWholePicture, std::size(kWholePicture)};
}

// The rows of `pass` that DecodeRows inflates: all of them in an interlaced
// picture, down to the last visible one in a plain picture.
std::uint64_t RowsInflated(const PngHeader& header, const Pass& pass, std::uint32_t shownRows) {
    const std::uint64_t rows = PassCount(header.height, pass.y0, pass.dy);
    return header.interlaced ? rows : std::min<std::uint64_t>(rows, shownRows);
}

// A picture whose visible part needs more data inflated than this is refused
// rather than inflated for seconds on the GUI thread: one row of a wide
// picture holds gigabytes, which a file of a megabyte of deflated zeros gives.
// Any picture of up to kMaxPicturePixels pixels, even of 8 bytes each, stays
// within it.
constexpr std::uint64_t kMaxInflatedData = 256u << 20;

bool InflatedDataFits(const PngHeader& header, std::uint32_t shownRows) {
    std::uint64_t total = 0;
    for (const Pass& pass : PassesOf(header)) {
        const std::uint64_t columns = PassCount(header.width, pass.x0, pass.dx);
        const std::uint64_t rows = RowsInflated(header, pass, shownRows);
        if (columns == 0 || rows == 0) continue;
        const std::uint64_t rowSize = 1 + header.RowBytes(columns);
        if (rows > (kMaxInflatedData - total) / rowSize) return false;
        total += rows * rowSize;
    }
    return true;
}

// Reads the rows pass by pass and keeps the visible part of each.
bool DecodeRows(const PngState& png, IdatStream& idat, Picture& picture) {
    const PngHeader& header = png.header;
    const std::size_t pixelBytes = std::max<std::size_t>(1, header.Channels() * header.bitDepth / 8);
    const PassList passes = PassesOf(header);
    std::vector<unsigned char> above;
    std::vector<unsigned char> line;
    for (std::size_t p = 0; p < passes.count; ++p) {
        const Pass& pass = passes.first[p];
        const std::uint64_t columns = PassCount(header.width, pass.x0, pass.dx);
        const std::uint64_t rows = PassCount(header.height, pass.y0, pass.dy);
        if (columns == 0 || rows == 0) continue;  // an empty pass has no data
        const std::uint64_t rowBytes = header.RowBytes(columns);
        const std::uint64_t shownColumns = std::min(columns, PassCount(picture.width, pass.x0, pass.dx));
        const auto keptBytes = std::size_t(header.RowBytes(shownColumns));
        above.assign(keptBytes, 0);
        line.resize(keptBytes);
        for (std::uint64_t row = 0; row < rows; ++row) {
            const std::uint64_t y = pass.y0 + row * pass.dy;
            if (y >= picture.height) {
                // Only interlaced data goes on: InflatedDataFits bounds the rest of the pass.
                if (p + 1 == passes.count) return true;
                if (!idat.Skip((rows - row) * (1 + rowBytes))) return false;
                break;
            }
            unsigned char filter = 0;
            if (!idat.Read(&filter, 1) || !idat.Read(line.data(), keptBytes) || !idat.Skip(rowBytes - keptBytes) ||
                !UnfilterRow(filter, line.data(), above.data(), keptBytes, pixelBytes)) {
                return false;
            }
            const SampleReader samples(header, line.data());
            for (std::uint64_t column = 0; column < shownColumns; ++column) {
                picture.At(std::uint32_t(pass.x0 + column * pass.dx), std::uint32_t(y)) = PixelAt(png, samples, column);
            }
            line.swap(above);
        }
    }
    return true;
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
        for (std::size_t i = 0; i < data.size() && i < 256; ++i) png.palette.alpha[i] = p[i];
    } else if (png.header.colourType == kGrey || png.header.colourType == kRgb) {
        const std::size_t count = png.header.colourType == kGrey ? 1 : 3;
        if (data.size() < 2 * count) return;
        for (std::size_t i = 0; i < count; ++i) {
            png.transparent.samples[i] = std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
        }
        png.transparent.present = true;
    }
}

}  // namespace

bool DecodePng(ByteView file, std::uint32_t background, VisibleArea visible, Picture& picture) {
    if (file.substr(0, kSignature.size()) != kSignature) return false;
    PngState png;
    png.background = background;
    ChunkReader chunks(file);
    bool haveHeader = false;
    ByteView type;
    ByteView data;
    // The chunks before the image data; the data's own reader goes on from there.
    while (chunks.Next(type, data)) {
        if (type == "IHDR") {
            if (haveHeader || !ReadHeader(data, png.header)) return false;
            if (!InflatedDataFits(png.header, std::min(png.header.height, visible.height))) return false;
            haveHeader = true;
        } else if (!haveHeader) {
            return false;
        } else if (type == "PLTE") {
            ReadPalette(data, png.palette);
        } else if (type == "tRNS") {
            ReadTransparency(data, png);
        } else if (type == "IDAT") {
            if (!AllocateVisiblePicture(picture, png.header.width, png.header.height, visible)) return false;
            IdatStream idat(chunks, data);
            return DecodeRows(png, idat, picture);
        } else if (type == "IEND") {
            return false;
        }
    }
    return false;
}

}  // namespace sfx
