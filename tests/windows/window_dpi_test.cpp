// The window controller at the system's DPI. run-at-dpi runs this with the
// prefix's LogPixels at 96, 120, 144 and 192 (SFXKIT_TEST_DPI says which, and
// SFXKIT_SCREENSHOT_DIR where the window's pictures go); the ordinary run
// checks whatever DPI the prefix has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "stub/window/window_win32.h"
#include "screen_capture_win32.h"

namespace sfx {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

class QuietServices final : public InstallerWindowServices {
public:
    void LoadPackage() override {}
    AnsiText FindDefaultInstallFolder(ByteView) override { return "C:\\Program Files\\Demo"; }
    AnsiText BrowseForFolder(HWND, ByteView) override { return {}; }
    void OpenWebPage(ByteView) override {}
    void BeginInstall(ByteView) override {}
    void FinishInstall() override {}
    void EndInstaller(std::int32_t) override {}
};

template <typename Function>
Function User32(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// Asked of the system directly, not through the installer's own helpers.
int SystemDpiAsked() { return int(User32<UINT(WINAPI*)()>("GetDpiForSystem")()); }

WindowSize FrameAt(int dpi) {
    RECT outer{0, 0, 0, 0};
    User32<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi")(&outer, kStyle, FALSE, 0,
                                                                                       UINT(dpi));
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// A 30 × 40 cover: a red left half, a blue right half, a white bottom row.
ByteBuffer CoverBitmap() {
    const int width = 30, height = 40;
    ByteBuffer file(54 + std::size_t(width) * height * 4, '\0');
    BITMAPFILEHEADER header{0x4D42, DWORD(file.size()), 0, 0, 54};
    BITMAPINFOHEADER info{sizeof info, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(&file[0], &header, sizeof header);
    std::memcpy(&file[14], &info, sizeof info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = y == height - 1 ? 0xFFFFFF : x < width / 2 ? 0xFF0000 : 0x0000FF;
            std::memcpy(&file[54 + (std::size_t(y) * width + x) * 4], &pixel, 4);
        }
    }
    return file;
}

// The window as the screen shows it, frame included, as a BMP file.
void SaveScreenshot(HWND window, const std::string& name) {
    const char* folder = std::getenv("SFXKIT_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    WaitProcessingEvents(300);
    const std::string bytes = test::BmpFileBytes(test::CaptureWindowWithFrame(window));
    std::ofstream(std::string(folder) + "\\" + name + ".bmp", std::ios::binary).write(bytes.data(),
                                                                                    std::streamsize(bytes.size()));
}

class WindowAtSystemDpi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // What the stub's manifest declares; wine may have settled it already.
        if (auto set = User32<BOOL(WINAPI*)(HANDLE)>("SetProcessDpiAwarenessContext"))
            if (!set(reinterpret_cast<HANDLE>(-4))) set(reinterpret_cast<HANDLE>(-3));
    }
    void SetUp() override {
        state.LicenceTitle = "Licence";
        state.LicenceText = "licence text";
        state.AgreementTitle = "Agreement";
        state.AgreementText = "agreement text";
        state.CoverBytes = CoverBitmap();
        ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr)));
        dpi = SystemDpiAsked();
        if (const char* wanted = std::getenv("SFXKIT_TEST_DPI")) {
            ASSERT_EQ(dpi, std::atoi(wanted)) << "the prefix's LogPixels did not take";
        }
    }
    void TearDown() override { window.Destroy(); }

    ControlPlace PlaceOf(HWND control) const {
        RECT place{};
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
        return {place.left, place.top, place.right - place.left, place.bottom - place.top};
    }

    // Every control where the table scaled to `at` puts it (within a pixel),
    // the shown ones inside their parent's client area, their captions whole.
    void ExpectLaidOutAt(int at, bool folderPage) const {
        for (const ControlLayout& layout : kWindowLayout) {
            SCOPED_TRACE(int(layout.control));
            HWND control = window.Control(layout.control);
            const ControlPlace expected = PlaceAtDpi(layout, at, folderPage);
            const ControlPlace actual = PlaceOf(control);
            EXPECT_NEAR(actual.left, expected.left, 1);
            EXPECT_NEAR(actual.top, expected.top, 1);
            EXPECT_NEAR(actual.width, expected.width, 1);
            if (layout.control == WindowControl::FolderBox) {
                EXPECT_GE(actual.height, expected.height - 1);  // made one line tall at least
            } else {
                EXPECT_NEAR(actual.height, expected.height, 1);
            }
            if (!IsWindowVisible(control)) continue;
            RECT parent{};
            GetClientRect(GetParent(control), &parent);
            EXPECT_GE(actual.left, 0);
            EXPECT_GE(actual.top, 0);
            EXPECT_LE(actual.left + actual.width, parent.right);
            EXPECT_LE(actual.top + actual.height, parent.bottom);
            ExpectCaptionFits(control, layout);
        }
    }

    static void ExpectCaptionFits(HWND control, const ControlLayout& layout) {
        if (layout.kind != ControlKind::Button && layout.kind != ControlKind::Label &&
            layout.kind != ControlKind::FolderBox)
            return;
        wchar_t caption[256] = {};
        const int length = GetWindowTextW(control, caption, 256);
        HDC dc = GetDC(control);
        const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32W(dc, caption, length, &extent);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
        RECT client{};
        GetClientRect(control, &client);
        // Buttons draw a border of two pixels around their caption.
        const int border = layout.kind == ControlKind::Button ? 4 : 0;
        EXPECT_LE(extent.cx + border, client.right) << "caption cut";
        EXPECT_LE(metrics.tmHeight, client.bottom) << "caption cut";
    }

    static int FontHeight(HWND control) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    }

    InstallerState state;
    QuietServices services;
    InstallerWindow window{state, services, "https://cover.example/"};
    int dpi = 0;
};

TEST_F(WindowAtSystemDpi, BothPagesAreTheTableScaledWithNothingCut) {
    EXPECT_EQ(window.Dpi(), dpi);
    RECT outer{}, client{};
    GetWindowRect(window.Handle(), &outer);
    GetClientRect(window.Handle(), &client);
    if (dpi == kLayoutDpi) {
        EXPECT_EQ(outer.right - outer.left, kWindowWidth);
        EXPECT_EQ(outer.bottom - outer.top, kWindowHeight);
    }
    // The client area of the 96-DPI window, scaled.
    const WindowSize frameAt96 = FrameAt(kLayoutDpi);
    EXPECT_NEAR(client.right, ScaleToDpi(kWindowWidth - frameAt96.width, dpi), 1);
    EXPECT_NEAR(client.bottom, ScaleToDpi(kWindowHeight - frameAt96.height, dpi), 1);
    EXPECT_EQ(FontHeight(window.Control(WindowControl::AcceptButton)), -ScaleToDpi(kSmallFontHeight, dpi));
    ExpectLaidOutAt(dpi, false);
    SaveScreenshot(window.Handle(), "dpi-" + std::to_string(dpi));
    window.SwitchToFolderPage();
    ExpectLaidOutAt(dpi, true);
    SaveScreenshot(window.Handle(), "dpi-" + std::to_string(dpi) + "-folder");
}

// Moved to a screen of another scale, the window takes the place Windows
// suggests and lays itself out for the new DPI; moved back, it is as before.
TEST_F(WindowAtSystemDpi, ADpiChangeReLaysOutTheWindowAtTheSuggestedPlace) {
    RECT before{};
    GetWindowRect(window.Handle(), &before);
    const int newDpi = dpi + 48;
    const WindowSize size = OuterSizeAtDpi(newDpi, FrameAt(kLayoutDpi), FrameAt(newDpi));
    RECT suggested{20, 30, 20 + size.width, 30 + size.height};
    SendMessageW(window.Handle(), kDpiChanged, MAKEWPARAM(newDpi, newDpi), reinterpret_cast<LPARAM>(&suggested));
    RECT after{};
    GetWindowRect(window.Handle(), &after);
    EXPECT_TRUE(EqualRect(&after, &suggested));
    EXPECT_EQ(window.Dpi(), newDpi);
    EXPECT_EQ(FontHeight(window.Control(WindowControl::AcceptButton)), -ScaleToDpi(kSmallFontHeight, newDpi));
    ExpectLaidOutAt(newDpi, false);

    window.SwitchToFolderPage();
    ExpectLaidOutAt(newDpi, true);
    SendMessageW(window.Handle(), kDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&before));
    GetWindowRect(window.Handle(), &after);
    EXPECT_TRUE(EqualRect(&after, &before));
    EXPECT_EQ(window.Dpi(), dpi);
    ExpectLaidOutAt(dpi, true);
}

// The content box's font is the stock GUI font, which is made for the system
// DPI: at any window DPI it is that font scaled from the system DPI (a window
// at 96 on a system at 144 gets two thirds of it, not the stock font).
TEST_F(WindowAtSystemDpi, TheContentBoxFontIsTheGuiFontScaledFromTheSystemDpi) {
    LOGFONTW stock{};
    ASSERT_TRUE(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock));
    RECT place{};
    GetWindowRect(window.Handle(), &place);
    for (const int at : {kLayoutDpi, dpi, dpi + 48}) {
        SCOPED_TRACE(at);
        SendMessageW(window.Handle(), kDpiChanged, MAKEWPARAM(at, at), reinterpret_cast<LPARAM>(&place));
        EXPECT_EQ(FontHeight(window.Control(WindowControl::ContentBox)), MulDiv(stock.lfHeight, at, dpi));
    }
}

}  // namespace
}  // namespace sfx
