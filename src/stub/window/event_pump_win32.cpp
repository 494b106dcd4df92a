// The GUI thread's event processing: the main loop and the waits of an
// install run handle messages the same way.
#include "stub/window/window_win32.h"

namespace sfx {
namespace {

InstallerWindow* keyboardWindow = nullptr;

// Passes run only inside a run. A quit request met there (another program
// may post one) is held: left in the queue it would hide every later input
// from the passes. It is posted again when the run ends.
bool quitHeld = false;
int heldQuitCode = 0;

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
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitHeld = true;
            heldQuitCode = int(message.wParam);
            continue;
        }
        HandleTakenMessage(message);
    }
}

void PostHeldQuit() {
    if (quitHeld) PostQuitMessage(heldQuitCode);
    quitHeld = false;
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
