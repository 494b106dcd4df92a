/*
 * Checks which images of an icon file become a window's large and small icon, and at what size.
 * Each test opens a window through CanvasHost, gives it bytes with SetWindowIconBytes and asks the
 * window for its icons again. The helpers then judge an icon by its size and by the colour in its
 * middle, which tells the images of the fixture apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "canvas_test_support_win32.h"
#include "stub/window/window_icon_win32.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

// The kind is ICON_BIG or ICON_SMALL; the tests read a null result as no icon set.
HICON WindowIcon(HWND window, WPARAM kind) {
    return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, kind, 0));
}

// GetIconInfo makes new copies of both bitmaps, so both must be deleted here or every call leaks
// two GDI objects. On failure the size is 0 by 0, which matches no expected size.
SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return SIZE{};
    BITMAP colour{};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return SIZE{colour.bmWidth, colour.bmHeight};
}

// The colour in the middle of the icon's colour bitmap, as 0x00RRGGBB.
std::uint32_t IconMiddleColour(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return 0;
    BITMAP colour{};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = colour.bmWidth;
    // A negative height asks for rows from top to bottom. At 32 bits a pixel the rows need no
    // padding, so they fill the vector exactly.
    format.bmiHeader.biHeight = -colour.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(std::size_t(colour.bmWidth) * std::size_t(colour.bmHeight));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, UINT(colour.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // For a 16 x 16 icon the index is 256 / 2 + 8 = 136, which is row 8, column 8. The mask drops
    // the top byte, which may hold alpha. The 0 for a failure is black, a colour no case expects.
    return pixels.empty() ? 0 : pixels[pixels.size() / 2 + std::size_t(colour.bmWidth) / 2] & 0xFFFFFF;
}

// Above 96 DPI: the images nearest 32 and 16 pixels times DPI / 96, made that
// size. The file holds a red 48, a lime 32 and a blue 16.
TEST(SetWindowIconBytes, AtAnotherDpiTakesTheImagesNearestItsSizes) {
    // The wanted sizes are 32 and 16 times DPI / 96. At 120 DPI 40 lies equally far from 32 and
    // 48, and the red 48 wins; at 144 DPI 24 lies between 16 and 32, and the lime 32 wins, so a
    // tie goes to the larger image. At 192 DPI 64 is beyond every image and takes the 48.
    const struct {
        int dpi;
        int large, small;
        std::uint32_t largeColour, smallColour;
    } cases[] = {
        {96, 16, 16, 0x0000FF, 0x0000FF},  // as the rule at 96 DPI says: the last image
        {120, 40, 20, 0xFF0000, 0x0000FF},
        {144, 48, 24, 0xFF0000, 0x00FF00},
        {192, 64, 32, 0xFF0000, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // A new window for each case, so an icon left by the previous DPI cannot pass for a new
        // one.
        const test::CanvasHost host;
        SetWindowIconBytes(host.parent(), test::PictureFixture("true-colour.ico"), c.dpi);
        const HICON large = WindowIcon(host.parent(), ICON_BIG);
        const HICON small = WindowIcon(host.parent(), ICON_SMALL);
        ASSERT_NE(large, nullptr);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(IconSize(large).cx, c.large);
        EXPECT_EQ(IconSize(small).cx, c.small);
        EXPECT_EQ(IconMiddleColour(large), c.largeColour);
        EXPECT_EQ(IconMiddleColour(small), c.smallColour);
    }
}

TEST(SetWindowIconBytes, SetsBothIconsFromTheLastEntryOfATrueColourFile) {
    const test::CanvasHost host;  // its parent is a top-level window without a class icon
    // Without a DPI argument the outcome must be that of the 96 DPI case above: both icons are 16
    // pixels wide.
    SetWindowIconBytes(host.parent(), test::PictureFixture("true-colour.ico"));
    const HICON large = WindowIcon(host.parent(), ICON_BIG);
    const HICON small = WindowIcon(host.parent(), ICON_SMALL);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(IconSize(large).cx, 16);
    EXPECT_EQ(IconSize(small).cx, 16);
}

TEST(SetWindowIconBytes, SetsNothingForBytesThatGiveNoIcon) {
    // Named buffers, because the views in the loop point into them and would dangle on
    // temporaries.
    const ByteBuffer icon = test::PictureFixture("true-colour.ico");
    const ByteBuffer bitmap = test::PictureFixture("bmp24.bmp");
    // An icon file starts with a 6-byte header and 16-byte entries, so 20 bytes end inside the
    // first entry.
    for (const ByteView bytes : {ByteView(), ByteView(icon).substr(0, 20), ByteView(bitmap)}) {
        const test::CanvasHost host;
        SetWindowIconBytes(host.parent(), bytes);
        EXPECT_EQ(WindowIcon(host.parent(), ICON_BIG), nullptr);
        EXPECT_EQ(WindowIcon(host.parent(), ICON_SMALL), nullptr);
    }
}

TEST(SetWindowIconBytes, ReplacesEarlierIcons) {
    const test::CanvasHost host;
    SetWindowIconBytes(host.parent(), test::PictureFixture("true-colour.ico"));
    const HICON first = WindowIcon(host.parent(), ICON_BIG);
    SetWindowIconBytes(host.parent(), test::PictureFixture("png-image.ico"));
    const HICON second = WindowIcon(host.parent(), ICON_BIG);
    ASSERT_NE(second, nullptr);
    // The first handle is only compared, not used as an icon again after the replacement.
    EXPECT_NE(second, first);
    EXPECT_EQ(IconSize(second).cx, 256);
}

}  // namespace
}  // namespace sfx
