// GIF through giflib, reading from memory: the first image of the file, on
// its logical screen. The picture is opaque: the screen's background colour
// fills what the image leaves, a transparent index shows its palette colour.
// Only the visible part of the screen is kept. GIF sizes are 16-bit, so the
// one line buffer stays under 64 KB.
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "pictures/decode_picture.h"
#include "utils/scope_exit.h"

namespace sfx {
namespace {

struct MemoryReader {
    ByteView bytes;
    std::size_t position = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t count = std::min(std::size_t(length), reader->bytes.size() - reader->position);
    std::memcpy(buffer, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return int(count);
}

bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Advances to the first image descriptor and reads it.
bool ReadFirstImageDescriptor(GifFileType* gif) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type != EXTENSION_RECORD_TYPE || !SkipExtension(gif)) return false;
    }
}

std::uint32_t ColourOf(const ColorMapObject* map, int index) {
    if (map == nullptr || index < 0 || index >= map->ColorCount) return 0;
    const GifColorType& colour = map->Colors[index];
    return PackRgb(colour.Red, colour.Green, colour.Blue);
}

// Visits the image's rows in file order, where interlaced images come in four
// passes, up to the last row that can show: rows from `shownRows` on are
// visited only when a later pass follows them.
template <typename ForEachRow>
bool VisitRows(std::uint32_t height, bool interlaced, std::uint32_t shownRows, ForEachRow forEachRow) {
    static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
    static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t start = interlaced ? kStart[pass] : 0;
        const std::uint32_t step = interlaced ? kStep[pass] : 1;
        for (std::uint32_t y = start; y < height; y += step) {
            if (pass == passes - 1 && y >= shownRows) return true;
            if (!forEachRow(y)) return false;
        }
    }
    return true;
}

// An interlaced image is decoded through every row of its first three passes:
// an image 65535 pixels square needs 2G pixels decoded, which a few megabytes
// of LZW codes give, half a minute of work. Images that need more pixels decoded
// than this are refused; a plain image never does (its visible rows hold at
// most 65535 × kCoverCanvasHeight), nor an interlaced image of up to
// kMaxPicturePixels pixels.
constexpr std::uint64_t kMaxDecodedPixels = 2 * std::uint64_t(kMaxPicturePixels);

bool DecodedPixelsFit(const GifImageDesc& image, std::uint32_t shownRows) {
    std::uint64_t rows = 0;
    VisitRows(std::uint32_t(image.Height), image.Interlace, shownRows, [&rows](std::uint32_t) {
        ++rows;
        return true;
    });
    return rows * std::uint64_t(image.Width) <= kMaxDecodedPixels;
}

}  // namespace

bool DecodeGif(ByteView file, VisibleArea visible, Picture& picture) {
    MemoryReader reader{file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
    if (gif == nullptr) return false;
    const ScopeExit close([gif] {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    });
    if (!ReadFirstImageDescriptor(gif)) return false;

    const GifImageDesc& image = gif->Image;
    const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (map == nullptr || image.Width <= 0 || image.Height <= 0) return false;
    // A damaged screen size falls back to the image's own.
    const bool screenUsable = gif->SWidth > 0 && gif->SHeight > 0;
    const std::uint64_t width = screenUsable ? gif->SWidth : image.Width;
    const std::uint64_t height = screenUsable ? gif->SHeight : image.Height;
    const std::int64_t left = screenUsable ? image.Left : 0;
    const std::int64_t top = screenUsable ? image.Top : 0;
    if (!AllocateVisiblePicture(picture, width, height, visible, ColourOf(gif->SColorMap, gif->SBackGroundColor)))
        return false;

    std::vector<GifPixelType> line(std::size_t(image.Width));
    // The image's rows from this one on lie below the visible part.
    const auto shownRows = std::uint32_t(std::max<std::int64_t>(0, std::int64_t(picture.height) - top));
    if (!DecodedPixelsFit(image, shownRows)) return false;
    return VisitRows(std::uint32_t(image.Height), image.Interlace, shownRows, [&](std::uint32_t row) {
        if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) return false;
        const std::int64_t y = top + row;
        if (y >= std::int64_t(picture.height)) return true;
        for (std::int64_t x = 0; x < image.Width && left + x < std::int64_t(picture.width); ++x) {
            picture.At(std::uint32_t(left + x), std::uint32_t(y)) = ColourOf(map, line[std::size_t(x)]);
        }
        return true;
    });
}

}  // namespace sfx
