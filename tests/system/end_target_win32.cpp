// A process for the process-ending and launching tests to act on; it ends by
// itself after a minute so that a failed test leaves nothing behind.
//   sfx_end_target [--window TITLE] [--mark FILE]
// --window shows no window but owns a top-level window with that title;
// --mark creates FILE (relative: in the current folder) once running.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kLifetime = 60000;
constexpr int kEndedByItself = 3;

void KeepWindowFor(const char* title) {
    HWND window = CreateWindowExA(0, "STATIC", title, WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window) return;
    SetTimer(window, 1, kLifetime, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0 && message.message != WM_TIMER) DispatchMessageA(&message);
    DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
    const char* title = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--window") == 0) title = argv[i + 1];
        if (std::strcmp(argv[i], "--mark") == 0) {
            if (FILE* mark = std::fopen(argv[i + 1], "wb")) std::fclose(mark);
        }
    }
    if (title)
        KeepWindowFor(title);
    else
        Sleep(kLifetime);
    return kEndedByItself;
}
