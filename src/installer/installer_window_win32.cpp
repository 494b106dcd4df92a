/*
 * Registers the window class, creates the installer's main window and loads the package before the
 * handle is returned. A fatal package error therefore ends the process inside the creation call.
 * Destroying the window posts the quit message that ends the message loop.
 */
#include "installer/installer_window_win32.h"

#include "installer/installer_app_win32.h"

namespace sfx {
namespace {

// Records who we are and loads the package before the window is ever shown.
void OnWindowCreated(HWND) {
    TheInstallerState().OwnProcessId = GetCurrentProcessId();
    LoadPackage();
}

LRESULT CALLBACK InstallerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

HWND CreateInstallerWindow(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = InstallerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    // A class brush given as a system colour must be the colour index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kInstallerWindowClass;
    if (!RegisterClassExA(&windowClass)) return nullptr;
    // No sizing border or maximize box, so the size stays fixed; without WS_VISIBLE the window
    // starts hidden.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = CreateWindowExA(0, kInstallerWindowClass, "", style, CW_USEDEFAULT, CW_USEDEFAULT, 520, 380,
                                  nullptr, nullptr, instance, nullptr);
    if (window) OnWindowCreated(window);
    return window;
}

}  // namespace sfx
