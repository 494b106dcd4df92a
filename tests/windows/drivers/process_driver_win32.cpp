/*
 * Starts other programs, finds their windows and reads or operates them from outside. Callers
 * start a process first and pass its id to the window searches, which poll because a window
 * appears some time after the start. Texts are fetched by window messages as UTF-16 and turned
 * into code page 936 where bytes are wanted. A ChildProcess owns its process handle and ends a
 * process that still runs when the object is destroyed.
 */
#include "process_driver_win32.h"

#include <vector>

#include "utils/wide_text.h"

namespace sfx::test {

// By custom the program's own path comes first in the command line, quoted for its spaces: "C:\a
// b\x.exe" /S. If the start fails, the object stays empty with id 0, and its waiting and ending
// methods do nothing or return false.
ChildProcess ChildProcess::Start(const std::wstring& program, const std::wstring& arguments,
                                 const std::wstring& workingFolder) {
    ChildProcess child;
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets a string of our own. The thread
    // handle is closed at once; the process handle is kept for waiting and for the exit code.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info)) {
        UniqueHandle thread(info.hThread);
        child.process_ = UniqueHandle(info.hProcess);
        child.id_ = info.dwProcessId;
    }
    return child;
}

// With 0 milliseconds this only asks whether the process has ended. On a time-out, or if nothing
// was started, exitCode keeps the caller's value.
bool ChildProcess::WaitForExit(DWORD milliseconds, DWORD& exitCode) const {
    if (!process_ || WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(process_.get(), &exitCode) != 0;
}

void ChildProcess::WaitForIdle(DWORD milliseconds) const {
    if (process_) WaitForInputIdle(process_.get(), milliseconds);
}

void ChildProcess::Terminate() const {
    if (process_) {
        TerminateProcess(process_.get(), 255);
        // TerminateProcess returns before the process is gone, and its program file cannot be
        // deleted until then.
        WaitForSingleObject(process_.get(), 5000);
    }
}

// A test that fails half-way must not leave its installer running.
ChildProcess::~ChildProcess() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) Terminate();
}

namespace {

// Carries one search through EnumWindows. The pointer to accept is borrowed from the caller and
// needed only during that call.
struct WindowSearch {
    DWORD processId;
    const std::function<bool(HWND)>* accept;
    HWND found;
};

BOOL CALLBACK VisitTopLevelWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE goes on to the next window and FALSE ends the enumeration, so the first match wins. The
    // owner is compared first, so accept does not see other processes' windows.
    if (owner != search->processId || !(*search->accept)(window)) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

}  // namespace

// Looks once before it checks the time, so even 0 milliseconds gives one full search.
HWND WaitForTopLevelWindow(DWORD processId, const std::function<bool(HWND)>& accept, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search{processId, &accept, nullptr};
        EnumWindows(VisitTopLevelWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        if (GetTickCount() - start >= milliseconds) return nullptr;
        Sleep(20);
    }
}

std::string WindowClassName(HWND window) {
    char name[256] = {};
    const int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? length : 0);
}

// GetWindowText does not read a control of another process, hence the messages. The buffer has one
// place more for the null, which the returned count leaves out; a text that became shorter between
// the two messages is cut to what was copied.
std::wstring WideWindowText(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(copied));
    return text;
}

std::string WindowText(HWND window) { return Cp936Of(WideWindowText(window)); }

MessageBoxContents WaitForMessageBox(DWORD processId, DWORD milliseconds) {
    MessageBoxContents contents;
    contents.box = WaitForTopLevelWindow(
        processId, [](HWND window) { return WindowClassName(window) == "#32770" && IsWindowVisible(window); },
        milliseconds);
    if (!contents.box) return contents;
    contents.caption = WindowText(contents.box);
    for (HWND child : ChildWindows(contents.box)) {
        // A message box's icon is a Static control as well but has no text, so the first one with
        // text holds the message.
        if (WindowClassName(child) != "Static") continue;
        std::string text = WindowText(child);
        if (!text.empty()) {
            contents.text = std::move(text);
            break;
        }
    }
    return contents;
}

void PressOk(HWND box) {
    // Posted, so the caller does not wait for the box to close.
    if (HWND ok = GetDlgItem(box, IDOK)) PostMessageA(ok, BM_CLICK, 0, 0);
}

std::wstring TestProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace sfx::test
