/*
 * Checks the two operations that fit a decoded picture to the cover canvas: enlarging it, and
 * repeating it from the top left over a fixed area. Tests of the real cover decode a fixture
 * first; the others build small pictures whose pixels make the expected result easy to work out.
 * Colours are packed as 0xRRGGBB, and the canvas is 94 by 300 pixels.
 */
#include <gtest/gtest.h>

#include "pictures/decode_picture.h"
#include "pictures/scale_picture.h"
#include "pictures/tile_picture.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

// In the cover fixture red marks the first column, blue the rest, and lime the rows that must
// never reach the canvas.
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
        // ASSERT stops at the first wrong pixel; EXPECT could print thousands of failures.
        ASSERT_EQ(canvas.At(0, y), kRed) << y;
        // The cover is one column narrower than the canvas, so column 93 shows source column 93 %
        // 93 = 0.
        ASSERT_EQ(canvas.At(93, y), kRed) << "the first column again, row " << y;
        for (std::uint32_t x = 1; x < 93; ++x) ASSERT_EQ(canvas.At(x, y), kBlue) << x << "," << y;
    }
    EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), kLime), 0) << "rows 300 to 302 are cut off";
}

TEST(TilePicture, RepeatsASmallPictureRightAndDown) {
    Picture small;
    AllocatePicture(small, 2, 3);
    // The values 1 to 6 are all different and none is the background 0, so a misplaced or unfilled
    // pixel shows. Pixel (4, 6) must repeat (4 % 2, 6 % 3) = (0, 0), which is 1.
    for (std::uint32_t i = 0; i < 6; ++i) small.pixels[i] = i + 1;
    const Picture area = TilePicture(small, 5, 7, 0);
    for (std::uint32_t y = 0; y < 7; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) EXPECT_EQ(area.At(x, y), small.At(x % 2, y % 3)) << x << "," << y;
    }
}

TEST(TilePicture, ShowsTheTopLeftOfALargerPictureUnscaled) {
    Picture large;
    AllocatePicture(large, 200, 400);
    // Red grows with x and green with y, so a shifted or scaled copy would differ from the source.
    for (std::uint32_t y = 0; y < 400; ++y)
        for (std::uint32_t x = 0; x < 200; ++x) large.At(x, y) = PackRgb(x, y % 256, 7);
    const Picture canvas = TilePicture(large, kCoverCanvasWidth, kCoverCanvasHeight, 0);
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        for (std::uint32_t x = 0; x < canvas.width; ++x) ASSERT_EQ(canvas.At(x, y), large.At(x, y));
}

TEST(TilePicture, LeavesThePlainBackgroundWithoutAPicture) {
    for (const ByteView bytes : {ByteView(), ByteView("BM"), ByteView("no picture at all")}) {
        Picture none;
        // The result is ignored because the test is about what follows a failed decode: the
        // picture must still be fit to pass to TilePicture.
        DecodePicture(bytes, test::kTestBackground, kCoverCanvasArea, none);
        const Picture canvas = TilePicture(none, kCoverCanvasWidth, kCoverCanvasHeight, test::kTestBackground);
        ASSERT_EQ(canvas.pixels.size(), std::size_t(94) * 300);
        EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), test::kTestBackground), 94 * 300);
    }
}

// Above 96 DPI the cover is enlarged before it is tiled.
TEST(ScalePicture, BlendsNeighboursAndKeepsTheEdges) {
    Picture halves;
    AllocatePicture(halves, 2, 1);
    halves.pixels = {0x000000, 0xFFFFFF};
    // The expected values follow from sampling at pixel centres. Output 1 lies at 1.5 / 2 - 0.5 =
    // 0.25, a quarter of the way to white: 255 / 4 rounds to 64, or 0x40. Output 2 lies at 0.75,
    // giving 191, or 0xBF. Outputs 0 and 3 fall outside the two centres and keep the edge colours.
    const Picture doubled = ScalePicture(halves, 4, 2);
    ASSERT_EQ(doubled.width, 4u);
    ASSERT_EQ(doubled.height, 2u);
    for (std::uint32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(doubled.At(0, y), 0x000000u);
        EXPECT_EQ(doubled.At(1, y), 0x404040u) << "a quarter of the white pixel";
        EXPECT_EQ(doubled.At(2, y), 0xBFBFBFu);
        EXPECT_EQ(doubled.At(3, y), 0xFFFFFFu);
    }
    // Channels are mixed each on its own.
    Picture colours;
    AllocatePicture(colours, 1, 2);
    colours.pixels = {kRed, kBlue};
    const Picture tall = ScalePicture(colours, 1, 4);
    // Row 1 is three quarters red and one quarter blue, hence BF in red and 40 in blue; row 2 is
    // the reverse.
    EXPECT_EQ(tall.pixels, (std::vector<std::uint32_t>{kRed, 0xBF0040, 0x4000BF, kBlue}));
}

TEST(ScalePicture, KeepsPlainAreasAndTheSizeOfAnUnscaledPicture) {
    Picture cover;
    ASSERT_TRUE(
        DecodePicture(test::PictureFixture("cover-93x303.bmp"), test::kTestBackground, kCoverCanvasArea, cover));
    // At an unchanged size the pixels must come back exactly, with no blending.
    EXPECT_EQ(ScalePicture(cover, cover.width, cover.height).pixels, cover.pixels);
    const Picture larger = ScalePicture(cover, 140, 450);  // 93 x 300 at 144 DPI
    ASSERT_EQ(larger.width, 140u);
    ASSERT_EQ(larger.height, 450u);
    for (std::uint32_t y = 0; y < larger.height; ++y) {
        ASSERT_EQ(larger.At(0, y), kRed) << y;
        // Column 1 is left out because it is sampled at 1.5 x 93 / 140 - 0.5, about 0.5, and so
        // mixes red and blue. Column 2 is sampled at about 1.16, past the red column.
        for (std::uint32_t x = 2; x < 138; ++x) ASSERT_EQ(larger.At(x, y), kBlue) << x << "," << y;
    }
}

TEST(ScalePicture, GivesNothingForNoPictureOrASizeNotAllowed) {
    Picture one;
    AllocatePicture(one, 1, 1, kLime);
    EXPECT_TRUE(ScalePicture(Picture{}, 10, 10).Empty());
    EXPECT_TRUE(ScalePicture(one, 0, 10).Empty());
    EXPECT_TRUE(ScalePicture(one, kMaxPictureSide + 1, 1).Empty());
    // A single pixel has no neighbour to blend with, so it fills the whole result.
    EXPECT_EQ(ScalePicture(one, 3, 2).pixels, std::vector<std::uint32_t>(6, kLime));
}

}  // namespace
}  // namespace sfx
