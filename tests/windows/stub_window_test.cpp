// The real stub's window under wine, driven from this process.
#include <gtest/gtest.h>

#include "plans/install_plan.h"
#include "stub/window/layout.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "uninstall_entry_win32.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

using test::RunningInstaller;

// Defaults of the page texts when the package has none.
constexpr char kDefaultLicenceTitle[] = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9";  // 许可协议
constexpr char kDefaultLicenceText[] =
    "\xC8\xED\xBC\xFE\xCA\xB9\xD3\xC3\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xA3\xBA\xCE\xDE";  // 软件使用许可协议：无

// The tests go one way: package values are written into a setup.exe, a RunningInstaller starts it,
// and messages posted to its controls act as the user. Since the window belongs to another
// process, Settle has to come between an action and a check of its result.
class StubWindow : public ::testing::Test {
protected:
    // Without values the package has no page texts, and the stub shows its defaults. Each call
    // writes the same file name in the scratch folder.
    std::wstring InstallerPath(PackageValues values = {}) {
        return scratch_.Write(L"setup.exe", test::InstallerWithValues(std::move(values)));
    }
    // Each page text is set to one that differs from the stub's default, so a check can tell which
    // page is shown and where its text came from.
    static PackageValues FullValues() {
        PackageValues values;
        values[PackageField::LicenceTitle] = "Licence title";
        values[PackageField::LicenceText] = "Licence\r\ntext";
        values[PackageField::AgreementTitle] = "Agreement title";
        values[PackageField::AgreementText] = "Agreement text";
        values[PackageField::SoftwareName] = "Demo";
        return values;
    }
    // Posted, so that the test goes on at once. A sent click would return only when the installer
    // had finished handling it.
    static void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }
    // Posted keys go through the installer's message loop, where Tab, Enter and Esc can be
    // handled, while sent ones would go straight to the control. The last argument is the key
    // state: a repeat count of 1, and for the release also bits 30 and 31, "was down" and "going
    // up".
    static void PressKey(HWND control, WPARAM key) {
        PostMessageA(control, WM_KEYDOWN, key, 1);
        PostMessageA(control, WM_KEYUP, key, 0xC0000001);
    }
    // Lets the installer handle what was posted to it.
    static void Settle(RunningInstaller& installer) {
        // A sent message returns once the installer's thread handles messages, but it may overtake
        // those already posted. The pause lets the queue empty, and the second message waits for a
        // thread that is still busy with it.
        SendMessageA(installer.Window(), WM_NULL, 0, 0);
        Sleep(100);
        SendMessageA(installer.Window(), WM_NULL, 0, 0);
    }

    test::TempFolder scratch_{L"sfxkit-window"};
};

TEST_F(StubWindow, LicencePageTakesTheDefaultsOfMissingTexts) {
    RunningInstaller installer(InstallerPath());
    ASSERT_NE(installer.Window(), nullptr);
    EXPECT_EQ(test::WindowText(installer.Window()), kDefaultLicenceTitle);
    EXPECT_EQ(installer.ControlText(WindowControl::ContentBox), kDefaultLicenceText);
    EXPECT_EQ(installer.ControlText(WindowControl::AcceptButton), captions::kAccept);
    EXPECT_EQ(installer.ControlText(WindowControl::RejectButton), captions::kReject);
    EXPECT_FALSE(IsWindowVisible(installer.Control(WindowControl::FolderPanel)));
    RECT outer{};
    GetWindowRect(installer.Window(), &outer);
    // The constants are the size of the whole window with its frame, not of the client area.
    EXPECT_EQ(outer.right - outer.left, kWindowWidth);
    EXPECT_EQ(outer.bottom - outer.top, kWindowHeight);
}

// The prefix's display scale for the processes started while this lives
// (wine reads it when a process starts); the value before comes back after.
class DisplayScale {
public:
    explicit DisplayScale(DWORD dpi) {
        HKEY key = nullptr;
        // Opens the key if it exists and creates it otherwise, so a fresh prefix works too.
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &key, nullptr);
        key_.reset(key);
        DWORD size = sizeof before_;
        // Remembers whether there was a value at all, as a missing one must be told apart from one
        // that is 0.
        hadValue_ = RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before_), &size) ==
                    ERROR_SUCCESS;
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    // Deletes the value if there was none before: writing the initial 0 of before_ would leave a
    // setting that did not exist. The key is still open here, because members are destroyed after
    // this body.
    ~DisplayScale() {
        const auto* before = reinterpret_cast<const BYTE*>(&before_);
        if (hadValue_)
            RegSetValueExW(key_.get(), L"LogPixels", 0, REG_DWORD, before, sizeof before_);
        else
            RegDeleteValueW(key_.get(), L"LogPixels");
    }
    // A copy would restore the old value a second time, and perhaps while the other object still
    // needs its own.
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

private:
    UniqueRegistryKey key_;
    DWORD before_ = 0;
    bool hadValue_ = false;
};

// The real stub (its manifest declares it DPI-aware) at 150 %: the 96-DPI
// window's client area and controls, scaled.
TEST_F(StubWindow, IsLaidOutForTheDisplayScale) {
    const int dpi = 144;
    // Has to come before the installer, which picks up the scale when it starts. Being destroyed
    // in reverse order, the installer goes first and the old scale comes back after it.
    const DisplayScale scale(dpi);
    RunningInstaller installer(InstallerPath(FullValues()));
    ASSERT_NE(installer.Window(), nullptr);
    RECT frame{0, 0, 0, 0};
    // Applied to an empty rectangle, this gives the frame alone: left and top become negative, so
    // right - left is the width of both borders together.
    AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
    RECT client{};
    GetClientRect(installer.Window(), &client);
    // This process started at 96 DPI: its frame is the 96-DPI one.
    EXPECT_NEAR(client.right, ScaleToDpi(kWindowWidth - (frame.right - frame.left), dpi), 1);
    // The frame is taken off before scaling, since only the client area is expected to grow by
    // 144/96 = 1.5: 200 units would become 300 pixels. One pixel of tolerance allows for rounding.
    EXPECT_NEAR(client.bottom, ScaleToDpi(kWindowHeight - (frame.bottom - frame.top), dpi), 1);
    for (const WindowControl control : {WindowControl::ContentBox, WindowControl::CoverCanvas,
                                        WindowControl::AcceptButton, WindowControl::RejectButton}) {
        const ControlPlace expected = PlaceAtDpi(LayoutOf(control), dpi, false);
        const RECT place = installer.ControlPlace(control);
        EXPECT_NEAR(place.left, expected.left, 1) << int(control);
        EXPECT_NEAR(place.top, expected.top, 1) << int(control);
        EXPECT_NEAR(place.right, expected.left + expected.width, 1) << int(control);
        EXPECT_NEAR(place.bottom, expected.top + expected.height, 1) << int(control);
    }
}

TEST_F(StubWindow, AcceptSwitchesToTheFolderPage) {
    RunningInstaller installer(InstallerPath(FullValues()));
    ASSERT_NE(installer.Window(), nullptr);
    EXPECT_EQ(installer.ControlText(WindowControl::ContentBox), "Licence\r\ntext");
    // Read before the page changes, to show further down that the switch leaves the proposed
    // folder as it was.
    const std::string proposed = installer.ControlText(WindowControl::FolderBox);
    EXPECT_FALSE(proposed.empty());
    Click(installer.Control(WindowControl::AcceptButton));
    Settle(installer);
    const RECT content = installer.ControlPlace(WindowControl::ContentBox);
    // Places on the folder page at 96 DPI. The content box ends at 8 + 216 = 224, exactly where
    // the panel begins, and both share the left edge 107 and the width 400.
    EXPECT_EQ(content.left, 107);
    EXPECT_EQ(content.top, 8);
    EXPECT_EQ(content.right - content.left, 400);
    EXPECT_EQ(content.bottom - content.top, 216);
    const RECT panel = installer.ControlPlace(WindowControl::FolderPanel);
    EXPECT_EQ(panel.left, 107);
    EXPECT_EQ(panel.top, 224);
    EXPECT_EQ(panel.right - panel.left, 400);
    EXPECT_EQ(panel.bottom - panel.top, 84);
    // IsWindowVisible is true only if the parents are visible as well, so this also shows that the
    // panel has appeared.
    EXPECT_TRUE(IsWindowVisible(installer.Control(WindowControl::FolderBox)));
    // The same two buttons serve both pages, only with new captions. Other tests therefore use
    // AcceptButton for installing and RejectButton for cancelling.
    EXPECT_EQ(installer.ControlText(WindowControl::AcceptButton), captions::kInstall);
    EXPECT_EQ(installer.ControlText(WindowControl::RejectButton), captions::kCancel);
    EXPECT_EQ(installer.ControlText(WindowControl::FolderBox), proposed);
    EXPECT_EQ(test::WindowText(installer.Window()), "Agreement title");
    EXPECT_EQ(installer.ControlText(WindowControl::ContentBox), "Agreement text");
    EXPECT_EQ(installer.ControlText(WindowControl::FolderLabel), captions::kFolderLabel);
    EXPECT_EQ(installer.ControlText(WindowControl::ProgressLabel), captions::kProgressLabel);
}

// An earlier installation recorded only in the 64-bit view of the uninstall
// list: the 32-bit stub finds it only by reading that view on purpose.
TEST_F(StubWindow, ProposesTheFolderOfAnEarlierInstallationFromTheNativeUninstallList) {
    // Serves both as the software name in the package and as the name of the uninstall entry,
    // which is how the stub can connect the two.
    const std::string name = "SfxkitProposalTest";
    test::ScratchFolder scratch("proposal");
    ASSERT_TRUE(test::MakeFolders(scratch / ("Tools\\" + name)));
    test::UninstallEntry entry(name);
    ASSERT_TRUE(entry.Created());
    entry.SetUninstallString(scratch / ("Tools\\" + name + "\\uninst.exe"));
    PackageValues values = FullValues();
    values[PackageField::SoftwareName] = name;
    RunningInstaller installer(InstallerPath(values));
    ASSERT_NE(installer.Window(), nullptr);
    // The uninstaller lies in Tools\SfxkitProposalTest, but the proposal is the folder above it,
    // with a closing backslash: the part named after the software is left off.
    EXPECT_EQ(installer.ControlText(WindowControl::FolderBox), scratch / "Tools\\");
}

TEST_F(StubWindow, ADoubleClickOnAcceptSwitchesAndStartsTheRun) {
    RunningInstaller installer(InstallerPath(FullValues()));
    HWND accept = installer.Control(WindowControl::AcceptButton);
    ASSERT_NE(accept, nullptr);
    Click(accept);
    // Posted without waiting for the first click to be handled. The first turns the page, and the
    // second then meets the same button in its new role and starts the installation.
    Click(accept);
    Settle(installer);
    EXPECT_EQ(installer.ControlText(WindowControl::AcceptButton), captions::kInstall);
    // The run has disabled the button, so further clicks cannot start a second one.
    EXPECT_FALSE(IsWindowEnabled(accept));
    EXPECT_NE(installer.ControlText(WindowControl::ContentBox), "Agreement text");
}

// Refusing the licence or cancelling installs nothing: a tool waiting for the
// installer (winget --interactive) must not read success.
TEST_F(StubWindow, RejectAndCancelEndTheInstallerAsCancelled) {
    // The number of clicks on accept decides the page: with 0 the reject button refuses the
    // licence, with 1 it is the cancel button of the folder page.
    for (const int clicksOnAccept : {0, 1}) {
        SCOPED_TRACE(clicksOnAccept ? "folder page" : "licence page");
        RunningInstaller installer(InstallerPath(FullValues()));
        ASSERT_NE(installer.Window(), nullptr);
        if (clicksOnAccept) {
            Click(installer.Control(WindowControl::AcceptButton));
            Settle(installer);
        }
        Click(installer.Control(WindowControl::RejectButton));
        EXPECT_EQ(installer.ExitCode(), 1602);
    }
}

TEST_F(StubWindow, FirstFocusIsOnRejectWhereSpaceEndsAndEnterDoesNothing) {
    RunningInstaller installer(InstallerPath());
    HWND reject = installer.Control(WindowControl::RejectButton);
    ASSERT_NE(reject, nullptr);
    Settle(installer);
    EXPECT_EQ(installer.FocusedControl(), reject);
    PressKey(reject, VK_RETURN);
    Settle(installer);
    // -1 means that the process is still running after the 300 ms.
    EXPECT_EQ(installer.ExitCode(300), -1) << "Enter must do nothing";
    PressKey(reject, VK_SPACE);
    EXPECT_EQ(installer.ExitCode(), 1602);
}

TEST_F(StubWindow, TabCyclesTheControlsOfEachPage) {
    RunningInstaller installer(InstallerPath());
    ASSERT_NE(installer.Window(), nullptr);
    const auto tabThrough = [&](int presses) {
        std::vector<HWND> visited;
        for (int i = 0; i < presses; ++i) {
            // The key goes to whichever control has the focus at that moment, so each round goes
            // on from where the last one ended.
            PressKey(installer.FocusedControl(), VK_TAB);
            Settle(installer);
            visited.push_back(installer.FocusedControl());
        }
        return visited;
    };
    using C = WindowControl;
    const auto controls = [&](std::initializer_list<C> list) {
        std::vector<HWND> handles;
        for (C c : list) handles.push_back(installer.Control(c));
        return handles;
    };
    Settle(installer);
    // The focus starts on the reject button, so the third press must bring it back there. This
    // shows the full cycle and that no other control takes part.
    EXPECT_EQ(tabThrough(3), controls({C::AcceptButton, C::ContentBox, C::RejectButton}));
    Click(installer.Control(C::AcceptButton));
    Settle(installer);
    SetForegroundWindow(installer.Window());
    // From cancel: folder box, browse, install, content box, cancel.
    while (installer.FocusedControl() != installer.Control(C::RejectButton)) {
        // Where the click has left the focus does not matter: tabbing on to cancel gives the next
        // check a known start.
        PressKey(installer.FocusedControl(), VK_TAB);
        Settle(installer);
    }
    // Five presses for five controls, ending where they began. The folder box and the browse
    // button have joined the cycle of the first page.
    EXPECT_EQ(tabThrough(5),
              controls({C::FolderBox, C::BrowseButton, C::AcceptButton, C::ContentBox, C::RejectButton}));
}

// The install button, focused by the keyboard and pressed with Space, is
// disabled by its run: the focus goes to cancel, so after the failed run Tab
// still moves it and Esc still closes.
TEST_F(StubWindow, AfterAFailedRunTabMovesTheFocusAndEscapeCloses) {
    RunningInstaller installer(InstallerPath(FullValues()));
    HWND accept = installer.Control(WindowControl::AcceptButton);
    ASSERT_NE(accept, nullptr);
    Click(accept);
    Settle(installer);
    // A folder that cannot be made: its parent is a file.
    const std::string blocked = Cp936Of(scratch_.Write(L"not a folder", "file")) + "\\target";
    // Sent, not posted, so the folder is in the box before the run starts. For WM_SETTEXT the
    // system copies the text into the other process.
    SendMessageA(installer.Control(WindowControl::FolderBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(blocked.c_str()));
    SetForegroundWindow(installer.Window());
    // The page has five stops, so eight presses are more than a full round. The limit keeps the
    // loop finite if the button cannot be reached, and the ASSERT then reports it.
    for (int i = 0; i < 8 && installer.FocusedControl() != accept; ++i) {
        PressKey(installer.FocusedControl(), VK_TAB);
        Settle(installer);
    }
    ASSERT_EQ(installer.FocusedControl(), accept);
    PressKey(accept, VK_SPACE);
    // Ends when the content box tells the user to click cancel, the sign that the run has failed
    // and finished. It also ends if the installer exits or a minute passes, and the checks below
    // then fail.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 60000 && installer.ExitCode(0) == -1;) {
        if (installer.ControlText(WindowControl::ContentBox).find(std::string(status_lines::kClickCancel)) !=
            std::string::npos)
            break;
        Sleep(20);
    }
    Settle(installer);
    HWND reject = installer.Control(WindowControl::RejectButton);
    // A disabled button cannot keep handling keys, so the focus must have moved to cancel by
    // itself.
    ASSERT_EQ(installer.FocusedControl(), reject);
    PressKey(reject, VK_TAB);
    Settle(installer);
    HWND moved = installer.FocusedControl();
    EXPECT_NE(moved, nullptr);
    EXPECT_NE(moved, reject);
    // Posting to a null window would put the key into this thread's own queue. With cancel as the
    // substitute, Esc still reaches the installer after a failed check.
    PressKey(moved ? moved : reject, VK_ESCAPE);
    // The failed run decides the code: closing afterwards does not turn it into the 1602 of a
    // cancelled installation.
    EXPECT_EQ(installer.ExitCode(), 1603) << "closed after a failed run";
}

TEST_F(StubWindow, EscapeFromTheContentBoxClosesTheWindow) {
    RunningInstaller installer(InstallerPath());
    HWND content = installer.Control(WindowControl::ContentBox);
    ASSERT_NE(content, nullptr);
    // Goes to the text box itself, not to a button, so Esc must work wherever the focus is and end
    // like a refusal.
    PressKey(content, VK_ESCAPE);
    EXPECT_EQ(installer.ExitCode(), 1602);
}

}  // namespace
}  // namespace sfx
