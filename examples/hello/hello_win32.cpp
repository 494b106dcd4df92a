// The example program that the demo installer installs and starts.
#include <windows.h>

namespace {

const wchar_t kGreeting[] = L"\x4F60\x597D\xFF01 Hello from the sfxkit example.";  // 你好！

LRESULT CALLBACK HelloWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        SetBkMode(dc, TRANSPARENT);
        // DT_VCENTER takes effect only together with DT_SINGLELINE, so the greeting must stay on
        // one line to be centred vertically.
        DrawTextW(dc, kGreeting, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // BeginPaint marks the window as painted and must be paired with this call; without the
        // pair Windows would go on sending WM_PAINT.
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        // Puts WM_QUIT in the queue, which is what ends the loop in wWinMain.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HelloWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"SfxkitHelloWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, L"sfxkit example", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 420, 160, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error, so "> 0" stops on both; a plain truth
    // test would loop on the error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
