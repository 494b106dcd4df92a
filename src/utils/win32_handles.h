// Owners for Win32 resources: each handle is closed by exactly one object.
#pragma once

#include <windows.h>

#include <utility>

namespace sfx {

// A handle with its own close function and invalid value, like WIL's unique_any.
template <typename Handle, auto Close, Handle Invalid = Handle{}>
class UniqueAny {
public:
    UniqueAny() = default;
    explicit UniqueAny(Handle handle) : handle_(handle) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : handle_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid; }
    Handle release() { return std::exchange(handle_, Invalid); }
    void reset(Handle handle = Invalid) {
        if (handle_ != Invalid) Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Invalid;
};

inline void CloseKernelHandle(HANDLE handle) { ::CloseHandle(handle); }
inline void UnmapView(const void* view) { ::UnmapViewOfFile(view); }

// Process, thread, mapping and snapshot handles (invalid: null).
using UniqueHandle = UniqueAny<HANDLE, CloseKernelHandle>;
// File handles from CreateFile (invalid: INVALID_HANDLE_VALUE).
class UniqueFile : public UniqueAny<HANDLE, CloseKernelHandle, nullptr> {
public:
    UniqueFile() = default;
    explicit UniqueFile(HANDLE handle)
        : UniqueAny(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
};
using UniqueMappedView = UniqueAny<const void*, UnmapView>;

// Opens a file for writing with no sharing, created or (when it exists)
// truncated, like CREATE_ALWAYS. A new file is created as new: wine makes
// CREATE_ALWAYS truncate it, and ext4 then writes the whole file out when it
// is closed, a wait of hundreds of milliseconds after a large file.
inline UniqueFile CreateFileForWriting(const wchar_t* path, DWORD attributes, DWORD access = GENERIC_WRITE) {
    UniqueFile created(CreateFileW(path, access, 0, nullptr, CREATE_NEW, attributes, nullptr));
    if (created || GetLastError() != ERROR_FILE_EXISTS) return created;
    return UniqueFile(CreateFileW(path, access, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
}

// A file marked for deletion (opened with DELETE access) is removed when its
// last handle closes, however the process ends; the mark can be taken off.
inline bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

inline void CloseRegistryKey(HKEY key) { ::RegCloseKey(key); }
inline void UnloadLibrary(HMODULE library) { ::FreeLibrary(library); }
inline void DeleteFont(HFONT font) { ::DeleteObject(font); }
inline void DeleteBitmap(HBITMAP bitmap) { ::DeleteObject(bitmap); }
inline void CloseFindHandle(HANDLE search) { ::FindClose(search); }
template <typename Interface>
void ReleaseInterface(Interface* object) {
    object->Release();
}

using UniqueRegistryKey = UniqueAny<HKEY, CloseRegistryKey>;
// A library loaded with LoadLibrary.
using UniqueModule = UniqueAny<HMODULE, UnloadLibrary>;
// Fonts made for the window's controls (invalid: null); a control does not
// own the font it is given, so the font must outlive its use there.
using UniqueFont = UniqueAny<HFONT, DeleteFont>;
// Bitmaps a call hands over to the caller (GetIconInfo's colour and mask).
using UniqueBitmap = UniqueAny<HBITMAP, DeleteBitmap>;
// Directory searches from FindFirstFile (construct with null for INVALID_HANDLE_VALUE).
using UniqueFindHandle = UniqueAny<HANDLE, CloseFindHandle>;
// A COM interface pointer, released once.
template <typename Interface>
using UniqueInterface = UniqueAny<Interface*, ReleaseInterface<Interface>>;

}  // namespace sfx
