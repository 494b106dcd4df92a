/*
 * Checks a window's layout table through the functions that work on it: the search for the next
 * control in Tab order and the scaling of places and outer sizes to a DPI. The focus tests walk
 * the order with a chosen set of available controls. The DPI tests first pin the rounding, then
 * the places at 96 DPI, and then measure higher DPIs against those, so a wrong value at 96 DPI
 * would mislead the later ones. The outer size minus the frame finally gives the client area that
 * the shown controls must fit.
 */
#include "stub/window/layout.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace sfx {
namespace {

using Control = WindowControl;

// Takes six steps from the reject button and returns the controls reached, without the start
// itself. Six steps go twice round the three controls of the licence page and once round the five
// of the folder page with one step over, so wrapping past the end is covered.
std::vector<Control> TabCycle(const std::set<Control>& available, bool forward) {
    std::vector<Control> visited;
    const ControlLayout* at = &LayoutOf(Control::RejectButton);
    for (int i = 0; i < 6; ++i) {
        // Each result is the start of the next step. A control outside the set is passed over, as
        // a hidden or disabled one would be.
        at = NextInFocusOrder(at, forward, [&](const ControlLayout& c) { return available.count(c.control) > 0; });
        visited.push_back(at->control);
    }
    return visited;
}

TEST(FocusOrder, TabCyclesTheShownEnabledControlsOfEachPage) {
    const std::set<Control> licencePage = {Control::RejectButton, Control::AcceptButton, Control::ContentBox};
    const std::set<Control> folderPage = {Control::RejectButton, Control::FolderBox, Control::BrowseButton,
                                          Control::AcceptButton, Control::ContentBox};
    // The folder page without its accept button: Tab has to go from the browse button straight to
    // the content box.
    const std::set<Control> installing = {Control::RejectButton, Control::FolderBox, Control::BrowseButton,
                                          Control::ContentBox};
    const struct {
        const char* what;
        std::set<Control> available;
        bool forward;
        std::vector<Control> expected;
    } cases[] = {
        {"licence page, Tab", licencePage, true,
         {Control::AcceptButton, Control::ContentBox, Control::RejectButton, Control::AcceptButton,
          Control::ContentBox, Control::RejectButton}},
        {"licence page, Shift+Tab", licencePage, false,
         {Control::ContentBox, Control::AcceptButton, Control::RejectButton, Control::ContentBox,
          Control::AcceptButton, Control::RejectButton}},
        {"folder page, Tab", folderPage, true,
         {Control::FolderBox, Control::BrowseButton, Control::AcceptButton, Control::ContentBox,
          Control::RejectButton, Control::FolderBox}},
        {"folder page, Shift+Tab", folderPage, false,
         {Control::ContentBox, Control::AcceptButton, Control::BrowseButton, Control::FolderBox,
          Control::RejectButton, Control::ContentBox}},
        {"install button disabled", installing, true,
         {Control::FolderBox, Control::BrowseButton, Control::ContentBox, Control::RejectButton,
          Control::FolderBox, Control::BrowseButton}},
    };
    for (const auto& c : cases) EXPECT_EQ(TabCycle(c.available, c.forward), c.expected) << c.what;
}

TEST(FocusOrder, FromNoControlTabStartsAtTheLowestOrder) {
    const auto any = [](const ControlLayout&) { return true; };
    EXPECT_EQ(NextInFocusOrder(nullptr, true, any)->control, Control::RejectButton);
    // Starting from the cover canvas gives the same answer as starting from no control.
    EXPECT_EQ(NextInFocusOrder(&LayoutOf(Control::CoverCanvas), true, any)->control, Control::RejectButton);
    // Backwards the search begins at the other end of the order.
    EXPECT_EQ(NextInFocusOrder(nullptr, false, any)->control, Control::ContentBox);
    const ControlLayout* alone = &LayoutOf(Control::AcceptButton);
    // When no control qualifies, the search gives back the pointer it started from and not null,
    // so the focus can stay where it is.
    EXPECT_EQ(NextInFocusOrder(alone, true, [](const ControlLayout&) { return false; }), alone);
}

TEST(LayoutAtDpi, ScalingRoundsToTheNearestPixel) {
    // 5 at 120 DPI is 6.25 and gives 6, while 94 is 117.5 and gives 118. Halves go away from zero
    // on both sides: 3 at 144 DPI is 4.5 and gives 5, and -3 gives -5.
    const struct {
        int value, dpi, expected;
    } cases[] = {{12, 96, 12},  {12, 120, 15},  {12, 144, 18},  {12, 192, 24},  {1, 120, 1},    {2, 120, 3},
                 {3, 144, 5},   {5, 120, 6},    {94, 120, 118}, {115, 120, 144}, {507, 144, 761}, {0, 144, 0},
                 {-3, 144, -5}, {-1, 120, -1}};
    for (const auto& c : cases) EXPECT_EQ(ScaleToDpi(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
}

TEST(LayoutAtDpi, At96DpiEveryControlIsWhereTheTableSays) {
    for (const ControlLayout& layout : kWindowLayout) {
        const ControlPlace table{layout.left, layout.top, layout.width, layout.height};
        EXPECT_EQ(PlaceAtDpi(layout, 96, false), table) << int(layout.control);
        // These two may differ from the table on the folder page, so they are left out here and
        // compared with plain numbers after the loop.
        if (layout.control != Control::ContentBox && layout.control != Control::FolderPanel) {
            EXPECT_EQ(PlaceAtDpi(layout, 96, true), table) << int(layout.control);
        }
    }
    // The shortened box ends at 8 + 216 = 224, which is the panel's top, and both reach from 107
    // to 507.
    EXPECT_EQ(PlaceAtDpi(LayoutOf(Control::ContentBox), 96, true), (ControlPlace{107, 8, 400, 216}));
    EXPECT_EQ(PlaceAtDpi(LayoutOf(Control::FolderPanel), 96, true), (ControlPlace{107, 224, 400, 84}));
    // The client area of 514 by 355 plus the frame of 6 by 25.
    EXPECT_EQ(OuterSizeAtDpi(96, {6, 25}, {6, 25}), (WindowSize{520, 380}));
    // At 96 DPI the second frame size makes no difference; adding 8 by 40 would have given 522 by
    // 395.
    EXPECT_EQ(OuterSizeAtDpi(96, {6, 25}, {8, 40}), (WindowSize{520, 380}));
}

// 125, 150, 175 and 200 percent of 96 DPI; the first three bring fractions that have to be
// rounded.
constexpr int kScaledDpis[] = {120, 144, 168, 192};

// Edges are scaled: a right or bottom edge is where the scaled left or top
// plus the size at 96 DPI would round to, so controls meet as at 96 DPI.
TEST(LayoutAtDpi, EdgesAreScaledSoNeighboursStillMeet) {
    for (const int dpi : kScaledDpis) {
        for (const bool folderPage : {false, true}) {
            for (const ControlLayout& layout : kWindowLayout) {
                const ControlPlace at96 = PlaceAtDpi(layout, 96, folderPage);
                const ControlPlace scaled = PlaceAtDpi(layout, dpi, folderPage);
                EXPECT_EQ(scaled.left, ScaleToDpi(at96.left, dpi));
                EXPECT_EQ(scaled.top, ScaleToDpi(at96.top, dpi));
                // Scaling the width by itself could miss this edge. A control at 2 with width 2
                // goes from 3 to 5 at 120 DPI and is 2 wide, whereas its width scaled alone would
                // be 3 and end at 6.
                EXPECT_EQ(scaled.left + scaled.width, ScaleToDpi(at96.left + at96.width, dpi));
                EXPECT_EQ(scaled.top + scaled.height, ScaleToDpi(at96.top + at96.height, dpi));
            }
        }
        // The panel sits right below the shortened content box, flush with it.
        const ControlPlace content = PlaceAtDpi(LayoutOf(Control::ContentBox), dpi, true);
        const ControlPlace panel = PlaceAtDpi(LayoutOf(Control::FolderPanel), dpi, true);
        EXPECT_EQ(panel.top, content.top + content.height) << dpi;
        EXPECT_EQ(panel.left, content.left) << dpi;
        // The accept and reject buttons keep the gap between them, the
        // cover and the content box theirs.
        const ControlPlace accept = PlaceAtDpi(LayoutOf(Control::AcceptButton), dpi, false);
        const ControlPlace reject = PlaceAtDpi(LayoutOf(Control::RejectButton), dpi, false);
        EXPECT_EQ(reject.left - (accept.left + accept.width), ScaleToDpi(431, dpi) - ScaleToDpi(399, dpi));
        const ControlPlace cover = PlaceAtDpi(LayoutOf(Control::CoverCanvas), dpi, false);
        const ControlPlace licenceContent = PlaceAtDpi(LayoutOf(Control::ContentBox), dpi, false);
        // The expected gap is a difference of two scaled edges because scaling the gap of 5 can
        // give another number: at 168 DPI 107 becomes 187 and 102 becomes 179, which is 8 apart,
        // while 5 alone rounds to 9.
        EXPECT_EQ(licenceContent.left - (cover.left + cover.width), ScaleToDpi(107, dpi) - ScaleToDpi(102, dpi));
    }
}

// The client area grows with the layout; the frame is the system's.
TEST(LayoutAtDpi, OuterSizeIsTheScaledClientAreaInTheFrameOfThatDpi) {
    const struct {
        int dpi;
        // The expected size takes the frame of the DPI in question, not the one at 96. At 144 DPI
        // the client area is 771 by 533, the height rounded up from 532.5, and the frame of 6 by
        // 34 makes it 777 by 567.
        WindowSize frameAt96, frameAtDpi, expected;
    } cases[] = {
        {120, {6, 25}, {6, 28}, {ScaleToDpi(514, 120) + 6, ScaleToDpi(355, 120) + 28}},
        {144, {6, 25}, {6, 34}, {777, 533 + 34}},
        {192, {6, 25}, {8, 48}, {1028 + 8, 710 + 48}},
    };
    for (const auto& c : cases) {
        const WindowSize outer = OuterSizeAtDpi(c.dpi, c.frameAt96, c.frameAtDpi);
        EXPECT_EQ(outer, c.expected) << c.dpi;
        // The scaled layout fits the client area as it fits at 96 DPI.
        for (const bool folderPage : {false, true}) {
            for (const ControlLayout& layout : kWindowLayout) {
                // Hidden controls, and the panel while hidden, may reach beyond.
                const bool shown =
                    layout.kind != ControlKind::Hidden && (folderPage || layout.kind != ControlKind::Panel);
                if (layout.inPanel || !shown) continue;
                const ControlPlace place = PlaceAtDpi(layout, c.dpi, folderPage);
                // Taking the frame off again leaves the client area, so a control that reached
                // under the frame would be noticed.
                EXPECT_LE(place.left + place.width, outer.width - c.frameAtDpi.width) << c.dpi;
                EXPECT_LE(place.top + place.height, outer.height - c.frameAtDpi.height) << c.dpi;
            }
        }
    }
}

}  // namespace
}  // namespace sfx
