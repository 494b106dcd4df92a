// The window controller in this process, with recording services: status
// log, waits, progress bar, the install click and a close during a run.
#include <gtest/gtest.h>

#include <vector>

#include "stub/window/window_win32.h"
// After <windows.h>.
#include <commctrl.h>
#include <uxtheme.h>

namespace sfx {
namespace {

// Stands in for the real services: calls are counted or their arguments stored, so a test can
// check what the window asked for. BeginInstall installs nothing and leaves the state alone, so
// InstallSucceeded keeps whatever value it had before the click.
class RecordingServices final : public InstallerWindowServices {
public:
    void LoadPackage() override { ++loads; }
    // The name is part of the answer, so the folder box proves that the software name was passed
    // on: "App" gives "C:\Proposed\App".
    AnsiText FindDefaultInstallFolder(ByteView name) override { return "C:\\Proposed\\" + AnsiText(name); }
    // With no browseAnswer set the result is empty, which the window takes as a cancelled picker
    // and leaves the folder box as it was.
    AnsiText BrowseForFolder(HWND, ByteView title) override {
        browseTitles.emplace_back(title);
        return browseAnswer;
    }
    void OpenWebPage(ByteView address) override { openedPages.emplace_back(address); }
    void BeginInstall(ByteView folder) override {
        installFolders.emplace_back(folder);
        // Runs while the window is still inside its click handler, so whatever the hook posts and
        // pumps arrives in the middle of a run.
        if (duringInstall) duringInstall();
    }
    void FinishInstall() override { ++finishes; }
    void EndInstaller(std::int32_t exitCode) override { endCodes.push_back(exitCode); }

    int loads = 0, finishes = 0;
    AnsiText browseAnswer;
    std::vector<AnsiText> browseTitles, openedPages, installFolders;
    std::vector<std::int32_t> endCodes;
    // A plain function pointer takes only lambdas without captures, so hooks that need the window
    // reach it through windowUnderTest.
    void (*duringInstall)() = nullptr;
};

class InstallerWindowTest : public ::testing::Test {
protected:
    // The texts must be in place before Create, which already shows them; LoadPackage only counts
    // here and would not fill them in.
    void SetUp() override {
        state.SoftwareName = "App";
        state.LicenceTitle = "Licence";
        state.LicenceText = "licence text";
        state.AgreementTitle = "Agreement";
        state.AgreementText = "agreement text";
        ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr)));
    }
    void TearDown() override { window.Destroy(); }

    // Read as UTF-16: the same whatever the system's code page.
    std::string Text(WindowControl control) {
        // Holds 4095 characters and the terminator; a longer text comes back cut. The result is in
        // code page 936, so expected strings are written in those bytes.
        wchar_t text[4096] = {};
        GetWindowTextW(window.Control(control), text, 4096);
        return Cp936Of(text);
    }
    int ProgressPosition() { return int(SendMessageA(window.Control(WindowControl::ProgressBar), PBM_GETPOS, 0, 0)); }

    // The order matters: window is built from state and services, so it is declared last and
    // destroyed first.
    InstallerState state;
    RecordingServices services;
    InstallerWindow window{state, services, "https://cover.example/"};
};

TEST_F(InstallerWindowTest, CreatedWindowShowsTheLicencePage) {
    EXPECT_EQ(services.loads, 1);
    EXPECT_EQ(state.OwnProcessId, GetCurrentProcessId());
    EXPECT_EQ(Text(WindowControl::FolderBox), "C:\\Proposed\\App");
    EXPECT_EQ(Text(WindowControl::ContentBox), "licence text");
    char caption[64] = {};
    GetWindowTextA(window.Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Licence");
    EXPECT_FALSE(IsWindowVisible(window.Control(WindowControl::FolderPanel)));
    EXPECT_FALSE(IsWindowVisible(window.Control(WindowControl::HyperlinkControl)));
}

// The cases share one bar and run in order, so -5 has to bring it back from 100 to 0.
TEST_F(InstallerWindowTest, ProgressIsKeptWithinTheBar) {
    const struct {
        int event, position;
    } cases[] = {{0, 0}, {33, 33}, {100, 100}, {150, 100}, {-5, 0}};
    for (const auto& c : cases) {
        window.OnExtractionProgress(c.event);
        EXPECT_EQ(ProgressPosition(), c.position) << c.event;
    }
}

// The classic bar draws its blocks; a themed one is one smooth bar.
TEST_F(InstallerWindowTest, TheBarIsDrawnInBlocksWithoutItsVisualStyle) {
    HWND bar = window.Control(WindowControl::ProgressBar);
    EXPECT_EQ(GetWindowLongA(bar, GWL_STYLE) & PBS_SMOOTH, 0);
    EXPECT_EQ(GetWindowTheme(bar), nullptr);
}

TEST_F(InstallerWindowTest, StatusEntriesAreEachFollowedByAnEmptyLine) {
    window.SwitchToFolderPage();
    window.OnAcceptClicked();  // starts the (recorded) run and clears the box
    EXPECT_EQ(Text(WindowControl::ContentBox), "");
    window.AppendStatus("A");
    window.AppendStatus("B");
    EXPECT_EQ(Text(WindowControl::ContentBox), "A\r\n\r\nB\r\n\r\n");
}

// WM_NULL has no effect when dispatched, which makes it a harmless marker: still in the queue
// means no events were handled. For 0 and -1 it must remain, and PM_REMOVE takes it out before the
// next round. After a wait of 10 ms it must be gone.
TEST_F(InstallerWindowTest, WaitProcessingEventsHandlesEventsOnlyForAPositiveTime) {
    for (const std::int32_t milliseconds : {0, -1}) {
        PostMessageA(window.Handle(), WM_NULL, 0, 0);
        WaitProcessingEvents(milliseconds);
        MSG left;
        EXPECT_TRUE(PeekMessageA(&left, window.Handle(), WM_NULL, WM_NULL, PM_REMOVE)) << milliseconds;
    }
    PostMessageA(window.Handle(), WM_NULL, 0, 0);
    const DWORD start = GetTickCount();
    WaitProcessingEvents(10);
    EXPECT_GT(GetTickCount() - start, 10u);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, window.Handle(), WM_NULL, WM_NULL, PM_REMOVE));
}

// The clicks go to the button itself rather than to OnAcceptClicked, so its disabled state counts.
// The first click turns to the folder page, the second starts the run, and the third meets a
// disabled button.
TEST_F(InstallerWindowTest, EachAcceptClickDoesOneStep) {
    HWND accept = window.Control(WindowControl::AcceptButton);
    SendMessageA(accept, BM_CLICK, 0, 0);
    EXPECT_EQ(Text(WindowControl::AcceptButton), "\xB0\xB2\x20\xD7\xB0");  // 安 装
    EXPECT_TRUE(services.installFolders.empty());
    SendMessageA(accept, BM_CLICK, 0, 0);
    ASSERT_EQ(services.installFolders.size(), 1u);
    EXPECT_EQ(services.installFolders[0], "C:\\Proposed\\App");
    EXPECT_FALSE(IsWindowEnabled(window.Control(WindowControl::AcceptButton)));
    EXPECT_EQ(services.finishes, 0);  // the run did not succeed
    SendMessageA(accept, BM_CLICK, 0, 0);  // disabled: no second run
    EXPECT_EQ(services.installFolders.size(), 1u);
}

TEST_F(InstallerWindowTest, ASuccessfulRunIsFinished) {
    services.duringInstall = [] {};
    state.InstallSucceeded = 0;
    window.SwitchToFolderPage();
    // The recorded run does not touch this flag, so it is set before the click; the window finds 1
    // after BeginInstall and calls FinishInstall.
    state.InstallSucceeded = 1;
    window.OnAcceptClicked();
    EXPECT_EQ(services.finishes, 1);
}

// Tests whose hook uses this must set it before the click, since it still points at the previous
// fixture's window otherwise.
InstallerWindow* windowUnderTest = nullptr;

TEST_F(InstallerWindowTest, ACloseRequestDuringARunEndsTheInstallerWithoutDestroyingTheWindow) {
    windowUnderTest = &window;
    services.duringInstall = [] {
        // Posted, not sent: the close waits in the queue until WaitProcessingEvents pumps it,
        // still inside BeginInstall. SetExtracting was not called, so the installer is ended at
        // once, with code 0. The recorded EndInstaller returns, which lets the test look at the
        // window afterwards.
        PostMessageA(windowUnderTest->Handle(), WM_CLOSE, 0, 0);
        WaitProcessingEvents(20);
    };
    window.SwitchToFolderPage();
    window.OnAcceptClicked();
    ASSERT_EQ(services.endCodes.size(), 1u);
    EXPECT_EQ(services.endCodes[0], 0);
    EXPECT_TRUE(IsWindow(window.Handle()));
}

// During the extraction the window handles events between entries: cancel and
// close only ask the run to stop (it cleans up first), browse and cover do nothing.
TEST_F(InstallerWindowTest, DuringTheExtractionCancelAndCloseOnlyAskTheRunToStop) {
    windowUnderTest = &window;
    services.browseAnswer = "D:\\";
    services.duringInstall = [] {
        InstallerWindow& w = *windowUnderTest;
        // This is what differs from the close test above: with extraction on, the same WM_CLOSE
        // sets CancelRequested and no end code is recorded.
        w.SetExtracting(true);
        EXPECT_FALSE(w.CancelRequested());
        for (WindowControl button : {WindowControl::BrowseButton, WindowControl::RejectButton})
            PostMessageA(w.Control(button), BM_CLICK, 0, 0);
        // Called directly, so it acts at once, while the posted clicks and the close wait for the
        // pump below.
        w.OnCoverLeftButtonUp();
        PostMessageA(w.Handle(), WM_CLOSE, 0, 0);
        WaitProcessingEvents(20);
        EXPECT_TRUE(w.CancelRequested());
        w.SetExtracting(false);
    };
    window.SwitchToFolderPage();
    window.OnAcceptClicked();
    EXPECT_TRUE(services.endCodes.empty()) << "the run ends the installer once it has cleaned up";
    EXPECT_TRUE(services.browseTitles.empty());
    EXPECT_TRUE(services.openedPages.empty());
    EXPECT_TRUE(IsWindow(window.Handle()));
}

// The run took its folder at the click: from then on browse opens no picker,
// during the run's waits and after a failed run alike.
TEST_F(InstallerWindowTest, BrowseDoesNothingFromTheInstallClickOn) {
    windowUnderTest = &window;
    // Differs from the proposed folder, so a picker that opened would show in the box as well as
    // in browseTitles.
    services.browseAnswer = "D:\\";
    services.duringInstall = [] {
        PostMessageA(windowUnderTest->Control(WindowControl::BrowseButton), BM_CLICK, 0, 0);
        WaitProcessingEvents(20);
    };
    window.SwitchToFolderPage();
    window.OnAcceptClicked();  // the recorded run fails: the window stays
    // The hook covered browsing during the run; this call comes after the run has returned.
    window.OnBrowseClicked();
    EXPECT_TRUE(services.browseTitles.empty());
    EXPECT_EQ(Text(WindowControl::FolderBox), "C:\\Proposed\\App");
}

// The counterpart of the tests above: with no run started, browse, cover and reject all reach the
// services. The cancelled picker is recorded too, hence two titles.
TEST_F(InstallerWindowTest, BrowseCoverAndReject) {
    window.SwitchToFolderPage();
    window.OnBrowseClicked();  // cancelled picker
    EXPECT_EQ(Text(WindowControl::FolderBox), "C:\\Proposed\\App");
    services.browseAnswer = "D:\\";
    window.OnBrowseClicked();
    EXPECT_EQ(Text(WindowControl::FolderBox), "D:\\");
    ASSERT_EQ(services.browseTitles.size(), 2u);
    EXPECT_EQ(services.browseTitles[0], captions::kBrowseTitle);
    window.OnCoverLeftButtonUp();
    EXPECT_EQ(services.openedPages, std::vector<AnsiText>{"https://cover.example/"});
    window.OnRejectClicked();
    EXPECT_EQ(services.endCodes, std::vector<std::int32_t>{0});
}

}  // namespace
}  // namespace sfx
