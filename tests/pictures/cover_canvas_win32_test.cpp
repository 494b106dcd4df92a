/*
 * Checks the cover canvas of the installer window by its pixels, messages and class settings. Most
 * tests create a CanvasHost, hand picture bytes to its canvas and compare what PrintClient returns
 * with a reference picture, fixed colours or the button face colour. The canvas is 94 × 300 pixels
 * at 96 DPI; smaller pictures repeat across it and larger ones are cut.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "canvas_test_support_win32.h"
#include "stub/window/cover_canvas_win32.h"
#include "pictures/decode_picture.h"
#include "pictures/scale_picture.h"
#include "pictures/tile_picture.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

using test::ButtonFace;
using test::CanvasHost;
using test::ChannelDifference;
using test::PictureFixture;
using test::PrintClient;
using test::ReferencePicture;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kLime = 0x00FF00;

std::size_t CountOf(const Picture& picture, std::uint32_t pixel) {
    return std::size_t(std::count(picture.pixels.begin(), picture.pixels.end(), pixel));
}

TEST(CoverCanvas, PaintsA93By303CoverTiledAndCut) {
    const CanvasHost host;
    SetCoverPictureBytes(host.canvas(), PictureFixture("cover-93x303.bmp"));
    const Picture shown = PrintClient(host.canvas());
    ASSERT_EQ(shown.width, 94u);
    ASSERT_EQ(shown.height, 300u);
    for (std::uint32_t y = 0; y < shown.height; ++y) {
        ASSERT_EQ(shown.At(0, y), kRed) << y;
        // The picture is 93 wide and the canvas 94, so column 93 shows picture column 93 % 93 = 0
        // again.
        ASSERT_EQ(shown.At(93, y), kRed) << "the first column again, row " << y;
        ASSERT_EQ(shown.At(50, y), kBlue) << y;
    }
    EXPECT_EQ(CountOf(shown, kLime), 0u);
}

struct CornerCase {
    const char* fixture;
    // The part of the picture the canvas shows, as the fixture's reference holds it.
    std::uint32_t width;
    std::uint32_t height;
    // The largest difference allowed in a colour channel.
    int tolerance;  // JPEG decoders may differ in rounding
};

TEST(CoverCanvas, ShowsTheTopLeftCornerOfLargeAndCmykCovers) {
    // 20000 × 200 pixels, and a 21 × 17 CMYK JPEG: both tiled downwards, the first also cut at the right.
    for (const CornerCase& c : {CornerCase{"wide.png", 94, 200, 0}, CornerCase{"cmyk.jpg", 21, 17, 2}}) {
        SCOPED_TRACE(c.fixture);
        // Just the visible part is loaded: 94 of the 20000 columns of the wide picture.
        const Picture corner = ReferencePicture(c.fixture, c.width, c.height);
        ASSERT_FALSE(corner.Empty());
        const CanvasHost host;
        SetCoverPictureBytes(host.canvas(), PictureFixture(c.fixture));
        const Picture shown = PrintClient(host.canvas());
        ASSERT_EQ(shown.width, 94u);
        ASSERT_EQ(shown.height, 300u);
        for (std::uint32_t y = 0; y < shown.height; ++y) {
            for (std::uint32_t x = 0; x < shown.width; ++x) {
                // The remainder gives the place within the tile: for the 21 × 17 picture, canvas
                // pixel (93, 299) shows (9, 10).
                const std::uint32_t expected = corner.At(x % c.width, y % c.height);
                ASSERT_LE(ChannelDifference(shown.At(x, y), expected), c.tolerance)
                    << x << "," << y << ": " << std::hex << shown.At(x, y) << " instead of " << expected;
            }
        }
    }
}

TEST(CoverCanvas, ShowsButtonFaceBehindATransparentPng) {
    const CanvasHost host;
    SetCoverPictureBytes(host.canvas(), PictureFixture("png-alpha.png"));
    const Picture shown = PrintClient(host.canvas());
    // The picture is 8 × 6 and fully transparent in its bottom row.
    for (std::uint32_t y = 5; y < shown.height; y += 6) {
        for (std::uint32_t x = 0; x < shown.width; ++x) ASSERT_EQ(shown.At(x, y), ButtonFace()) << x << "," << y;
    }
    // Without this, a canvas that drew nothing at all would pass.
    EXPECT_NE(shown.At(0, 0), ButtonFace());
}

TEST(CoverCanvas, StaysPlainForEmptyShortUnknownAndDamagedBytes) {
    const ByteBuffer bitmap = PictureFixture("bmp24.bmp");
    // The length 4 is given because a view made from the literal alone would end at its first NUL.
    // The last case is a real bitmap with its second half missing.
    for (const ByteView bytes : {ByteView(), ByteView("BM\0\0", 4), ByteView("not a picture"),
                                 ByteView(bitmap).substr(0, bitmap.size() / 2)}) {
        const CanvasHost host;
        SetCoverPictureBytes(host.canvas(), bytes);
        const Picture shown = PrintClient(host.canvas());
        EXPECT_EQ(CountOf(shown, ButtonFace()), std::size_t(94) * 300);
    }
}

TEST(CoverCanvas, ReplacesItsPictureAtEachSetting) {
    const CanvasHost host;
    SetCoverPictureBytes(host.canvas(), PictureFixture("cover-93x303.bmp"));
    EXPECT_EQ(PrintClient(host.canvas()).At(0, 0), kRed);
    SetCoverPictureBytes(host.canvas(), ByteView());
    // Empty bytes have to remove the earlier picture, not leave it standing.
    EXPECT_EQ(CountOf(PrintClient(host.canvas()), ButtonFace()), std::size_t(94) * 300);
}

TEST(CoverCanvas, DrawsAnIconFileAsItsLargeIconTiled) {
    // All entries are true colour, so the large icon is the last one: 16 × 16 blue.
    const CanvasHost host;
    SetCoverPictureBytes(host.canvas(), PictureFixture("true-colour.ico"));
    const Picture shown = PrintClient(host.canvas());
    EXPECT_EQ(CountOf(shown, kBlue), std::size_t(94) * 300);
}

TEST(CoverCanvas, TellsItsParentOfALeftButtonClick) {
    const CanvasHost host;
    // No message loop runs here, so the canvas has to send WM_COMMAND directly; a posted one would
    // not have arrived by the next line.
    SendMessageA(host.canvas(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(host.lastCommand().count, 1);
    // The low word is the control's identifier, the high word the notification, just as a static
    // control reports a click.
    EXPECT_EQ(host.lastCommand().wParam, MAKEWPARAM(CanvasHost::kCanvasId, STN_CLICKED));
    EXPECT_EQ(host.lastCommand().lParam, reinterpret_cast<LPARAM>(host.canvas()));
}

TEST(CoverCanvas, HasTheHandPointerAndButtonFaceBackground) {
    const CanvasHost host;
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(host.canvas(), GCLP_HCURSOR)), LoadCursor(nullptr, IDC_HAND));
    // A window class names a system colour as its background by the colour's index plus one.
    EXPECT_EQ(GetClassLongPtrA(host.canvas(), GCLP_HBRBACKGROUND), LONG_PTR(COLOR_BTNFACE + 1));
}

// Above 96 DPI the canvas grows with the layout and shows what it shows at 96
// DPI, enlarged: the picture scaled by DPI / 96 and tiled at that size, not
// tiled more often. At 96 DPI nothing is scaled.
TEST(CoverCanvas, AtAnotherDpiTilesThePictureEnlargedAsOften) {
    const ByteBuffer bytes = PictureFixture("cover-93x303.bmp");
    Picture cover;
    ASSERT_TRUE(DecodePicture(bytes, ButtonFace(), kCoverCanvasArea, cover));
    for (const int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(dpi);
        const CanvasHost host;
        // The size is the distance between the two scaled edges, each rounded by itself. At 120
        // DPI that is 128 - 10 = 118.
        const int width = MulDiv(8 + 94, dpi, 96) - MulDiv(8, dpi, 96);
        const int height = MulDiv(8 + 300, dpi, 96) - MulDiv(8, dpi, 96);
        SetWindowPos(host.canvas(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        SetCoverCanvasDpi(host.canvas(), dpi);
        SetCoverPictureBytes(host.canvas(), bytes);
        const Picture shown = PrintClient(host.canvas());
        // At 120 DPI the tile is 116 wide (93 × 1.25 = 116.25), so columns 116 and 117 of the 118
        // show its beginning again.
        const Picture scaled = dpi == 96 ? cover : ScalePicture(cover, MulDiv(93, dpi, 96), MulDiv(300, dpi, 96));
        const Picture expected = TilePicture(scaled, std::uint32_t(width), std::uint32_t(height), ButtonFace());
        ASSERT_EQ(shown.width, expected.width);
        ASSERT_EQ(shown.height, expected.height);
        EXPECT_EQ(shown.pixels, expected.pixels);
        // Each row shows the picture's red first column twice, as at 96 DPI.
        const std::uint32_t middle = shown.height / 2;
        // Counts the places where red begins, so an enlarged column several pixels wide counts
        // once. A picture tiled without scaling would give three at 192 DPI, at 0, 93 and 186.
        int redRuns = 0;
        for (std::uint32_t x = 0; x < shown.width; ++x)
            redRuns += shown.At(x, middle) == kRed && (x == 0 || shown.At(x - 1, middle) != kRed);
        EXPECT_EQ(redRuns, 2);
    }
}

}  // namespace
}  // namespace sfx
