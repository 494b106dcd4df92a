/*
 * Looks controls up in a constant layout table and derives the keyboard focus order from it.
 */
#include "installer/window_layout.h"

#include <algorithm>

namespace sfx {

const ControlLayout& LayoutOf(WindowControl control) {
    for (const ControlLayout& layout : kWindowLayout)
        if (layout.control == control) return layout;
    return kWindowLayout.front();  // unreachable: every control is laid out
}

std::array<const ControlLayout*, 5> FocusSequence() {
    std::array<const ControlLayout*, 5> sequence{};
    std::size_t count = 0;
    for (const ControlLayout& layout : kWindowLayout)
        if (layout.focusOrder != kNoFocusOrder && count < sequence.size()) sequence[count++] = &layout;
    // Only the filled slots are sorted: the comparison dereferences both pointers, and the slots
    // past count are still null.
    std::stable_sort(sequence.begin(), sequence.begin() + count,
                     [](const ControlLayout* a, const ControlLayout* b) { return a->focusOrder < b->focusOrder; });
    return sequence;
}

}  // namespace sfx
