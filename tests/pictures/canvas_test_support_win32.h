// Windows for the picture tests: a hidden parent that records the WM_COMMAND
// it receives, with a cover canvas child; reading a window's client pixels.
#pragma once

#include <windows.h>

#include "pictures/picture.h"

namespace sfx::test {

struct RecordedCommand {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int count = 0;
};

class CanvasHost {
public:
    static constexpr int kCanvasId = 42;
    CanvasHost();
    ~CanvasHost();
    CanvasHost(const CanvasHost&) = delete;
    CanvasHost& operator=(const CanvasHost&) = delete;

    HWND parent() const { return parent_; }
    HWND canvas() const { return canvas_; }
    const RecordedCommand& lastCommand() const;

private:
    HWND parent_ = nullptr;
    HWND canvas_ = nullptr;
};

// The window's client area as drawn by WM_PRINTCLIENT into a memory bitmap.
Picture PrintClient(HWND window);

// COLOR_BTNFACE as 0x00RRGGBB.
std::uint32_t ButtonFace();

}  // namespace sfx::test
