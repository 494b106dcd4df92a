/*
 * Checks an icon image's header, then has the system build the icon from the same bytes; an image
 * too long for a DWORD or with an unreadable header gives an empty handle.
 */
#include "stub/window/icon_image_win32.h"

#include "pictures/icon_directory.h"

namespace sfx {
namespace {

constexpr DWORD kIconFormatVersion = 0x00030000;

}  // namespace

UniqueIcon MakeIconFromImage(ByteView image, SIZE* size, int side) {
    IconImageInfo info;
    if (image.size() > MAXDWORD || !ReadIconImageInfo(image, info)) return UniqueIcon();
    // The system only reads the bits; its parameter just lacks const.
    auto* bits = reinterpret_cast<PBYTE>(const_cast<char*>(image.data()));
    const auto length = static_cast<DWORD>(image.size());
    HICON icon = CreateIconFromResourceEx(bits, length, TRUE, kIconFormatVersion, side ? side : info.width,
                                          side ? side : info.height, LR_DEFAULTCOLOR);
    // This second attempt passes no size, so `side` has no effect on it.
    if (icon == nullptr && info.bitCount != 16) icon = CreateIconFromResource(bits, length, TRUE, kIconFormatVersion);
    if (icon != nullptr && size != nullptr) *size = SIZE{info.width, info.height};
    return UniqueIcon(icon);
}

}  // namespace sfx
