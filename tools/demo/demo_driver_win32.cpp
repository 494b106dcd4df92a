// Drives the installer window for scripts/demo, one step per call, so that
// the script can take a screenshot between steps:
//   sfx-demo-driver licence            wait for the licence page
//   sfx-demo-driver accept             accept, wait for the folder page
//   sfx-demo-driver install FOLDER     put FOLDER in the folder box, install,
//                                      and hold the installer still when its
//                                      log reaches the end of the extraction
//   sfx-demo-driver resume             let the held installer go on
//   sfx-demo-driver time-install INSTALLER FOLDER
//                                      start INSTALLER, install into FOLDER,
//                                      wait for its end and print how long
//                                      the extraction took, and the install
//                                      from the click (for scripts/bench);
//                                      exit code: the installer's
//   sfx-demo-driver time-startup INSTALLER
//                                      start INSTALLER, print how long its
//                                      window took to show, then end it
// Exit code 0 when the step was done; otherwise a line on stderr says what
// went wrong.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plans/install_plan.h"
#include "stub/window/window_win32.h"
#include "stub/window/layout.h"
#include "utils/wide_text.h"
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

// Code page 936, as the installer's own texts are.
std::string TextOf(HWND control) {
    wchar_t text[8192] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 2000, &copied);
    return sfx::Cp936Of(text);
}

// The terminal reading stderr expects UTF-8.
std::string Utf8(const std::string& ansi) { return sfx::Utf8Of(sfx::WideOf(ansi)); }

int Fail(const std::string& what) {
    std::fprintf(stderr, "sfx-demo-driver: %s\n", Utf8(what).c_str());
    return 1;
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
    const DWORD start = GetTickCount();
    std::string text;
    while (GetTickCount() - start < 60000) {
        text = TextOf(log);
        if (text.find(end) != std::string::npos) {
            Sleep(6);  // inside the 10 ms after the line: let it paint first
            return HoldInstaller(window, true) ? 0 : Fail("could not hold the installer's GUI thread");
        }
        if (text.find(std::string(status_lines::kClickCancel)) != std::string::npos)
            return Fail(std::string("the installation into ") + folder + " failed; its log reads:\n" + text);
        Sleep(1);
    }
    return Fail("the extraction did not end within 60 s; the log reads:\n" + text);
}

// A started installer, ended when the object goes unless it ended itself.
struct StartedInstaller {
    UniqueHandle process;
    UniqueHandle thread;

    bool Start(const char* installer) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::string commandLine = std::string("\"") + installer + "\"";
        if (!CreateProcessA(installer, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started))
            return false;
        process.reset(started.hProcess);
        thread.reset(started.hThread);
        return true;
    }
};

// From the start of the process to its window shown (verifying the package
// comes between).
int TimeStartup(const char* installer) {
    const DWORD start = GetTickCount();
    StartedInstaller started;
    if (!started.Start(installer)) return Fail(std::string("could not start ") + installer);
    for (;;) {
        HWND window = FindWindowA(kInstallerWindowClass, nullptr);
        if (window && IsWindowVisible(window)) break;
        if (GetTickCount() - start > 120000 || WaitForSingleObject(started.process.get(), 0) != WAIT_TIMEOUT)
            return Fail("no installer window appeared");
        Sleep(1);
    }
    const DWORD shown = GetTickCount();
    TerminateProcess(started.process.get(), 0);
    WaitForSingleObject(started.process.get(), 10000);
    std::printf("window %lu ms\n", static_cast<unsigned long>(shown - start));
    return 0;
}

// From the status line that starts the extraction to the one that ends it.
int TimeInstall(const char* installer, const char* folder) {
    StartedInstaller started;
    if (!started.Start(installer)) return Fail(std::string("could not start ") + installer);
    const UniqueHandle& process = started.process;
    HWND window = FindInstallerWindow();
    if (!window) return Fail("no installer window appeared within 20 s");
    HWND accept = ControlOf(window, WindowControl::AcceptButton);
    SendMessageA(accept, BM_CLICK, 0, 0);
    SendMessageA(ControlOf(window, WindowControl::FolderBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder));
    const DWORD clicked_ms = GetTickCount();
    PostMessageA(accept, BM_CLICK, 0, 0);
    HWND log = ControlOf(window, WindowControl::ContentBox);
    DWORD started_ms = 0, ended_ms = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 600000 && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
        const std::string text = TextOf(log);
        const DWORD now = GetTickCount();
        if (!started_ms && text.find(std::string(status_lines::kExtracting)) != std::string::npos) started_ms = now;
        if (started_ms && text.find(std::string(status_lines::kExtracted)) != std::string::npos) {
            ended_ms = now;
            break;
        }
        if (text.find(std::string(status_lines::kClickCancel)) != std::string::npos)
            return Fail(std::string("the installation into ") + folder + " failed; its log reads:\n" + text);
        Sleep(1);
    }
    if (!ended_ms) return Fail("the extraction was not seen to end");
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &exitCode))
        return Fail("the installer did not end within 60 s of its extraction");
    std::printf("extraction %lu ms\ninstall %lu ms\n", static_cast<unsigned long>(ended_ms - started_ms),
                static_cast<unsigned long>(ended_ms - clicked_ms));
    return int(exitCode);
}

}  // namespace
}  // namespace sfx

int main(int argc, char** argv) {
    using namespace sfx;
    const std::string step = argc >= 2 ? argv[1] : "";
    if (step == "time-install" && argc == 4) return TimeInstall(argv[2], argv[3]);
    if (step == "time-startup" && argc == 3) return TimeStartup(argv[2]);
    if (step != "licence" && step != "accept" && step != "resume" && !(step == "install" && argc == 3)) {
        std::fprintf(stderr, "usage: sfx-demo-driver licence | accept | install FOLDER | resume | time-install INSTALLER FOLDER | time-startup INSTALLER\n");
        return 2;
    }
    HWND window = FindInstallerWindow();
    if (!window) return Fail("no installer window appeared within 20 s");
    HWND accept = ControlOf(window, WindowControl::AcceptButton);
    if (step == "licence")
        return WaitForCaption(accept, captions::kAccept) ? 0 : Fail("the licence page did not appear within 20 s");
    if (step == "accept") {
        PostMessageA(accept, BM_CLICK, 0, 0);
        return WaitForCaption(accept, captions::kInstall) ? 0 : Fail("the folder page did not appear within 20 s");
    }
    if (step == "install") return Install(window, argv[2]);
    return HoldInstaller(window, false) ? 0 : Fail("could not resume the installer's GUI thread");
}
