// The cover canvas 画板版权图片: a window class of our own that shows the
// package's cover picture tiled over COLOR_BTNFACE, with the hand pointer, and
// tells its parent of a left-button click.
#pragma once

#include <windows.h>

#include "utils/bytes.h"
#include "utils/wide_text.h"

namespace sfx {

inline constexpr char kCoverCanvasClass[] = "SfxkitCoverCanvas";
constexpr WideAscii kCoverCanvasClassWide{kCoverCanvasClass};

// Registers kCoverCanvasClass; true also when it already is registered.
bool RegisterCoverCanvasClass(HINSTANCE instance);

// Keeps a copy of `bytes` as the canvas's picture and repaints the canvas.
// The picture is decoded at the next paint, once; bytes of no known or a
// damaged picture leave the canvas plain. A click on the canvas arrives at
// the parent as WM_COMMAND (control id, STN_CLICKED) with the canvas as lParam.
void SetCoverPictureBytes(HWND canvas, ByteView bytes);

// The DPI the canvas draws for (96 until told). At 96 DPI the picture is
// tiled at its natural size; above, the canvas has grown with the layout and
// the picture, enlarged by DPI / 96 with a smooth filter, is tiled at that
// size, so the canvas shows what it shows at 96 DPI.
void SetCoverCanvasDpi(HWND canvas, int dpi);

}  // namespace sfx
