/*
 * Runs the installer's main window: it creates the window and controls, fills them from the loaded
 * package, and turns clicks, keys and system messages into calls on the services object. Create
 * must succeed first; WindowProc then routes messages to HandleMessage for as long as window_ is
 * set. The accept button's caption and enabled flag record the current step, from licence to
 * folder page to run. During a run events are still processed, so handlers can be entered from
 * inside RunInstall, and installRunActive_ and extracting_ decide what a close, cancel or cover
 * click may do then.
 */
#include "stub/window/window_win32.h"

#include "stub/window/dpi_win32.h"
#include "stub/window/cover_canvas_win32.h"
#include "stub/window/window_icon_win32.h"
#include "utils/wide_text.h"
// After <windows.h>, which the header brings.
#include <commctrl.h>

namespace sfx {

bool RegisterInstallerWindowClasses(HINSTANCE instance, WNDPROC windowProc);

namespace {

// There is no sizing border or maximize box, so the user cannot resize the window; its size
// follows from the DPI alone.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Messages of newer Windows, not in every SDK's headers.
constexpr UINT kDpiChangedMessage = 0x02E0;        // WM_DPICHANGED
constexpr UINT kGetDpiScaledSizeMessage = 0x02E4;  // WM_GETDPISCALEDSIZE
// 正在安装，请稍候。
constexpr wchar_t kRunBlocksSessionEnd[] = L"\x6B63\x5728\x5B89\x88C5\xFF0C\x8BF7\x7A0D\x5019\x3002";

WindowSize OuterSize(int dpi) {
    return OuterSizeAtDpi(dpi, FrameSizeAtDpi(kWindowStyle, 0, kLayoutDpi), FrameSizeAtDpi(kWindowStyle, 0, dpi));
}

// The id is matched against the layout table, so a window that is not one of its controls gets no
// hand pointer.
bool IsHandPointerControl(HWND control) {
    const int id = GetDlgCtrlID(control);
    for (const ControlLayout& layout : kWindowLayout)
        if (int(layout.control) == id) return layout.handPointer;
    return false;
}

}  // namespace

InstallerWindow::InstallerWindow(InstallerState& state, InstallerWindowServices& services,
                                 ByteView coverLinkAddress)
    : InstallerWindow(state, coverLinkAddress) {
    services_ = &services;
}

// Leaves services_ null, and Create refuses to run in that state; the public route with services
// delegates here and then sets the pointer. The state and services are held by reference or
// pointer and must outlive the window.
InstallerWindow::InstallerWindow(InstallerState& state, ByteView coverLinkAddress)
    : state_(state), services_(nullptr), coverLinkAddress_(coverLinkAddress) {}

bool InstallerWindow::Create(HINSTANCE instance, bool show) {
    if (!services_) return false;
    if (!RegisterInstallerWindowClasses(instance, WindowProc)) return false;
    // Centred on the primary screen, computed once; 520 × 380 at 96 DPI.
    dpi_ = SystemDpi();
    const WindowSize size = OuterSize(dpi_);
    // On a 1920 × 1080 screen at 96 DPI this gives left 700 and top 350.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - size.width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - size.height) / 2;
    // `this` travels as the creation parameter to WM_NCCREATE, where WindowProc stores it. window_
    // is still null until this call returns, so messages sent during creation get default
    // handling.
    window_ = CreateWindowExW(0, kInstallerWindowClassWide.text, L"", kWindowStyle, left, top, size.width, size.height,
                              nullptr, nullptr, instance, this);
    if (!window_) return false;
    if (!CreateControls(instance)) {
        // Destroy also takes down the controls that were already made, as they are children of the
        // window, and posts no quit message.
        Destroy();
        return false;
    }
    // Aware of each screen's DPI, the primary screen may have changed its
    // scale since the log-on that fixed the system DPI.
    const int windowDpi = WindowDpi(window_);
    // Settled before OnWindowCreated, which makes the icons for dpi_.
    if (windowDpi != dpi_) ApplyDpi(windowDpi, nullptr);
    SetKeyboardWindow(this);
    OnWindowCreated();
    if (show) {
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }
    return true;
}

// controls_ runs parallel to kWindowLayout: a handle has the same index as its layout entry, so
// reordering one means reordering the other.
HWND InstallerWindow::Control(WindowControl control) const {
    for (std::size_t i = 0; i < kWindowLayout.size(); ++i)
        if (kWindowLayout[i].control == control) return controls_[i];
    return nullptr;
}

void InstallerWindow::Destroy() {
    if (HWND window = window_) {
        // Cleared before the call so that WindowProc passes WM_DESTROY to the default handling.
        // The WM_DESTROY case below, with its PostQuitMessage, therefore runs only when the window
        // is destroyed by another route, such as a close request.
        window_ = nullptr;
        DestroyWindow(window);
    }
}

AnsiText InstallerWindow::Text(WindowControl control) const {
    HWND handle = Control(control);
    const int length = GetWindowTextLengthW(handle);
    // One more character makes room for the terminator that GetWindowTextW writes. The reported
    // length may exceed the real one, so the string is cut afterwards to the count actually
    // copied; a failure gives empty text.
    std::wstring text(std::size_t(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(handle, text.data(), int(text.size()));
    text.resize(std::size_t(copied > 0 ? copied : 0));
    return Cp936Of(text);
}

void InstallerWindow::SetText(WindowControl control, ByteView text) {
    SetWindowTextW(Control(control), WideOf(text).c_str());
}

void InstallerWindow::SetCaption(ByteView caption) { SetWindowTextW(window_, WideOf(caption).c_str()); }

void InstallerWindow::SetVisible(bool visible) { ShowWindow(window_, visible ? SW_SHOW : SW_HIDE); }

// LoadPackage has to come first: the folder lookup, titles, texts, icon and cover below all read
// fields of state_ that belong to the package.
void InstallerWindow::OnWindowCreated() {
    DWORD processId = 0;
    GetWindowThreadProcessId(window_, &processId);
    state_.OwnProcessId = processId;
    services_->LoadPackage();
    SetText(WindowControl::FolderBox, services_->FindDefaultInstallFolder(state_.SoftwareName));
    SetCaption(state_.LicenceTitle);
    SetText(WindowControl::ContentBox, state_.LicenceText);
    SetWindowIconBytes(window_, state_.IconBytes, dpi_);
    SetCoverPictureBytes(Control(WindowControl::CoverCanvas), state_.CoverBytes);
}

// Lays the window out anew for `dpi`. With a suggested rectangle, as WM_DPICHANGED supplies, the
// window goes exactly there; without one it is centred on the primary screen at its computed size.
// dpi_ is stored first because the later steps and SwitchToFolderPage work from it.
void InstallerWindow::ApplyDpi(int dpi, const RECT* suggested) {
    if (dpi <= 0 || !window_) return;
    dpi_ = dpi;
    if (suggested) {
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const WindowSize size = OuterSize(dpi);
        SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - size.width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - size.height) / 2, size.width, size.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    PlaceControls();
    ApplyFonts();
    FitFolderBox();
    // The icons are made again because their pixel size depends on the DPI; before the package is
    // loaded the bytes are empty and nothing changes.
    SetWindowIconBytes(window_, state_.IconBytes, dpi_);
    SetCoverCanvasDpi(Control(WindowControl::CoverCanvas), dpi_);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void InstallerWindow::OnAcceptClicked() {
    // The page is the caption and the disabled flag: a disabled button is a
    // run that has started, whatever clicks a program sends it.
    if (!IsWindowEnabled(Control(WindowControl::AcceptButton))) return;
    const AnsiText caption = Text(WindowControl::AcceptButton);
    // The first click on the licence page only turns the page; the same button then carries the
    // install caption, so the next click starts the run. A caption other than these three does
    // nothing.
    if (caption == captions::kAccept) {
        SwitchToFolderPage();
        return;
    }
    if (caption != captions::kInstall && caption != captions::kUninstall) return;
    // The folder is read once, here, so later changes to the box do not reach the run.
    RunInstall(Text(WindowControl::FolderBox));
}

// Carries one run from click to finish on the GUI thread, returning only when it is over. The
// accept button is not enabled again here, which is what OnAcceptClicked and OnBrowseClicked rely
// on to ignore later clicks.
void InstallerWindow::RunInstall(ByteView folder) {
    // Disabled before anything processes events: no second run can start.
    // Cancel takes the focus first: a disabled focused button would leave
    // the keys (Tab, Esc) with no control to go to.
    HWND accept = Control(WindowControl::AcceptButton);
    if (GetFocus() == accept) SetFocus(Control(WindowControl::RejectButton));
    EnableWindow(accept, FALSE);
    SetText(WindowControl::ContentBox, "");
    // The run and the finish use the window: a close request meanwhile must
    // not destroy it (see WM_CLOSE).
    installRunActive_ = true;
    ShutdownBlockReasonCreate(window_, kRunBlocksSessionEnd);
    services_->BeginInstall(folder);
    // InstallSucceeded is read only after BeginInstall has returned; a value other than 1 skips
    // the finish.
    if (state_.InstallSucceeded == 1) services_->FinishInstall();
    ShutdownBlockReasonDestroy(window_);
    installRunActive_ = false;
    // Comes last, so a quit request that arrived during the run ends the main loop only after the
    // run's flag and shutdown reason are cleared.
    PostHeldQuit();
}

void InstallerWindow::SetFolderText(ByteView folder) { SetText(WindowControl::FolderBox, folder); }

// OnAcceptClicked compares the caption, so `confirmCaption` must be captions::kInstall or
// captions::kUninstall for the next click to start a run; captions::kAccept would turn to the
// folder page instead.
void InstallerWindow::AskToConfirm(ByteView confirmCaption) {
    SetText(WindowControl::AcceptButton, confirmCaption);
    SetText(WindowControl::RejectButton, captions::kCancel);
}

// Shrinks the content box and puts the folder panel directly below it, then swaps captions and
// text to the agreement. The new accept caption is what makes the next click install.
void InstallerWindow::SwitchToFolderPage() {
    HWND content = Control(WindowControl::ContentBox);
    RECT box{};
    GetWindowRect(content, &box);
    const int height = PlaceAtDpi(LayoutOf(WindowControl::ContentBox), dpi_, true).height;
    SetWindowPos(content, nullptr, 0, 0, box.right - box.left, height, SWP_NOMOVE | SWP_NOZORDER);
    // Read again because the height has just changed. The rectangle is in screen coordinates,
    // while the panel is placed in the window's client area, hence the mapping; at 96 DPI the
    // panel's top becomes 8 + 216 = 224.
    GetWindowRect(content, &box);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&box), 2);
    SetWindowPos(Control(WindowControl::FolderPanel), nullptr, box.left, box.top + (box.bottom - box.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(Control(WindowControl::FolderPanel), SW_SHOW);
    SetText(WindowControl::AcceptButton, captions::kInstall);
    SetText(WindowControl::RejectButton, captions::kCancel);
    SetCaption(state_.AgreementTitle);
    SetText(WindowControl::ContentBox, state_.AgreementText);
}

// While extracting, a cancel is only recorded in cancelRequested_ and the services are not called,
// so the code that is extracting can stop at a point of its own. At other times the installer is
// cancelled at once.
void InstallerWindow::OnRejectClicked() {
    if (extracting_) {
        cancelRequested_ = true;
        return;
    }
    services_->CancelInstaller();
}

void InstallerWindow::SetExtracting(bool extracting) { extracting_ = extracting; }

void InstallerWindow::OnBrowseClicked() {
    // The run took its folder at the click (which disabled the install
    // button for good): a folder picked afterwards would be shown but not
    // used, and the picker's own loop would hold the run.
    if (!IsWindowEnabled(Control(WindowControl::AcceptButton))) return;
    const AnsiText folder = services_->BrowseForFolder(window_, captions::kBrowseTitle);
    // An empty result leaves the folder already in the box.
    if (!folder.empty()) SetText(WindowControl::FolderBox, folder);
}

void InstallerWindow::OnCoverLeftButtonUp() {
    if (extracting_) return;
    // The page address is the text of the hidden hyperlink control, so whatever sets that text
    // decides where a cover click leads.
    services_->OpenWebPage(Text(WindowControl::HyperlinkControl));
}

void InstallerWindow::OnExtractionProgress(std::int32_t percentage) {
    // Values outside the range are clamped: -5 shows as 0 and 130 as 100.
    const std::int32_t position = percentage < 0 ? 0 : percentage > 100 ? 100 : percentage;
    SendMessageW(Control(WindowControl::ProgressBar), PBM_SETPOS, WPARAM(position), 0);
}

// Rewrites the whole box with the line and a blank line added. The wait then processes events, so
// the window can repaint and a cancel click can get through; callers must expect handlers to run
// before this returns.
void InstallerWindow::AppendStatus(ByteView line) {
    SetText(WindowControl::ContentBox, Text(WindowControl::ContentBox) + AnsiText(line) + "\r\n\r\n");
    WaitProcessingEvents(10);
}

bool InstallerWindow::CanTakeFocus(const ControlLayout& layout) const {
    HWND control = Control(layout.control);
    // IsWindowVisible also looks at the parents, so controls inside a hidden folder panel are
    // passed over.
    return control && IsWindowVisible(control) && IsWindowEnabled(control);
}

void InstallerWindow::MoveFocus(bool forward) {
    const ControlLayout* current = nullptr;
    HWND focus = GetFocus();
    // If the focus is on none of the controls, `current` stays null and the search starts from the
    // end that suits the direction. While the folder panel is hidden, Tab from the reject button
    // skips the folder box and browse and reaches accept.
    for (const ControlLayout& layout : kWindowLayout)
        if (Control(layout.control) == focus) current = &layout;
    const ControlLayout* next =
        NextInFocusOrder(current, forward, [this](const ControlLayout& layout) { return CanTakeFocus(layout); });
    // Checked again because the search returns `current` itself when no control qualifies.
    if (next && CanTakeFocus(*next)) SetFocus(Control(next->control));
}

void InstallerWindow::FocusFirstControl() {
    // Starting from null, the search tries the reject button first, since it leads the focus
    // order.
    const ControlLayout* first =
        NextInFocusOrder(nullptr, true, [this](const ControlLayout& layout) { return CanTakeFocus(layout); });
    if (first && CanTakeFocus(*first)) SetFocus(Control(first->control));
}

// True means the message is used up: the event pump then neither translates nor dispatches it.
// Keys meant for windows outside this one are left alone, and Ctrl or Alt with Tab is not treated
// as a focus move.
bool InstallerWindow::HandleKeyboard(const MSG& message) {
    if (message.message != WM_KEYDOWN || !window_) return false;
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (message.wParam == VK_TAB && !control && !alt) {
        MoveFocus(!shift);
        return true;
    }
    if (message.wParam == VK_ESCAPE && !control && !shift && !alt) {
        // Posted as a close request so that Esc takes the same path as the title bar's close
        // button, including the special handling during a run.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

void InstallerWindow::OnCommand(int controlId, int notification) {
    switch (WindowControl(controlId)) {
    case WindowControl::AcceptButton:
        if (notification == BN_CLICKED) OnAcceptClicked();
        break;
    case WindowControl::RejectButton:
        if (notification == BN_CLICKED) OnRejectClicked();
        break;
    case WindowControl::BrowseButton:
        if (notification == BN_CLICKED) OnBrowseClicked();
        break;
    case WindowControl::CoverCanvas:
        if (notification == STN_CLICKED) OnCoverLeftButtonUp();
        break;
    default:
        break;
    }
}

LRESULT CALLBACK InstallerWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // WM_NCCREATE brings the object pointer given to CreateWindowExW; storing it here lets
        // later messages find their object. The object must live as long as the window does.
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<InstallerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->window_) return DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT InstallerWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC: {
        // Read-only boxes keep black on white; labels sit on the face colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        const bool isBox = control == Control(WindowControl::ContentBox) || control == Control(WindowControl::FolderBox);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, isBox ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
        // Both brushes belong to the system, so they must not be deleted.
        return reinterpret_cast<LRESULT>(isBox ? GetStockObject(WHITE_BRUSH) : GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        if (IsHandPointerControl(reinterpret_cast<HWND>(wParam)) && LOWORD(lParam) == HTCLIENT) {
            // Returning TRUE keeps the default handling from setting the arrow again.
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Only a control inside this window is remembered; otherwise reactivation picks the
            // first control that can take the focus.
            focusBeforeDeactivation_ = IsChild(window_, focus) ? focus : nullptr;
        } else if (!HIWORD(wParam)) {
            if (focusBeforeDeactivation_ && IsWindow(focusBeforeDeactivation_) &&
                IsWindowEnabled(focusBeforeDeactivation_))
                SetFocus(focusBeforeDeactivation_);
            else
                FocusFirstControl();
        }
        return 0;
    case WM_CLOSE:
        // A close request during an install run must not destroy the window
        // the run still uses: it ends the installer here, as cancel does.
        if (installRunActive_) {
            OnRejectClicked();
            return 0;
        }
        // Outside a run the default handling destroys the window, which leads to WM_DESTROY and
        // the end of the main loop.
        break;
    case WM_QUERYENDSESSION:
        // A run refuses a log-off or shutdown, with the reason given above.
        if (installRunActive_) return FALSE;
        break;
    case WM_ENDSESSION:
        // Ending anyway: the process may be ended once this returns.
        if (wParam && installRunActive_) services_->EndSession();
        return 0;
    case kDpiChangedMessage:
        // The high word holds the new DPI and lParam the rectangle the system proposes for it.
        ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case kGetDpiScaledSizeMessage: {
        // The size the layout needs at the new DPI, not the old one stretched.
        const WindowSize size = OuterSize(int(wParam));
        *reinterpret_cast<SIZE*>(lParam) = SIZE{size.width, size.height};
        return TRUE;
    }
    case WM_DESTROY:
        // With window_ null, WindowProc gives the remaining messages default handling and
        // HandleKeyboard declines every key; the quit message then ends RunMessageLoop.
        window_ = nullptr;
        SetKeyboardWindow(nullptr);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Handle(), message, wParam, lParam);
}

}  // namespace sfx
