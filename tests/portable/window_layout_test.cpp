#include "installer/window_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace sfx {
namespace {

using Control = WindowControl;

std::vector<Control> TabCycle(const std::set<Control>& available, bool forward) {
    std::vector<Control> visited;
    const ControlLayout* at = &LayoutOf(Control::RejectButton);
    for (int i = 0; i < 6; ++i) {
        at = NextInFocusOrder(at, forward, [&](const ControlLayout& c) { return available.count(c.control) > 0; });
        visited.push_back(at->control);
    }
    return visited;
}

TEST(FocusOrder, TabCyclesTheShownEnabledControlsOfEachPage) {
    const std::set<Control> licencePage = {Control::RejectButton, Control::AcceptButton, Control::ContentBox};
    const std::set<Control> folderPage = {Control::RejectButton, Control::FolderBox, Control::BrowseButton,
                                          Control::AcceptButton, Control::ContentBox};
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
    EXPECT_EQ(NextInFocusOrder(&LayoutOf(Control::CoverCanvas), true, any)->control, Control::RejectButton);
    EXPECT_EQ(NextInFocusOrder(nullptr, false, any)->control, Control::ContentBox);
    const ControlLayout* alone = &LayoutOf(Control::AcceptButton);
    EXPECT_EQ(NextInFocusOrder(alone, true, [](const ControlLayout&) { return false; }), alone);
}

}  // namespace
}  // namespace sfx
