// What the screen shows, for tests to look at and to keep as BMP files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sfx::test {

// 32-bit pixels 0x00RRGGBB (the fourth byte as the screen left it), rows from
// the bottom up, as a BMP file holds them.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// `window` with its frame, as drawn in its own window DC.
ScreenPicture CaptureWindowWithFrame(HWND window);
// The screen's pixels in `area` (screen coordinates).
ScreenPicture CaptureScreenArea(const RECT& area);

// The picture as the bytes of a BMP file, opaque: viewers take the fourth
// byte for alpha.
std::string BmpFileBytes(const ScreenPicture& picture);

}  // namespace sfx::test
