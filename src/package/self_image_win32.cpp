#include "package/self_image_win32.h"

#include <windows.h>

#include <vector>

#include "package/file_view_source_win32.h"
#include "package/installer_image.h"

namespace sfx {
namespace {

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

ByteSource* OwnExecutableImage() {
    // Opened once: the archive's range is read from it again at install time.
    static FileViewSource image;
    if (!image.IsOpen()) {
        // The wide path opens the file whatever characters its folder has.
        const std::vector<wchar_t> path = OwnModulePathWide();
        if (path.empty() || !image.Open(path.data())) return nullptr;
    }
    return &image;
}

const PackageScan& OwnPackageScan() {
    static PackageScan scan;
    static bool scanned = false;
    if (!scanned) {
        ByteSource* image = OwnExecutableImage();
        MemoryByteSource nothing({});
        ByteSource& source = image ? *image : nothing;
        scan = ScanInstallPackage(source, LocateInstallPackage(source));
        scanned = true;
    }
    return scan;
}

}  // namespace sfx
