#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/decode_picture.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

using test::ChannelDifference;
using test::kTestBackground;
using test::PictureFixture;
using test::ReferencePicture;

void ExpectPicturesMatch(const Picture& actual, const Picture& expected, int tolerance) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < actual.height; ++y) {
        for (std::uint32_t x = 0; x < actual.width; ++x) {
            if (ChannelDifference(actual.At(x, y), expected.At(x, y)) <= tolerance) continue;
            if (++mismatches <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual.At(x, y) << " instead of "
                              << expected.At(x, y);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct DecodeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    // Per channel. ImageMagick rounds twice (through 16 bits) when it blends
    // alpha or scales 16-bit samples; JPEG decoders may differ in rounding.
    int tolerance;
};

void PrintTo(const DecodeCase& decodeCase, std::ostream* out) { *out << decodeCase.name; }

class DecodesLikeImageMagick : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesLikeImageMagick, PixelForPixel) {
    const DecodeCase& c = GetParam();
    Picture picture;
    ASSERT_TRUE(DecodePicture(PictureFixture(c.name), kTestBackground, kCoverCanvasArea, picture));
    ExpectPicturesMatch(picture, ReferencePicture(c.name, c.width, c.height), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecodesLikeImageMagick,
    testing::Values(DecodeCase{"bmp24.bmp", 7, 5, 0}, DecodeCase{"bmp32.bmp", 6, 4, 0},
                    DecodeCase{"bmp8.bmp", 9, 5, 0}, DecodeCase{"bmp8-rle.bmp", 9, 5, 0},
                    DecodeCase{"bmp4.bmp", 11, 3, 0}, DecodeCase{"bmp1.bmp", 13, 4, 0},
                    DecodeCase{"png-rgb.png", 10, 7, 0}, DecodeCase{"png-alpha.png", 8, 6, 1},
                    DecodeCase{"png-palette.png", 9, 4, 0}, DecodeCase{"png-palette2.png", 9, 5, 0},
                    DecodeCase{"png-grey4.png", 9, 7, 0}, DecodeCase{"png-interlaced.png", 19, 13, 0},
                    DecodeCase{"png-rgb16.png", 5, 3, 1}, DecodeCase{"jpeg.jpg", 21, 17, 2},
                    DecodeCase{"progressive.jpg", 21, 17, 2},
                    DecodeCase{"gif.gif", 10, 7, 0}, DecodeCase{"gif-interlaced.gif", 12, 11, 0},
                    DecodeCase{"pcx8.pcx", 9, 6, 0}, DecodeCase{"pcx24.pcx", 7, 3, 0},
                    DecodeCase{"cmyk.jpg", 21, 17, 2},
                    // Larger than the canvas: its top-left 94 × 300 pixels at most.
                    DecodeCase{"wide.bmp", 94, 200, 0}, DecodeCase{"tall.bmp", 94, 300, 0},
                    DecodeCase{"tall-rle.bmp", 94, 300, 0}, DecodeCase{"wide.png", 94, 200, 0},
                    DecodeCase{"wide-interlaced.png", 94, 200, 0}, DecodeCase{"tall-interlaced.png", 94, 300, 0},
                    DecodeCase{"wide.jpg", 94, 200, 2}, DecodeCase{"tall-progressive.jpg", 94, 300, 2},
                    DecodeCase{"wide.gif", 94, 200, 0}, DecodeCase{"tall-interlaced.gif", 94, 300, 0},
                    DecodeCase{"wide.pcx", 94, 200, 0}),
    [](const testing::TestParamInfo<DecodeCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(DecodePicture, BlendsTransparentPngPixelsOverTheBackground) {
    // png-alpha.png fades from opaque in its top row to fully transparent in its bottom row.
    Picture picture;
    ASSERT_TRUE(DecodePicture(PictureFixture("png-alpha.png"), kTestBackground, kCoverCanvasArea, picture));
    for (std::uint32_t x = 0; x < picture.width; ++x) {
        EXPECT_EQ(picture.At(x, 5), kTestBackground) << x;
        EXPECT_NE(picture.At(x, 0), kTestBackground) << x;
    }
}

// The same bitmap stored top-down: height negated, rows in reverse order.
ByteBuffer TopDownCopy(const ByteBuffer& bottomUp, std::uint32_t height) {
    const std::uint32_t pixelOffset = ReadLittleEndian32(BytePointer(bottomUp) + 10);
    const std::size_t stride = (bottomUp.size() - pixelOffset) / height;
    ByteBuffer topDown = bottomUp.substr(0, pixelOffset);
    const std::int32_t negated = -std::int32_t(height);
    for (int i = 0; i < 4; ++i) topDown[22 + i] = char(std::uint32_t(negated) >> (8 * i) & 0xFF);
    for (std::uint32_t row = height; row-- > 0;) topDown += bottomUp.substr(pixelOffset + row * stride, stride);
    return topDown;
}

TEST(DecodePicture, ReadsTopDownBitmapsLikeBottomUpOnes) {
    for (const char* name : {"bmp24.bmp", "bmp8.bmp", "bmp1.bmp"}) {
        const ByteBuffer bottomUp = PictureFixture(name);
        Picture expected;
        Picture topDown;
        ASSERT_TRUE(DecodePicture(bottomUp, 0, kCoverCanvasArea, expected)) << name;
        ASSERT_TRUE(DecodePicture(TopDownCopy(bottomUp, expected.height), 0, kCoverCanvasArea, topDown)) << name;
        EXPECT_EQ(topDown.pixels, expected.pixels) << name;
    }
}

// A 1-bit version 3 PCX, encoded the way PCX writers do: runs for repeated bytes.
ByteBuffer OneBitPcx(const std::vector<std::string>& rows) {
    const std::size_t width = rows[0].size();
    const std::size_t bytesPerLine = (width + 15) / 16 * 2;
    ByteBuffer file(128, '\0');
    const auto put16 = [&](std::size_t at, std::size_t value) {
        file[at] = char(value & 0xFF);
        file[at + 1] = char(value >> 8);
    };
    file[0] = 0x0A, file[1] = 3, file[2] = 1, file[3] = 1;
    put16(8, width - 1);
    put16(10, rows.size() - 1);
    file[65] = 1;
    put16(66, bytesPerLine);
    for (const std::string& row : rows) {
        std::string line(bytesPerLine, '\0');
        for (std::size_t x = 0; x < width; ++x)
            if (row[x] == '#') line[x / 8] = char(line[x / 8] | 0x80 >> x % 8);
        for (std::size_t i = 0; i < line.size();) {
            std::size_t run = 1;
            while (i + run < line.size() && line[i + run] == line[i] && run < 63) ++run;
            if (run > 1 || (static_cast<unsigned char>(line[i]) & 0xC0) == 0xC0) file += char(0xC0 | run);
            file += line[i];
            i += run;
        }
    }
    return file;
}

TEST(DecodePicture, ReadsOneBitPcxAsBlackAndWhite) {
    const std::vector<std::string> rows = {"#.........#.#.#.#.#", "##########.........", "..#....#...#....#.."};
    Picture picture;
    ASSERT_TRUE(DecodePicture(OneBitPcx(rows), kTestBackground, kCoverCanvasArea, picture));
    ASSERT_EQ(picture.width, 19u);
    ASSERT_EQ(picture.height, 3u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 19; ++x) {
            EXPECT_EQ(picture.At(x, y), rows[y][x] == '#' ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    }
}

TEST(DecodePicture, GivesNothingForEmptyShortAndUnknownBytes) {
    using namespace std::string_view_literals;
    for (const ByteView bytes : {""sv, "BM"sv, "\x89PNG"sv, "GIF89a"sv, "plain text, no picture"sv,
                                 "\0\0\x01\0\x01\0\x10\x10\0\0"sv}) {
        Picture picture;
        EXPECT_FALSE(DecodePicture(bytes, kTestBackground, kCoverCanvasArea, picture)) << bytes;
        EXPECT_TRUE(picture.Empty());
    }
}

TEST(DecodePicture, RefusesFilesCutShort) {
    // Formats whose every visible pixel must be in the file; these pictures are visible whole.
    for (const char* name : {"bmp24.bmp", "bmp4.bmp", "png-rgb.png", "png-interlaced.png", "gif.gif", "pcx8.pcx",
                             "pcx24.pcx"}) {
        const ByteBuffer whole = PictureFixture(name);
        Picture picture;
        const ByteView cut = ByteView(whole).substr(0, whole.size() * 2 / 3);
        EXPECT_FALSE(DecodePicture(cut, kTestBackground, kCoverCanvasArea, picture)) << name;
        EXPECT_TRUE(picture.Empty()) << name;
    }
}

TEST(DecodePicture, ComesBackFromLibjpegErrors) {
    ByteBuffer jpeg = PictureFixture("jpeg.jpg");
    const std::size_t frameHeader = jpeg.find("\xFF\xC0");
    ASSERT_NE(frameHeader, ByteBuffer::npos);
    jpeg[frameHeader + 9] = 0;  // no colour components: libjpeg gives up through its error handler
    Picture picture;
    EXPECT_FALSE(DecodePicture(jpeg, kTestBackground, kCoverCanvasArea, picture));
    EXPECT_TRUE(picture.Empty());
    EXPECT_TRUE(DecodePicture(PictureFixture("jpeg.jpg"), kTestBackground, kCoverCanvasArea, picture));
}

// The installer's libjpeg has no arithmetic decoding: the packer, built with
// another libjpeg, must refuse what the installer would not show.
TEST(DecodePicture, RefusesArithmeticCodedJpegs) {
    const ByteBuffer jpeg = PictureFixture("arithmetic.jpg");
    ASSERT_NE(jpeg.find("\xFF\xC9"), ByteBuffer::npos) << "not arithmetic-coded";
    Picture picture;
    EXPECT_FALSE(DecodePicture(jpeg, kTestBackground, kCoverCanvasArea, picture));
    EXPECT_TRUE(picture.Empty());
}

TEST(DecodePicture, SurvivesEveryPrefixAndFlippedByteOfEachFixture) {
    for (const char* name : {"bmp8-rle.bmp", "bmp32.bmp", "png-palette.png", "png-interlaced.png", "jpeg.jpg",
                             "gif-interlaced.gif", "pcx8.pcx"}) {
        const ByteBuffer whole = PictureFixture(name);
        Picture picture;
        for (std::size_t length = 0; length < whole.size(); ++length) {
            DecodePicture(ByteView(whole).substr(0, length), kTestBackground, kCoverCanvasArea, picture);
        }
        for (std::size_t at = 0; at < whole.size(); at += 7) {
            ByteBuffer damaged = whole;
            damaged[at] = char(~damaged[at]);
            DecodePicture(damaged, kTestBackground, kCoverCanvasArea, picture);
        }
    }
}

TEST(DecodePicture, RefusesAbsurdSizesWithoutAllocatingThem) {
    ByteBuffer bitmap = PictureFixture("bmp24.bmp");
    bitmap.replace(18, 8, "\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8);  // 65535 × 65535
    Picture picture;
    EXPECT_FALSE(DecodePicture(bitmap, kTestBackground, kCoverCanvasArea, picture));
    EXPECT_FALSE(PictureSizeAllowed(65535, 65535));
    EXPECT_FALSE(PictureSizeAllowed(kMaxPictureSide + 1, 1));
    EXPECT_FALSE(PictureSizeAllowed(0, 1));
    EXPECT_TRUE(PictureSizeAllowed(kMaxPictureSide, kMaxPicturePixels / kMaxPictureSide));
}

void PutLittleEndian(ByteBuffer& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = char(value >> (8 * i) & 0xFF);
}
void PutBigEndian(ByteBuffer& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = char(value >> (8 * (size - 1 - i)) & 0xFF);
}

// Header fields of the fixtures rewritten to claim enormous sizes.
void ClaimBmpSize(ByteBuffer& bmp) {
    PutLittleEndian(bmp, 18, 0x7FFFFFFF, 4);
    PutLittleEndian(bmp, 22, 0x7FFFFFFF, 4);
}
void ClaimPngSize(ByteBuffer& png, std::uint32_t side) {
    PutBigEndian(png, 16, side, 4);  // IHDR data follows the signature, length and type
    PutBigEndian(png, 20, side, 4);
    const auto* chunk = reinterpret_cast<const Bytef*>(png.data() + 12);
    PutBigEndian(png, 29, std::uint32_t(crc32(0, chunk, 17)), 4);
}
void ClaimPngSize(ByteBuffer& png) { ClaimPngSize(png, 0x7FFFFFFF); }
void ClaimInterlacedPngSize(ByteBuffer& png) { ClaimPngSize(png, 20000); }
void ClaimGifScreenSize(ByteBuffer& gif) {
    PutLittleEndian(gif, 6, 0xFFFF, 2);
    PutLittleEndian(gif, 8, 0xFFFF, 2);
}
void ClaimPcxSize(ByteBuffer& pcx) {
    PutLittleEndian(pcx, 8, 0xFFFF, 2);
    PutLittleEndian(pcx, 10, 0xFFFF, 2);
    PutLittleEndian(pcx, 66, 0xFFFF, 2);  // bytes per line to match
}
void ClaimJpegSize(ByteBuffer& jpeg, const char* frameMarker, std::uint32_t side) {
    const std::size_t frame = jpeg.find(frameMarker);
    ASSERT_NE(frame, ByteBuffer::npos);
    PutBigEndian(jpeg, frame + 5, side, 2);
    PutBigEndian(jpeg, frame + 7, side, 2);
}
void ClaimBaselineJpegSize(ByteBuffer& jpeg) { ClaimJpegSize(jpeg, "\xFF\xC0", 65500); }
// Progressive data needs buffers for the whole picture: 8000 × 8000 needs several hundred MB.
void ClaimProgressiveJpegSize(ByteBuffer& jpeg) { ClaimJpegSize(jpeg, "\xFF\xC2", 8000); }

struct HugeClaim {
    const char* fixture;
    void (*claim)(ByteBuffer&);
    bool decodes;  // else refused: the data cannot fill it, or it would cost too much
};

void PrintTo(const HugeClaim& claim, std::ostream* out) { *out << claim.fixture; }

class HugeClaimedSizes : public testing::TestWithParam<HugeClaim> {};

// A regression allocates by the claimed size, which the sanitizers report.
TEST_P(HugeClaimedSizes, CostNoMoreThanTheCanvas) {
    const HugeClaim& c = GetParam();
    ByteBuffer bytes = PictureFixture(c.fixture);
    c.claim(bytes);
    Picture picture;
    EXPECT_EQ(DecodePicture(bytes, kTestBackground, kCoverCanvasArea, picture), c.decodes);
    if (c.decodes) {
        EXPECT_EQ(picture.width, kCoverCanvasWidth);
        EXPECT_EQ(picture.height, kCoverCanvasHeight);
    } else {
        EXPECT_TRUE(picture.Empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HugeClaimedSizes,
    testing::Values(HugeClaim{"bmp24.bmp", ClaimBmpSize, false},
                    // Run-length data that never reaches the top rows leaves them colour 0.
                    HugeClaim{"bmp8-rle.bmp", ClaimBmpSize, true}, HugeClaim{"png-rgb.png", ClaimPngSize, false},
                    HugeClaim{"png-interlaced.png", ClaimInterlacedPngSize, false},
                    // The image stays in the corner of a screen filled with the background colour.
                    HugeClaim{"gif.gif", ClaimGifScreenSize, true}, HugeClaim{"pcx24.pcx", ClaimPcxSize, false},
                    // libjpeg makes up what a cut-short JPEG lacks.
                    HugeClaim{"jpeg.jpg", ClaimBaselineJpegSize, true},
                    HugeClaim{"tall-progressive.jpg", ClaimProgressiveJpegSize, false}),
    [](const testing::TestParamInfo<HugeClaim>& info) {
        std::string name = info.param.fixture;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Pictures whose few bytes stand for minutes of decoding: refused, as any
// undecodable cover, after bounded work. Each would decode if the bound were
// gone, which is how these tests tell.

// The JPEG with its last scan there `copies` times in all.
ByteBuffer WithLastScanRepeated(const ByteBuffer& jpeg, int copies) {
    const std::size_t end = jpeg.size() - 2;
    EXPECT_EQ(jpeg.substr(end), "\xFF\xD9");
    // In entropy-coded data a 0xFF byte is followed by 0 or a restart marker.
    const std::size_t lastScan = jpeg.rfind("\xFF\xDA");
    const ByteBuffer scan = jpeg.substr(lastScan, end - lastScan);
    ByteBuffer repeated = jpeg.substr(0, end);
    for (int i = 1; i < copies; ++i) repeated += scan;
    return repeated + jpeg.substr(end);
}

struct RepeatedScan {
    std::uint32_t claimedSide;  // 0: the fixture's own size
    int copies;
    bool decodes;
};

void PrintTo(const RepeatedScan& c, std::ostream* out) {
    *out << c.claimedSide << " square, " << c.copies << " copies";
}

class RepeatedLastScan : public testing::TestWithParam<RepeatedScan> {};

// Every scan of a progressive picture is read over all of its blocks before
// the first row comes out, however few bytes it holds.
TEST_P(RepeatedLastScan, IsReadOnlyWithinBoundedWork) {
    const RepeatedScan& c = GetParam();
    ByteBuffer jpeg = PictureFixture("progressive.jpg");
    if (c.claimedSide != 0) ClaimJpegSize(jpeg, "\xFF\xC2", c.claimedSide);
    Picture picture;
    EXPECT_EQ(DecodePicture(WithLastScanRepeated(jpeg, c.copies), kTestBackground, kCoverCanvasArea, picture),
              c.decodes);
    EXPECT_EQ(picture.Empty(), !c.decodes);
}

INSTANTIATE_TEST_SUITE_P(
    ProgressiveJpeg, RepeatedLastScan,
    testing::Values(RepeatedScan{0, 20, true},
                    // Too many scans, each over a few blocks.
                    RepeatedScan{0, 1000, false},
                    // Claimed larger than the data, libjpeg makes up the rest of each scan; the
                    // scans are few, but their blocks add up beyond sixteen passes over the
                    // largest picture that fits the memory limit.
                    RepeatedScan{2800, 1, true}, RepeatedScan{2800, 100, false}));

// zlib data of `size` zero bytes, made without deflating them all: after a full
// flush deflate starts afresh, so one flushed megabyte's output can be repeated.
ByteBuffer DeflatedZeros(std::uint64_t size) {
    constexpr std::size_t kBlock = 1 << 20;
    const std::string zeros(kBlock, '\0');
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    const auto compress = [&](std::size_t length, int flush) {
        ByteBuffer out(deflateBound(&stream, length) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(length);
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    const std::uint64_t blocks = size / kBlock;
    const uLong blockChecksum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()), kBlock);
    uLong checksum = adler32(0, nullptr, 0);
    ByteBuffer data = compress(0, Z_NO_FLUSH);  // the zlib header, once deflate writes it
    ByteBuffer block;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        if (i < 2) block = compress(kBlock, Z_FULL_FLUSH);  // the first may differ: its start is no flush
        data += block;
        checksum = adler32_combine(checksum, blockChecksum, kBlock);
    }
    const auto rest = std::size_t(size % kBlock);
    data += compress(rest, Z_FINISH);
    deflateEnd(&stream);
    checksum = adler32(checksum, reinterpret_cast<const Bytef*>(zeros.data()), uInt(rest));
    PutBigEndian(data, data.size() - 4, std::uint32_t(checksum), 4);  // deflate saw only some of the blocks
    return data;
}

ByteBuffer PngChunk(ByteView type, ByteView data) {
    ByteBuffer chunk(4, '\0');
    PutBigEndian(chunk, 0, std::uint32_t(data.size()), 4);
    chunk.append(type.data(), type.size()).append(data.data(), data.size()).append(4, '\0');
    const auto* checked = reinterpret_cast<const Bytef*>(chunk.data() + 4);
    PutBigEndian(chunk, chunk.size() - 4, std::uint32_t(crc32(0, checked, uInt(4 + data.size()))), 4);
    return chunk;
}

// A 16-bit RGBA picture, not interlaced, of zeros: 8 bytes a pixel and a filter byte a row.
ByteBuffer WideZeroPng(std::uint32_t width, std::uint32_t height, std::uint64_t dataSize) {
    ByteBuffer header(13, '\0');
    PutBigEndian(header, 0, width, 4);
    PutBigEndian(header, 4, height, 4);
    header[8] = 16;
    header[9] = 6;
    return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) + PngChunk("IDAT", DeflatedZeros(dataSize)) +
           PngChunk("IEND", "");
}

struct WidePng {
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t dataSize;
    bool decodes;
};

void PrintTo(const WidePng& c, std::ostream* out) { *out << c.width << " × " << c.height; }

class WidePlainPng : public testing::TestWithParam<WidePng> {};

// Each visible row is inflated whole, to reach the next; a row can hold gigabytes.
TEST_P(WidePlainPng, IsInflatedOnlyWithinBoundedData) {
    const WidePng& c = GetParam();
    Picture picture;
    EXPECT_EQ(DecodePicture(WideZeroPng(c.width, c.height, c.dataSize), kTestBackground, kCoverCanvasArea, picture),
              c.decodes);
    EXPECT_EQ(picture.Empty(), !c.decodes);
}

constexpr std::uint64_t RowsOfZeros(std::uint32_t width, std::uint32_t rows) {
    return (1 + 8 * std::uint64_t(width)) * rows;
}

INSTANTIATE_TEST_SUITE_P(
    PlainPng, WidePlainPng,
    testing::Values(WidePng{120000, 2, RowsOfZeros(120000, 2), true},
                    // The visible rows hold 275 MB, all of them in the file.
                    WidePng{120000, 300, RowsOfZeros(120000, 300), false},
                    // PNG's widest: one row holds 16 GB, the file a gigabyte of them.
                    WidePng{0x7FFFFFFF, 300, std::uint64_t(1) << 30, false}));

// A GIF of one colour, made by giflib's encoder.
ByteBuffer OneColourGif(int width, int height, bool interlaced) {
    const auto write = [](GifFileType* gif, const GifByteType* bytes, int length) {
        static_cast<ByteBuffer*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(length));
        return length;
    };
    ByteBuffer file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, write, &error);
    GifColorType colours[2] = {{0, 0, 128}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 1, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr), GIF_OK);
    std::vector<GifPixelType> line(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) EXPECT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return file;
}

TEST(DecodePicture, RefusesInterlacedGifsThatNeedTooManyPixelsDecoded) {
    // The first three passes hold the 3950 even rows, the last pass 150 visible
    // odd ones: 33.6M pixels decoded for the visible part, 2.6M for a plain image.
    constexpr int kWidth = 8192;
    constexpr int kHeight = 7900;
    Picture picture;
    EXPECT_TRUE(DecodePicture(OneColourGif(kWidth, kHeight, false), kTestBackground, kCoverCanvasArea, picture));
    EXPECT_FALSE(
        DecodePicture(OneColourGif(kWidth, kHeight, true), kTestBackground, kCoverCanvasArea, picture));
    EXPECT_TRUE(picture.Empty());
}

}  // namespace
}  // namespace sfx
