/*
 * Answers DPI questions through newer user32.dll functions where the system has them, and
 * otherwise through older calls scaled from the system DPI. Each query looks its function up once
 * and keeps the pointer in a static. SystemDpi is the base that the other three fall back on.
 */
#include "stub/window/dpi_win32.h"

namespace sfx {
namespace {

template <typename Function>
Function User32Function(const char* name) {
    // The module handle is only borrowed, so it is not freed; a missing module or name gives null,
    // which sends the caller to its fallback.
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

int SystemDpi() {
    using GetDpiForSystemFunction = UINT(WINAPI*)();
    static const auto getDpiForSystem = User32Function<GetDpiForSystemFunction>("GetDpiForSystem");
    if (getDpiForSystem) return int(getDpiForSystem());
    int dpi = 0;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : kLayoutDpi;
}

int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    const int dpi = getDpiForWindow ? int(getDpiForWindow(window)) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

WindowSize FrameSizeAtDpi(DWORD style, DWORD extendedStyle, int dpi) {
    using AdjustFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustFunction>("AdjustWindowRectExForDpi");
    RECT outer{0, 0, 0, 0};
    // An empty client rectangle grows to the frame alone, so its extent is outer minus client
    // size.
    if (adjustForDpi && adjustForDpi(&outer, style, FALSE, extendedStyle, UINT(dpi)))
        return {outer.right - outer.left, outer.bottom - outer.top};
    outer = RECT{0, 0, 0, 0};
    AdjustWindowRectEx(&outer, style, FALSE, extendedStyle);
    const int systemDpi = SystemDpi();
    // A frame 16 pixels wide at a system DPI of 96 becomes 24 at 144.
    return {MulDiv(outer.right - outer.left, dpi, systemDpi), MulDiv(outer.bottom - outer.top, dpi, systemDpi)};
}

int SystemMetricAtDpi(int index, int dpi) {
    using MetricFunction = int(WINAPI*)(int, UINT);
    static const auto metricForDpi = User32Function<MetricFunction>("GetSystemMetricsForDpi");
    if (metricForDpi) return metricForDpi(index, UINT(dpi));
    return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

}  // namespace sfx
