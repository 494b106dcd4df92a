#include "pictures/scale_picture.h"

#include <vector>

namespace sfx {
namespace {

constexpr std::int64_t kOne = 256;  // weights in 1/256 of a pixel

// For each target position along one side: the first source pixel, the
// second one's weight (the first's is kOne minus it), and the second pixel.
struct Sample {
    std::uint32_t first, second;
    std::uint32_t weight;
};

std::vector<Sample> Samples(std::uint32_t source, std::uint32_t target) {
    std::vector<Sample> samples(target);
    for (std::uint32_t i = 0; i < target; ++i) {
        // The target pixel's centre in source coordinates, less half a pixel.
        std::int64_t at = (std::int64_t(2 * i + 1) * source * kOne) / (2 * std::int64_t(target)) - kOne / 2;
        const std::int64_t last = std::int64_t(source - 1) * kOne;
        at = at < 0 ? 0 : at > last ? last : at;
        const std::uint32_t first = std::uint32_t(at / kOne);
        samples[i] = {first, first + 1 < source ? first + 1 : first, std::uint32_t(at % kOne)};
    }
    return samples;
}

// One channel of two pixels mixed, in 1/256 of a level.
std::uint64_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight, int shift) {
    return std::uint64_t(a >> shift & 0xFF) * (kOne - weight) + std::uint64_t(b >> shift & 0xFF) * weight;
}

}  // namespace

Picture ScalePicture(const Picture& picture, std::uint32_t width, std::uint32_t height) {
    Picture scaled;
    if (picture.Empty() || !AllocatePicture(scaled, width, height)) return Picture{};
    const std::vector<Sample> columns = Samples(picture.width, width);
    const std::vector<Sample> rows = Samples(picture.height, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Sample& row = rows[y];
        std::uint32_t* target = scaled.Row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const Sample& column = columns[x];
            std::uint32_t pixel = 0;
            for (const int shift : {16, 8, 0}) {
                const std::uint64_t top = Mix(picture.At(column.first, row.first),
                                              picture.At(column.second, row.first), column.weight, shift);
                const std::uint64_t bottom = Mix(picture.At(column.first, row.second),
                                                 picture.At(column.second, row.second), column.weight, shift);
                const std::uint64_t mixed = top * (kOne - row.weight) + bottom * row.weight;  // in 1/65536
                pixel |= std::uint32_t((mixed + kOne * kOne / 2) / (kOne * kOne)) << shift;
            }
            target[x] = pixel;
        }
    }
    return scaled;
}

}  // namespace sfx
