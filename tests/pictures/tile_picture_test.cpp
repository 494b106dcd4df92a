#include <gtest/gtest.h>

#include "installer/pictures/decode_picture.h"
#include "installer/pictures/tile_picture.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kLime = 0x00FF00;

TEST(TilePicture, RepeatsTheFirstColumnOfA93By303CoverAndCutsItsLastRows) {
    Picture cover;
    ASSERT_TRUE(
        DecodePicture(test::PictureFixture("cover-93x303.bmp"), test::kTestBackground, kCoverCanvasArea, cover));
    ASSERT_EQ(cover.width, 93u);
    ASSERT_EQ(cover.height, 300u) << "the decoder keeps only the rows the canvas shows";

    const Picture canvas = TilePicture(cover, kCoverCanvasWidth, kCoverCanvasHeight, test::kTestBackground);
    ASSERT_EQ(canvas.width, 94u);
    ASSERT_EQ(canvas.height, 300u);
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
        ASSERT_EQ(canvas.At(0, y), kRed) << y;
        ASSERT_EQ(canvas.At(93, y), kRed) << "the first column again, row " << y;
        for (std::uint32_t x = 1; x < 93; ++x) ASSERT_EQ(canvas.At(x, y), kBlue) << x << "," << y;
    }
    EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), kLime), 0) << "rows 300 to 302 are cut off";
}

TEST(TilePicture, RepeatsASmallPictureRightAndDown) {
    Picture small;
    AllocatePicture(small, 2, 3);
    for (std::uint32_t i = 0; i < 6; ++i) small.pixels[i] = i + 1;
    const Picture area = TilePicture(small, 5, 7, 0);
    for (std::uint32_t y = 0; y < 7; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) EXPECT_EQ(area.At(x, y), small.At(x % 2, y % 3)) << x << "," << y;
    }
}

TEST(TilePicture, ShowsTheTopLeftOfALargerPictureUnscaled) {
    Picture large;
    AllocatePicture(large, 200, 400);
    for (std::uint32_t y = 0; y < 400; ++y)
        for (std::uint32_t x = 0; x < 200; ++x) large.At(x, y) = PackRgb(x, y % 256, 7);
    const Picture canvas = TilePicture(large, kCoverCanvasWidth, kCoverCanvasHeight, 0);
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        for (std::uint32_t x = 0; x < canvas.width; ++x) ASSERT_EQ(canvas.At(x, y), large.At(x, y));
}

TEST(TilePicture, LeavesThePlainBackgroundWithoutAPicture) {
    for (const ByteView bytes : {ByteView(), ByteView("BM"), ByteView("no picture at all")}) {
        Picture none;
        DecodePicture(bytes, test::kTestBackground, kCoverCanvasArea, none);
        const Picture canvas = TilePicture(none, kCoverCanvasWidth, kCoverCanvasHeight, test::kTestBackground);
        ASSERT_EQ(canvas.pixels.size(), std::size_t(94) * 300);
        EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), test::kTestBackground), 94 * 300);
    }
}

}  // namespace
}  // namespace sfx
