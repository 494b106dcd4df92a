/*
 * Turns the 96 DPI layout table into pixel places, an outer window size and a Tab order.
 * PlaceAtDpi applies the Folder page's changes before scaling, so they scale like everything else.
 * Nothing here needs a window or keeps state.
 */
#include "stub/window/layout.h"

#include <algorithm>

namespace sfx {

const ControlLayout& LayoutOf(WindowControl control) {
    for (const ControlLayout& layout : kWindowLayout)
        if (layout.control == control) return layout;
    return kWindowLayout.front();  // unreachable: every control is laid out
}

ControlPlace PlaceAtDpi(const ControlLayout& layout, int dpi, bool folderPage) {
    int left = layout.left, top = layout.top, width = layout.width, height = layout.height;
    if (folderPage && layout.control == WindowControl::ContentBox) height = kFolderPageContentHeight;
    if (folderPage && layout.control == WindowControl::FolderPanel) {
        const ControlLayout& content = LayoutOf(WindowControl::ContentBox);
        left = content.left;
        top = content.top + kFolderPageContentHeight;
    }
    // At 144 DPI the Folder page's content box runs from 12 to 336, and the panel's top, 224
    // unscaled, also lands on 336.
    const int scaledLeft = ScaleToDpi(left, dpi);
    const int scaledTop = ScaleToDpi(top, dpi);
    return {scaledLeft, scaledTop, ScaleToDpi(left + width, dpi) - scaledLeft,
            ScaleToDpi(top + height, dpi) - scaledTop};
}

WindowSize OuterSizeAtDpi(int dpi, WindowSize frameAt96, WindowSize frameAtDpi) {
    if (dpi == kLayoutDpi) return {kWindowWidth, kWindowHeight};
    // With frames 16 wide at 96 DPI and 22 at 144, the width is 504 scaled to 756, plus 22: 778.
    return {ScaleToDpi(kWindowWidth - frameAt96.width, dpi) + frameAtDpi.width,
            ScaleToDpi(kWindowHeight - frameAt96.height, dpi) + frameAtDpi.height};
}

std::array<const ControlLayout*, 5> FocusSequence() {
    std::array<const ControlLayout*, 5> sequence{};
    std::size_t count = 0;
    // NextInFocusOrder dereferences all five slots, so exactly five layout entries must have a
    // focus order; a sixth would be dropped here.
    for (const ControlLayout& layout : kWindowLayout)
        if (layout.focusOrder != kNoFocusOrder && count < sequence.size()) sequence[count++] = &layout;
    std::stable_sort(sequence.begin(), sequence.begin() + count,
                     [](const ControlLayout* a, const ControlLayout* b) { return a->focusOrder < b->focusOrder; });
    return sequence;
}

}  // namespace sfx
