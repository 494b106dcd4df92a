#include "stub/window/window_icon_win32.h"

#include <utility>

#include "pictures/icon_directory.h"
#include "stub/window/icon_image_win32.h"

namespace sfx {
namespace {

// A window does not own the icons it is given: these live as long as the
// process, and the ones they replace are destroyed after the window has let go.
UniqueIcon ownedLargeIcon;
UniqueIcon ownedSmallIcon;

void GiveIcon(HWND window, WPARAM kind, UniqueIcon icon, UniqueIcon& owner) {
    if (!icon) return;
    SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon.get()));
    owner = std::move(icon);
}

}  // namespace

void SetWindowIconBytes(HWND window, ByteView bytes, int dpi) {
    const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(bytes);
    if (entries.empty()) return;
    if (dpi == 96) {
        GiveIcon(window, ICON_BIG, MakeIconFromImage(entries[ChooseLargeIconEntry(entries)].image), ownedLargeIcon);
        GiveIcon(window, ICON_SMALL, MakeIconFromImage(entries[ChooseSmallIconEntry(entries)].image), ownedSmallIcon);
        return;
    }
    const int large = MulDiv(32, dpi, 96);
    const int small = MulDiv(16, dpi, 96);
    GiveIcon(window, ICON_BIG, MakeIconFromImage(entries[ChooseNearestIconEntry(entries, large)].image, nullptr, large),
             ownedLargeIcon);
    GiveIcon(window, ICON_SMALL,
             MakeIconFromImage(entries[ChooseNearestIconEntry(entries, small)].image, nullptr, small), ownedSmallIcon);
}

}  // namespace sfx
