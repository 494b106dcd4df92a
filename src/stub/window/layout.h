// The layout of the installer window 窗口: its controls, places, sizes,
// captions and focus order. Portable, so that the focus rules are testable
// without a window.
#pragma once

#include <array>
#include <cstdint>

#include "pictures/picture.h"
#include "utils/bytes.h"

namespace sfx {

// Control ids, one per control of the layout.
enum class WindowControl : int {
    ContentBox = 100,     // 编辑框显示内容
    CoverCanvas,          // 画板版权图片
    AcceptButton,         // 按钮接受
    RejectButton,         // 按钮拒绝
    FolderPanel,          // 图片框选择目录
    FolderLabel,          // 标签1
    FolderBox,            // 编辑框路径
    BrowseButton,         // 按钮浏览
    ProgressLabel,        // 标签2
    ProgressBar,          // 进度条1
    HyperlinkControl,     // 超级链接框1
    ArchiveComponent,     // ZIP压缩
};

enum class ControlKind { ContentBox, Canvas, Button, Panel, Label, FolderBox, ProgressBar, Hidden };

// Controls that never take the focus.
inline constexpr int kNoFocusOrder = -1;

struct ControlLayout {
    WindowControl control;
    ControlKind kind;
    bool inPanel;  // placed in the folder panel's client area
    int left, top, width, height;
    int focusOrder;  // kNoFocusOrder when the control never takes the focus
    bool handPointer;
    ByteView caption;  // code page 936
};

inline constexpr int kWindowWidth = 520;
inline constexpr int kWindowHeight = 380;
// On the Folder page the content box is this high and the folder panel sits
// right below it, flush with its left edge.
inline constexpr int kFolderPageContentHeight = 216;
// The 12-pixel font of buttons, labels and the folder box.
inline constexpr int kSmallFontHeight = 12;

// Captions; the blank between the two characters is part of them.
namespace captions {
inline constexpr ByteView kAccept = "\xBD\xD3\x20\xCA\xDC";  // 接 受
inline constexpr ByteView kReject = "\xBE\xDC\x20\xBE\xF8";  // 拒 绝
inline constexpr ByteView kBrowse = "\xE4\xAF\x20\xC0\xC0";  // 浏 览
inline constexpr ByteView kInstall = "\xB0\xB2\x20\xD7\xB0";  // 安 装
inline constexpr ByteView kCancel = "\xC8\xA1\x20\xCF\xFB";  // 取 消
inline constexpr ByteView kUninstall = "\xD0\xB6\x20\xD4\xD8";  // 卸 载 (an uninstaller's confirm)
inline constexpr ByteView kFolderLabel = "\xC4\xBF\xB1\xEA\xCE\xC4\xBC\xFE\xBC\xD0";  // 目标文件夹
inline constexpr ByteView kProgressLabel = "\xB0\xB2\xD7\xB0\xBD\xF8\xB6\xC8";        // 安装进度
// Title of the folder picker: 请选择要安装到目录文件夹
inline constexpr ByteView kBrowseTitle =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD2\xAA\xB0\xB2\xD7\xB0\xB5\xBD\xC4\xBF\xC2\xBC\xCE\xC4\xBC\xFE\xBC\xD0";
}  // namespace captions

// In creation order; equal focus orders keep this order (reject, folder box, browse).
inline constexpr std::array<ControlLayout, 12> kWindowLayout = {{
    {WindowControl::RejectButton, ControlKind::Button, false, 431, 319, 72, 24, 0, true, captions::kReject},
    {WindowControl::FolderBox, ControlKind::FolderBox, true, 5, 20, 312, 20, 0, false, ""},
    {WindowControl::BrowseButton, ControlKind::Button, true, 320, 18, 72, 24, 0, true, captions::kBrowse},
    {WindowControl::AcceptButton, ControlKind::Button, false, 327, 319, 72, 24, 1, true, captions::kAccept},
    {WindowControl::ContentBox, ControlKind::ContentBox, false, 107, 8, 400, 300, 100, false, ""},
    {WindowControl::CoverCanvas, ControlKind::Canvas, false, 8, 8, int(kCoverCanvasWidth), int(kCoverCanvasHeight),
     kNoFocusOrder, true, ""},
    {WindowControl::FolderPanel, ControlKind::Panel, false, 115, 80, 400, 84, kNoFocusOrder, false, ""},
    {WindowControl::FolderLabel, ControlKind::Label, true, 5, 2, 80, 16, kNoFocusOrder, false, captions::kFolderLabel},
    {WindowControl::ProgressLabel, ControlKind::Label, true, 5, 42, 80, 16, kNoFocusOrder, false,
     captions::kProgressLabel},
    {WindowControl::ProgressBar, ControlKind::ProgressBar, true, 5, 61, 384, 16, kNoFocusOrder, false, ""},
    {WindowControl::HyperlinkControl, ControlKind::Hidden, false, 104, 320, 40, 16, kNoFocusOrder, false, ""},
    {WindowControl::ArchiveComponent, ControlKind::Hidden, false, 160, 320, 40, 32, kNoFocusOrder, false, ""},
}};

const ControlLayout& LayoutOf(WindowControl control);

// The layout is in pixels at 96 DPI. At another DPI every length grows by
// DPI / 96, rounded to the nearest pixel (halves away from zero, as MulDiv).
inline constexpr int kLayoutDpi = 96;
constexpr int ScaleToDpi(int value, int dpi) {
    const long long product = static_cast<long long>(value) * dpi;
    return int(product >= 0 ? (product + kLayoutDpi / 2) / kLayoutDpi : -((-product + kLayoutDpi / 2) / kLayoutDpi));
}

struct ControlPlace {
    int left, top, width, height;
};
inline bool operator==(const ControlPlace& a, const ControlPlace& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Where a control lies at `dpi`, on the Licence or the Folder page. Edges are
// scaled, not sizes, so that controls meeting at 96 DPI meet at every DPI.
ControlPlace PlaceAtDpi(const ControlLayout& layout, int dpi, bool folderPage);

struct WindowSize {
    int width, height;
};
inline bool operator==(const WindowSize& a, const WindowSize& b) { return a.width == b.width && a.height == b.height; }

// The window's outer size at `dpi`, given the size of the frame and title
// bar (outer minus client) at 96 DPI and at `dpi`: the client area of the
// 520 × 380 window at 96 DPI grows with the layout, the frame is what the
// system draws at that DPI. At 96 DPI it is 520 × 380 whatever the frame.
WindowSize OuterSizeAtDpi(int dpi, WindowSize frameAt96, WindowSize frameAtDpi);

// The control that Tab (forward) or Shift+Tab (backward) moves the focus to
// from `current`: the next one in ascending focus order (layout order among
// equals) that `canTakeFocus` accepts, wrapping around. `current` may be a
// control without focus order or none at all (nullptr): the search then
// starts before the first (forward) or after the last (backward). Returns
// `current` when no control qualifies.
template <typename CanTakeFocus>
const ControlLayout* NextInFocusOrder(const ControlLayout* current, bool forward, CanTakeFocus canTakeFocus);

// Focus-taking controls sorted by focus order, layout order among equals.
std::array<const ControlLayout*, 5> FocusSequence();

template <typename CanTakeFocus>
const ControlLayout* NextInFocusOrder(const ControlLayout* current, bool forward, CanTakeFocus canTakeFocus) {
    const auto sequence = FocusSequence();
    const int count = int(sequence.size());
    int at = forward ? -1 : count;
    for (int i = 0; i < count; ++i)
        if (sequence[std::size_t(i)] == current) at = i;
    for (int step = 1; step <= count; ++step) {
        const int index = ((at + (forward ? step : -step)) % count + count) % count;
        if (canTakeFocus(*sequence[std::size_t(index)])) return sequence[std::size_t(index)];
    }
    return current;
}

}  // namespace sfx
