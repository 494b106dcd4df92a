/*
 * Implements a child window class that tiles a picture or an icon over its client area from the
 * top left and reports clicks to its parent. Each window owns one CoverCanvasState, reached
 * through GWLP_USERDATA from WM_NCCREATE until WM_NCDESTROY. The two setters only store their
 * value, drop what was derived from the old one and invalidate the window; decoding and scaling
 * wait for the next paint. The class has to be registered before a canvas is created.
 */
#include "stub/window/cover_canvas_win32.h"

#include <cwchar>

#include "pictures/decode_picture.h"
#include "pictures/icon_directory.h"
#include "stub/window/icon_image_win32.h"
#include "pictures/picture_format.h"
#include "pictures/scale_picture.h"
#include "pictures/tile_picture.h"

namespace sfx {
namespace {

// What a canvas shows: the bytes last set, and what they decoded to.
struct CoverCanvasState {
    ByteBuffer bytes;
    // Means that decoding was tried, not that it succeeded, so bytes that yield nothing are not
    // decoded again at each paint.
    bool decoded = false;
    Picture picture;
    UniqueIcon icon;  // icon and cursor files are drawn as icons
    // The icon's size before scaling for `dpi`; read only while `icon` is set.
    SIZE iconSize{};
    int dpi = 96;
    Picture scaled;  // the picture enlarged for `dpi`, made at the first paint that needs it
};

// Pairs BeginPaint with EndPaint on every way out of the WM_PAINT case; not to be copied, as
// EndPaint would then run twice.
class PaintSession {
public:
    explicit PaintSession(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    PaintSession(const PaintSession&) = delete;
    PaintSession& operator=(const PaintSession&) = delete;
    ~PaintSession() { EndPaint(window_, &paint_); }
    HDC dc() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    // Has to stay declared after paint_: members are initialised in this order, and BeginPaint,
    // called for dc_, fills paint_, which its own initialiser would otherwise clear afterwards.
    HDC dc_;
};

// Other windows keep their own data where a canvas keeps its state.
bool IsCoverCanvas(HWND window) {
    wchar_t className[sizeof kCoverCanvasClass + 1] = {};
    return GetClassNameW(window, className, int(sizeof kCoverCanvasClass + 1)) > 0 &&
           std::wcscmp(className, kCoverCanvasClassWide.text) == 0;
}

// Null before WM_NCCREATE and again after WM_NCDESTROY, so callers check it.
CoverCanvasState* StateOf(HWND canvas) {
    return reinterpret_cast<CoverCanvasState*>(GetWindowLongPtrW(canvas, GWLP_USERDATA));
}

// A COLORREF keeps red in its lowest byte, so the channels are taken apart and packed anew for
// Picture.
std::uint32_t ButtonFaceColour() {
    const COLORREF colour = GetSysColor(COLOR_BTNFACE);
    return PackRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Fills either the icon or the picture, never both; when neither results, the canvas shows its
// plain background.
void DecodeOnce(CoverCanvasState& state) {
    if (state.decoded) return;
    state.decoded = true;
    const PictureFormat format = RecognisePictureFormat(state.bytes);
    if (format == PictureFormat::Icon || format == PictureFormat::Cursor) {
        const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(state.bytes);
        if (!entries.empty()) {
            state.icon = MakeIconFromImage(entries[ChooseLargeIconEntry(entries)].image, &state.iconSize);
        }
        // An icon or cursor file that gives no icon is not tried as a picture.
        return;
    }
    DecodePicture(state.bytes, ButtonFaceColour(), kCoverCanvasArea, state.picture);
}

// The tiled copy is made exactly as large as the area, so it goes to the device without
// stretching. At 32 bits a pixel its rows need no padding.
void DrawTiledPicture(HDC dc, const Picture& picture, LONG width, LONG height) {
    const Picture tiled = TilePicture(picture, std::uint32_t(width), std::uint32_t(height), ButtonFaceColour());
    if (tiled.Empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows, as Picture keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), tiled.pixels.data(), &info,
                      DIB_RGB_COLORS);
}

// Enlarges from the original picture, not from an earlier enlargement, and keeps the result until
// the bytes or the DPI change. At 144 DPI a picture 200 pixels wide becomes 300 wide.
const Picture& PictureForDpi(CoverCanvasState& state) {
    if (state.dpi == 96) return state.picture;
    if (state.scaled.Empty()) {
        state.scaled = ScalePicture(state.picture, std::uint32_t(MulDiv(int(state.picture.width), state.dpi, 96)),
                                    std::uint32_t(MulDiv(int(state.picture.height), state.dpi, 96)));
    }
    return state.scaled;
}

void DrawTiledIcon(HDC dc, HICON icon, SIZE size, LONG width, LONG height) {
    // A step of zero would keep the loops below from ever ending.
    if (size.cx <= 0 || size.cy <= 0) return;
    for (LONG y = 0; y < height; y += size.cy) {
        for (LONG x = 0; x < width; x += size.cx) DrawIconEx(dc, x, y, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
    }
}

void PaintCoverCanvas(HWND canvas, HDC dc) {
    RECT area{};
    GetClientRect(canvas, &area);
    // Filled first, so the button face colour shows through an icon's transparent parts and
    // wherever nothing else is drawn.
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    CoverCanvasState* state = StateOf(canvas);
    if (state == nullptr || area.right <= 0 || area.bottom <= 0) return;
    DecodeOnce(*state);
    if (!state->picture.Empty()) {
        DrawTiledPicture(dc, PictureForDpi(*state), area.right, area.bottom);
    } else if (state->icon) {
        // Icons are scaled as they are drawn, with no cached copy: 32 pixels at 120 DPI become 40.
        const SIZE size{MulDiv(state->iconSize.cx, state->dpi, 96), MulDiv(state->iconSize.cy, state->dpi, 96)};
        DrawTiledIcon(dc, state->icon.get(), size, area.right, area.bottom);
    }
}

LRESULT CALLBACK CoverCanvasProcedure(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            // Plain new: the nothrow form would bring the C++ exception runtime into the stub.
            SetWindowLongPtrW(canvas, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new CoverCanvasState));
            // DefWindowProcW still has to see this message: its result lets the creation go on.
            break;
        case WM_NCDESTROY:
            delete StateOf(canvas);
            // Cleared so that a later StateOf finds null instead of the deleted state.
            SetWindowLongPtrW(canvas, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the whole client area itself
        case WM_PAINT: {
            const PaintSession paint(canvas);
            PaintCoverCanvas(canvas, paint.dc());
            return 0;
        }
        // The caller supplies the device context in wParam, so there is no BeginPaint here.
        case WM_PRINTCLIENT:
            PaintCoverCanvas(canvas, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_LBUTTONUP:
            // The same notification a static control sends, so the parent handles a click in
            // WM_COMMAND by the canvas's control ID.
            SendMessageW(GetParent(canvas), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(canvas), STN_CLICKED),
                         reinterpret_cast<LPARAM>(canvas));
            return 0;
        default: break;
    }
    return DefWindowProcW(canvas, message, wParam, lParam);
}

}  // namespace

bool RegisterCoverCanvasClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = CoverCanvasProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kCoverCanvasClassWide.text;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void SetCoverPictureBytes(HWND canvas, ByteView bytes) {
    if (!IsCoverCanvas(canvas)) return;
    CoverCanvasState* state = StateOf(canvas);
    if (state == nullptr) return;
    state->bytes.assign(bytes.data(), bytes.size());
    state->decoded = false;
    // Both results are cleared because DecodeOnce writes only the one the new format calls for: an
    // old picture left here would be painted instead of a new icon.
    state->picture = Picture{};
    state->icon.reset();
    state->scaled = Picture{};
    InvalidateRect(canvas, nullptr, TRUE);
}

void SetCoverCanvasDpi(HWND canvas, int dpi) {
    if (!IsCoverCanvas(canvas) || dpi <= 0) return;
    CoverCanvasState* state = StateOf(canvas);
    if (state == nullptr || state->dpi == dpi) return;
    state->dpi = dpi;
    // Only the enlargement depends on the DPI; the decoded picture and the icon stay, so nothing
    // is decoded again.
    state->scaled = Picture{};
    InvalidateRect(canvas, nullptr, TRUE);
}

}  // namespace sfx
