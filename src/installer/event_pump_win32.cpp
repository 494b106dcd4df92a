// The GUI thread's event processing: the main loop and the waits of an
// install run handle messages the same way.
#include "installer/installer_window_win32.h"

namespace sfx {
namespace {

InstallerWindow* keyboardWindow = nullptr;

// Handles one taken message: the window's keys first, then dispatch.
void HandleTakenMessage(MSG& message) {
    if (keyboardWindow && keyboardWindow->HandleKeyboard(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

void SetKeyboardWindow(InstallerWindow* window) { keyboardWindow = window; }

void ProcessPendingEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        // The quit request stays in the queue for the main loop.
        if (message.message == WM_QUIT) return;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            return;
        }
        HandleTakenMessage(message);
    }
}

void WaitProcessingEvents(std::int32_t milliseconds) {
    if (milliseconds <= 0) return;
    const DWORD start = GetTickCount();
    for (;;) {
        ProcessPendingEvents();
        ProcessPendingEvents();
        // Unsigned arithmetic: a wrap of the tick counter does no harm.
        if (DWORD(GetTickCount() - start) > DWORD(milliseconds)) return;
        ProcessPendingEvents();
        ProcessPendingEvents();
    }
}

void RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) HandleTakenMessage(message);
}

}  // namespace sfx
