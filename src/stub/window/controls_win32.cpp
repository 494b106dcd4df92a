// Creating the window's controls from the layout, and their looks.
#include "stub/window/window_win32.h"
// After <windows.h>, which the header brings.
#include <commctrl.h>

#include "stub/window/dpi_win32.h"
#include "stub/window/cover_canvas_win32.h"

namespace sfx {
namespace {

// The progress bar's class lives in comctl32, which is not a KnownDLL: load
// it from System32 (the manifest redirects to version 6) instead of
// importing it, so a planted copy beside the installer is never used.
void LoadCommonControls() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    HMODULE comctl32 = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!comctl32) return;
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<InitFunction>(
        reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
    if (init) init(&classes);
}

// Without its visual style the bar is the classic one, drawn in blocks; the
// rest of the window keeps its look. A class list matching no class turns
// the style off (wine refuses the empty list). uxtheme is no KnownDLL either.
void DrawBarInBlocks(HWND bar) {
    HMODULE uxtheme = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!uxtheme) return;  // no themes on this system: the bar is classic already
    using SetThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    auto setTheme =
        reinterpret_cast<SetThemeFunction>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "SetWindowTheme")));
    if (setTheme) setTheme(bar, L" ", L" ");
}

// The folder panel: a plain area whose children's notifications and colour
// requests belong to the window.
LRESULT CALLBACK FolderPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
}

// Character height 12 at 96 DPI, normal weight, no face: the system's default face.
HFONT CreateSmallFont(int dpi) {
    LOGFONTW font{};
    font.lfHeight = -ScaleToDpi(kSmallFontHeight, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectW(&font);
}

// DEFAULT_GUI_FONT at another DPI: the stock font is made for the system DPI.
HFONT CreateGuiFont(int dpi) {
    LOGFONTW font{};
    if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font)) return nullptr;
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    font.lfWidth = MulDiv(font.lfWidth, dpi, SystemDpi());
    return CreateFontIndirectW(&font);
}

struct ControlClass {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
};

ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::ContentBox:
        return {L"EDIT", WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_LEFT, WS_EX_CLIENTEDGE};
    case ControlKind::FolderBox:
        return {L"EDIT", ES_AUTOHSCROLL | ES_READONLY | ES_LEFT, WS_EX_CLIENTEDGE};
    case ControlKind::Canvas:
        return {kCoverCanvasClassWide.text, 0, 0};
    case ControlKind::Button:
        return {L"BUTTON", BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, 0};
    case ControlKind::Panel:
        return {kFolderPanelClassWide.text, 0, 0};
    case ControlKind::Label:
        return {L"STATIC", SS_LEFT | SS_CENTERIMAGE, 0};
    case ControlKind::ProgressBar:
        return {PROGRESS_CLASSW, 0, WS_EX_STATICEDGE};
    case ControlKind::Hidden:
        break;
    }
    return {L"STATIC", 0, 0};
}

bool ShownAtStart(const ControlLayout& layout) {
    return layout.kind != ControlKind::Panel && layout.kind != ControlKind::Hidden;
}

}  // namespace

bool RegisterInstallerWindowClasses(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kInstallerWindowClassWide.text;
    WNDCLASSEXW panelClass = windowClass;
    panelClass.lpfnWndProc = FolderPanelProc;
    panelClass.hIcon = nullptr;
    panelClass.lpszClassName = kFolderPanelClassWide.text;
    // A second window in one process (tests) finds the classes registered.
    const auto registered = [](const WNDCLASSEXW& c) {
        return RegisterClassExW(&c) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    };
    return registered(windowClass) && registered(panelClass) && RegisterCoverCanvasClass(instance);
}

bool InstallerWindow::CreateControls(HINSTANCE instance) {
    LoadCommonControls();
    MakeFonts();
    // The panel first: five controls are its children.
    const ControlLayout& panelLayout = LayoutOf(WindowControl::FolderPanel);
    const ControlPlace panelPlace = PlaceAtDpi(panelLayout, dpi_, false);
    HWND panel = CreateWindowExW(0, kFolderPanelClassWide.text, nullptr, WS_CHILD | WS_CLIPSIBLINGS, panelPlace.left,
                                 panelPlace.top, panelPlace.width, panelPlace.height, window_,
                                 reinterpret_cast<HMENU>(INT_PTR(panelLayout.control)), instance, nullptr);
    if (!panel) return false;
    for (std::size_t i = 0; i < kWindowLayout.size(); ++i) {
        const ControlLayout& layout = kWindowLayout[i];
        if (layout.kind == ControlKind::Panel) {
            controls_[i] = panel;
            continue;
        }
        const ControlClass controlClass = ClassOf(layout.kind);
        const DWORD style = WS_CHILD | (ShownAtStart(layout) ? WS_VISIBLE : 0) | controlClass.style;
        const std::wstring caption = WideOf(layout.caption);
        const ControlPlace place = PlaceAtDpi(layout, dpi_, false);
        HWND control = CreateWindowExW(controlClass.extendedStyle, controlClass.className, caption.c_str(), style,
                                       place.left, place.top, place.width, place.height,
                                       layout.inPanel ? panel : window_,
                                       reinterpret_cast<HMENU>(INT_PTR(layout.control)), instance, nullptr);
        if (!control) return false;
        controls_[i] = control;
        SendMessageW(control, WM_SETFONT, FontFor(layout), FALSE);
    }
    HWND content = Control(WindowControl::ContentBox);
    SendMessageW(content, EM_SETLIMITTEXT, 0, 0);
    SendMessageW(Control(WindowControl::FolderBox), EM_SETLIMITTEXT, 0, 0);
    FitFolderBox();
    HWND progress = Control(WindowControl::ProgressBar);
    DrawBarInBlocks(progress);
    SendMessageW(progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    SetText(WindowControl::HyperlinkControl, coverLinkAddress_);
    SetCoverCanvasDpi(Control(WindowControl::CoverCanvas), dpi_);
    return true;
}

// A folder box lower than one line of its font plus its edges is made that tall.
void InstallerWindow::FitFolderBox() {
    HWND folderBox = Control(WindowControl::FolderBox);
    HDC dc = GetDC(folderBox);
    if (!dc) return;
    const HGDIOBJ previous = SelectObject(dc, smallFont_.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(folderBox, dc);
    const ControlPlace place = PlaceAtDpi(LayoutOf(WindowControl::FolderBox), dpi_, false);
    const int needed = metrics.tmHeight + 2 * SystemMetricAtDpi(SM_CYEDGE, dpi_);
    if (place.height < needed)
        SetWindowPos(folderBox, nullptr, 0, 0, place.width, needed, SWP_NOMOVE | SWP_NOZORDER);
}

void InstallerWindow::PlaceControls() {
    const bool folderPage = (GetWindowLongW(Control(WindowControl::FolderPanel), GWL_STYLE) & WS_VISIBLE) != 0;
    for (std::size_t i = 0; i < kWindowLayout.size(); ++i) {
        const ControlPlace place = PlaceAtDpi(kWindowLayout[i], dpi_, folderPage);
        SetWindowPos(controls_[i], nullptr, place.left, place.top, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void InstallerWindow::MakeFonts() {
    smallFont_.reset(CreateSmallFont(dpi_));
    guiFont_.reset(dpi_ != SystemDpi() ? CreateGuiFont(dpi_) : nullptr);
}

WPARAM InstallerWindow::FontFor(const ControlLayout& layout) const {
    if (layout.kind != ControlKind::ContentBox) return WPARAM(smallFont_.get());
    return WPARAM(guiFont_ ? guiFont_.get() : HFONT(GetStockObject(DEFAULT_GUI_FONT)));
}

void InstallerWindow::ApplyFonts() {
    // The controls let go of the old fonts only when given the new ones.
    const UniqueFont oldSmallFont(smallFont_.release());
    const UniqueFont oldGuiFont(guiFont_.release());
    MakeFonts();
    for (std::size_t i = 0; i < kWindowLayout.size(); ++i)
        SendMessageW(controls_[i], WM_SETFONT, FontFor(kWindowLayout[i]), TRUE);
}

}  // namespace sfx
