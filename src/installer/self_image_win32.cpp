#include "installer/self_image_win32.h"

#include <windows.h>

#include <vector>

#include "utils/win32_handles.h"

namespace sfx {
namespace {

// Owns the mapping for the life of the process: package fields point into it.
struct OwnImageMapping {
    UniqueFile file;
    UniqueHandle mapping;
    UniqueMappedView view;
    ByteView bytes;
};

// NUL-terminated; empty when the path cannot be had.
std::vector<wchar_t> OwnModulePathWide() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path;
        path.resize(path.size() * 2);
    }
}

}  // namespace

ByteView MapOwnExecutable() {
    static OwnImageMapping image;
    if (!image.bytes.empty()) return image.bytes;
    // The wide path opens the file whatever characters its folder has.
    const std::vector<wchar_t> path = OwnModulePathWide();
    if (path.empty()) return {};
    image.file = UniqueFile(CreateFileW(path.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!image.file || !GetFileSizeEx(image.file.get(), &size) || size.QuadPart <= 0) return {};
    if (std::uint64_t(size.QuadPart) > SIZE_MAX) return {};
    image.mapping = UniqueHandle(CreateFileMappingW(image.file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!image.mapping) return {};
    image.view = UniqueMappedView(MapViewOfFile(image.mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!image.view) return {};
    image.bytes = ByteView(static_cast<const char*>(image.view.get()), std::size_t(size.QuadPart));
    return image.bytes;
}

}  // namespace sfx
