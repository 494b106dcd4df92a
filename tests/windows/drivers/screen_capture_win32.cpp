/*
 * Copies pixels from a window or the screen into memory and turns them into BMP files. Both
 * capture functions obtain a device context, let CapturePixels copy from it and release it
 * afterwards. Rows stay in bottom-up order from the bitmap to the file, so the pixels are written
 * out without being rearranged.
 */
#include "screen_capture_win32.h"

#include <cstring>

#include "utils/scope_exit.h"
#include "utils/win32_handles.h"

namespace sfx::test {
namespace {

void DeleteMemoryDc(HDC dc) { DeleteDC(dc); }
void DeleteBitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
using UniqueMemoryDc = UniqueAny<HDC, DeleteMemoryDc>;
using UniqueBitmap = UniqueAny<HBITMAP, DeleteBitmap>;

// A positive height means that the bottom row comes first. At 32 bits a row needs no padding, so
// the image takes width * height * 4 bytes.
BITMAPINFOHEADER HeaderOf(int width, int height) {
    return {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
}

ScreenPicture CapturePixels(HDC source, int left, int top, int width, int height) {
    ScreenPicture picture;
    // Without a source or an area, or if a GDI object cannot be made, the result is an empty
    // picture of size 0 by 0.
    if (!source || width <= 0 || height <= 0) return picture;
    const UniqueMemoryDc memory(CreateCompatibleDC(source));
    BITMAPINFO info{};
    info.bmiHeader = HeaderOf(width, height);
    void* bits = nullptr;
    const UniqueBitmap bitmap(CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap) return picture;
    const HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, source, left, top, SRCCOPY);
    // GDI may hold drawing calls back; they must be carried out before the bitmap's memory is read
    // directly.
    GdiFlush();
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * std::size_t(height));
    std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(std::uint32_t));
    // A bitmap cannot be deleted while it is selected into a device context, and this one is
    // destroyed before its context.
    SelectObject(memory.get(), previous);
    return picture;
}

}  // namespace

ScreenPicture CaptureWindowWithFrame(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    // This context includes the frame and has its origin at the window's top left corner, so the
    // copy starts at 0, 0 whatever the window's place on the screen.
    HDC source = GetWindowDC(window);
    const ScopeExit release([&] { ReleaseDC(window, source); });
    return CapturePixels(source, 0, 0, place.right - place.left, place.bottom - place.top);
}

ScreenPicture CaptureScreenArea(const RECT& area) {
    HDC screen = GetDC(nullptr);
    const ScopeExit release([&] { ReleaseDC(nullptr, screen); });
    return CapturePixels(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
}

std::string BmpFileBytes(const ScreenPicture& picture) {
    const BITMAPINFOHEADER header = HeaderOf(picture.width, picture.height);
    const DWORD imageSize = DWORD(picture.pixels.size() * sizeof(std::uint32_t));
    // The pixels begin after both headers, at 14 + 40 = 54. A picture of 2 by 1 pixels makes a
    // file of 54 + 8 = 62 bytes.
    const BITMAPFILEHEADER file{0x4D42, DWORD(sizeof file + sizeof header + imageSize), 0, 0,
                                DWORD(sizeof file + sizeof header)};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::uint32_t pixel : picture.pixels) {
        const std::uint32_t opaque = pixel | 0xFF000000u;
        bytes.append(reinterpret_cast<const char*>(&opaque), sizeof opaque);
    }
    return bytes;
}

}  // namespace sfx::test
