// Driving another process's windows from a test: start it, find its windows,
// read their texts, press their buttons, collect the exit code.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "utils/win32_handles.h"

namespace sfx::test {

class ChildProcess {
public:
    // Starts `program` with `arguments` in `workingFolder` (its own folder when empty).
    static ChildProcess Start(const std::wstring& program, const std::wstring& arguments = L"",
                              const std::wstring& workingFolder = L"");

    bool Started() const { return bool(process_); }
    DWORD Id() const { return id_; }
    // True and the exit code when the process ended within the time.
    bool WaitForExit(DWORD milliseconds, DWORD& exitCode) const;
    void Terminate() const;
    // Waits until the process waits for input with nothing left to handle.
    void WaitForIdle(DWORD milliseconds) const;
    ~ChildProcess();
    ChildProcess(ChildProcess&&) = default;

private:
    ChildProcess() = default;
    UniqueHandle process_;
    DWORD id_ = 0;
};

// A top-level window of the process (hidden ones included) that satisfies
// `accept`, polled until the time is up; null when none appeared.
HWND WaitForTopLevelWindow(DWORD processId, const std::function<bool(HWND)>& accept, DWORD milliseconds);

std::string WindowClassName(HWND window);
// The window's text through WM_GETTEXT (works across processes), as UTF-16.
std::wstring WideWindowText(HWND window);
// The same as code page 936 bytes, whatever the system's code page.
std::string WindowText(HWND window);

struct MessageBoxContents {
    HWND box = nullptr;
    std::string caption;  // code page 936 bytes
    std::string text;
};

// The first message box (#32770) of the process, with its caption and text.
MessageBoxContents WaitForMessageBox(DWORD processId, DWORD milliseconds);
// Presses the box's OK button.
void PressOk(HWND box);

// Folder of the running test program, with a trailing backslash.
std::wstring TestProgramFolder();

}  // namespace sfx::test
