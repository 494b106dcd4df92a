/*
 * Creates real windows for the canvas tests and reads back what they draw. A CanvasHost owns a
 * parent window with the cover canvas as its child; WM_COMMAND messages reaching the parent are
 * stored by its window procedure in one file-wide record, which lastCommand() returns. PrintClient
 * has a window draw into a 32-bit memory bitmap and copies that into a Picture.
 */
#include "canvas_test_support_win32.h"

#include <cstring>

#include "stub/window/cover_canvas_win32.h"
#include "utils/win32_handles.h"

namespace sfx::test {
namespace {

constexpr char kParentClass[] = "SfxkitPictureTestParent";
// Shared by all hosts: creating a second one while the first is alive clears the first one's
// record.
RecordedCommand recorded;

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        recorded.wParam = wParam;
        recorded.lParam = lParam;
        ++recorded.count;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void DeleteDc(HDC dc) { ::DeleteDC(dc); }
void DeleteBitmap(HBITMAP bitmap) { ::DeleteObject(bitmap); }
using UniqueMemoryDc = UniqueAny<HDC, DeleteDc>;
using UniqueBitmap = UniqueAny<HBITMAP, DeleteBitmap>;

}  // namespace

CanvasHost::CanvasHost() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA parentClass{};
    parentClass.lpfnWndProc = ParentProcedure;
    parentClass.hInstance = instance;
    parentClass.lpszClassName = kParentClass;
    // From the second host on this fails because the class exists already, which does no harm: the
    // first registration stays in force.
    RegisterClassA(&parentClass);
    RegisterCoverCanvasClass(instance);
    recorded = RecordedCommand{};
    parent_ = CreateWindowExA(0, kParentClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 400, nullptr, nullptr, instance,
                              nullptr);
    canvas_ = CreateWindowExA(0, kCoverCanvasClass, nullptr, WS_CHILD | WS_VISIBLE, 8, 8, int(kCoverCanvasWidth),
                              int(kCoverCanvasHeight), parent_, reinterpret_cast<HMENU>(INT_PTR(kCanvasId)), instance,
                              nullptr);
}

// Destroying the parent destroys the canvas with it.
CanvasHost::~CanvasHost() { DestroyWindow(parent_); }

const RecordedCommand& CanvasHost::lastCommand() const { return recorded; }

Picture PrintClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    // A negative height makes the rows run from top to bottom, as in Picture.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    const UniqueBitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    Picture picture;
    if (!dc || !bitmap || !AllocatePicture(picture, std::uint32_t(client.right), std::uint32_t(client.bottom)))
        return picture;
    const HGDIOBJ previous = SelectObject(dc.get(), bitmap.get());
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
    // GDI may hold drawing calls back; they must be finished before the bits are read directly.
    GdiFlush();
    std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * 4);
    // A bitmap cannot be deleted while it is selected, and it is released before the DC.
    SelectObject(dc.get(), previous);
    // The top byte is unused in this format and may hold anything, which would break comparisons.
    for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
    return picture;
}

std::uint32_t ButtonFace() {
    const COLORREF colour = GetSysColor(COLOR_BTNFACE);
    return PackRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace sfx::test
