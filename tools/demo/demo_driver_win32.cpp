// Drives the installer window for scripts/demo, one step per call, so that
// the script can take a screenshot between steps:
//   sfx-demo-driver licence            wait for the licence page
//   sfx-demo-driver accept             accept, wait for the folder page
//   sfx-demo-driver install FOLDER     put FOLDER in the folder box, install,
//                                      and hold the installer still when its
//                                      log reaches the end of the extraction
//   sfx-demo-driver resume             let the held installer go on
// Exit code 0 when the step was done.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "installer/install_plan.h"
#include "installer/installer_window_win32.h"
#include "installer/window_layout.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

constexpr DWORD kPatience = 20000;

HWND FindInstallerWindow() {
    for (DWORD waited = 0; waited < kPatience; waited += 50) {
        HWND window = FindWindowA(kInstallerWindowClass, nullptr);
        if (window && IsWindowVisible(window)) return window;
        Sleep(50);
    }
    return nullptr;
}

HWND ControlOf(HWND window, WindowControl control) {
    if (HWND direct = GetDlgItem(window, int(control))) return direct;
    return GetDlgItem(GetDlgItem(window, int(WindowControl::FolderPanel)), int(control));
}

std::string TextOf(HWND control) {
    char text[8192] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 2000, &copied);
    return text;
}

bool WaitForCaption(HWND button, ByteView caption) {
    for (DWORD waited = 0; waited < kPatience; waited += 20) {
        if (TextOf(button) == caption) return true;
        Sleep(20);
    }
    return false;
}

// The installer's GUI thread, suspended or resumed.
bool HoldInstaller(HWND window, bool hold) {
    const DWORD threadId = GetWindowThreadProcessId(window, nullptr);
    UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, threadId));
    if (!thread) return false;
    return (hold ? SuspendThread(thread.get()) : ResumeThread(thread.get())) != DWORD(-1);
}

int Install(HWND window, const char* folder) {
    HWND accept = ControlOf(window, WindowControl::AcceptButton);
    SendMessageA(ControlOf(window, WindowControl::FolderBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder));
    PostMessageA(accept, BM_CLICK, 0, 0);
    HWND log = ControlOf(window, WindowControl::ContentBox);
    const std::string end(status_lines::kExtracted);
    for (DWORD waited = 0; waited < 60000; ++waited) {
        const std::string text = TextOf(log);
        if (text.find(end) != std::string::npos) {
            Sleep(6);  // inside the 10 ms after the line: let it paint first
            return HoldInstaller(window, true) ? 0 : 1;
        }
        if (text.find(std::string(status_lines::kClickCancel)) != std::string::npos) return 1;  // failed
        Sleep(1);
    }
    return 1;
}

}  // namespace
}  // namespace sfx

int main(int argc, char** argv) {
    using namespace sfx;
    if (argc < 2) return 2;
    HWND window = FindInstallerWindow();
    if (!window) {
        std::fprintf(stderr, "sfx-demo-driver: no installer window\n");
        return 1;
    }
    const std::string step = argv[1];
    if (step == "licence") return WaitForCaption(ControlOf(window, WindowControl::AcceptButton), captions::kAccept) ? 0 : 1;
    if (step == "accept") {
        HWND accept = ControlOf(window, WindowControl::AcceptButton);
        PostMessageA(accept, BM_CLICK, 0, 0);
        return WaitForCaption(accept, captions::kInstall) ? 0 : 1;
    }
    if (step == "install" && argc == 3) return Install(window, argv[2]);
    if (step == "resume") return HoldInstaller(window, false) ? 0 : 1;
    return 2;
}
