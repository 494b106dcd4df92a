#include "package/file_view_source_win32.h"

namespace sfx {

bool FileViewSource::Open(const wchar_t* path) {
    view_.reset();
    mapping_.reset();
    // Delete sharing as a running program's own image has it: an
    // uninstaller's temporary copy is held open by its original to be
    // deleted when both have ended.
    file_ = UniqueFile(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file_ || !GetFileSizeEx(file_.get(), &size) || size.QuadPart <= 0) return false;
    size_ = std::uint64_t(size.QuadPart);
    mapping_ = UniqueHandle(CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    if (system.dwAllocationGranularity != 0) granularity_ = system.dwAllocationGranularity;
    return bool(mapping_);
}

ByteView FileViewSource::View(std::uint64_t offset, std::size_t length) {
    if (!mapping_ || offset >= size_) return {};
    if (length > size_ - offset) length = std::size_t(size_ - offset);
    if (length == 0) return {};
    const bool covered = view_ && offset >= viewOffset_ && offset - viewOffset_ + length <= viewLength_;
    if (!covered) {
        // Views start on the allocation granularity; the bytes before `offset` come along.
        const std::uint64_t start = offset - offset % granularity_;
        const std::uint64_t span = offset - start + length;
        if (span > SIZE_MAX) return {};
        view_.reset();  // the old view goes first: only one is ever mapped
        view_ = UniqueMappedView(MapViewOfFile(mapping_.get(), FILE_MAP_READ, DWORD(start >> 32),
                                               DWORD(start & 0xFFFFFFFF), SIZE_T(span)));
        if (!view_) return {};
        viewOffset_ = start;
        viewLength_ = std::size_t(span);
    }
    return ByteView(static_cast<const char*>(view_.get()) + (offset - viewOffset_), length);
}

}  // namespace sfx
