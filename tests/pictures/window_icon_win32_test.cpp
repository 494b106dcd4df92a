#include <gtest/gtest.h>

#include "canvas_test_support_win32.h"
#include "installer/pictures/window_icon_win32.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

HICON WindowIcon(HWND window, WPARAM kind) {
    return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, kind, 0));
}

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return SIZE{};
    BITMAP colour{};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return SIZE{colour.bmWidth, colour.bmHeight};
}

TEST(SetWindowIconBytes, SetsBothIconsFromTheLastEntryOfATrueColourFile) {
    const test::CanvasHost host;  // its parent is a top-level window without a class icon
    SetWindowIconBytes(host.parent(), test::PictureFixture("true-colour.ico"));
    const HICON large = WindowIcon(host.parent(), ICON_BIG);
    const HICON small = WindowIcon(host.parent(), ICON_SMALL);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(IconSize(large).cx, 16);
    EXPECT_EQ(IconSize(small).cx, 16);
}

TEST(SetWindowIconBytes, SetsNothingForBytesThatGiveNoIcon) {
    const ByteBuffer icon = test::PictureFixture("true-colour.ico");
    const ByteBuffer bitmap = test::PictureFixture("bmp24.bmp");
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
    EXPECT_NE(second, first);
    EXPECT_EQ(IconSize(second).cx, 256);
}

}  // namespace
}  // namespace sfx
