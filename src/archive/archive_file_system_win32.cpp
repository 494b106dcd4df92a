// The archive's file system on Windows: code page 936 paths converted for the
// wide calls, so names come out right whatever the system's code page.
#include <windows.h>

#include <string>

#include "archive/archive_file_system.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx::archive_fs {
namespace {

// Room for the terminating NUL is included, so FullPath gives at most 1023 characters.
constexpr DWORD kLongestFullPath = 1024;
// The texts converted here are entry names, at most 65535 bytes.
constexpr std::size_t kLongestConvertedText = 65535;

// The class keeps handles as plain integers, which spares its header <windows.h>.
// INVALID_HANDLE_VALUE is -1, the same value as kNoHandle.
HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

FILETIME AsFileTime(std::uint64_t value) { return FILETIME{DWORD(value), DWORD(value >> 32)}; }

// Takes an open file over into `handle`; false when the open failed.
bool TakeOver(UniqueFile file, std::intptr_t& handle) {
    // On failure `handle` is left untouched; the callers have run Close first, so it still says
    // that no file is open.
    if (!file) return false;
    handle = reinterpret_cast<std::intptr_t>(file.release());
    return true;
}

}  // namespace

bool PathExists(const char* path) { return ::GetFileAttributesW(WideOf(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CreateFolder(const char* path) { return ::CreateDirectoryW(WideOf(path).c_str(), nullptr) != FALSE; }

bool SetPathAttributes(const char* path, std::uint32_t attributes) {
    // Replaces the whole set of attributes, so any settable bit not passed in is cleared.
    return ::SetFileAttributesW(WideOf(path).c_str(), attributes) != FALSE;
}

bool DeleteFileAt(const char* path) { return ::DeleteFileW(WideOf(path).c_str()) != FALSE; }

bool ReplaceFileAt(const char* from, const char* to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
    // which would not be one step.
    return ::MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool FullPath(const char* path, AnsiText& full) {
    wchar_t buffer[kLongestFullPath];
    const DWORD length = ::GetFullPathNameW(WideOf(path).c_str(), kLongestFullPath, buffer, nullptr);
    // On success the length leaves out the NUL; when the buffer is too small it is the size
    // needed. A value at or above the capacity therefore means that the buffer holds no usable
    // path.
    if (length == 0 || length >= kLongestFullPath) return false;
    full = Cp936Of(std::wstring_view(buffer, length));
    return true;
}

bool CurrentFolder(AnsiText& folder) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH) return false;
    folder = Cp936Of(std::wstring_view(buffer, length));
    // A drive root comes with its separator; callers add their own.
    if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\') folder.resize(2);
    return true;
}

bool ConvertUtf8ToCodePage936(ByteView utf8, AnsiText& ansi) {
    ansi.clear();
    if (utf8.size() > kLongestConvertedText || utf8.find('\0') != ByteView::npos) return false;
    std::wstring wide;
    // Goes through UTF-16, and either half can refuse: the first ill-formed UTF-8, the second a
    // character that code page 936 lacks.
    return WideOfUtf8(utf8, wide) && StrictCp936Of(wide, ansi);
}

bool ReadableFile::Open(const char* path) {
    // Close comes first, so a failed Open leaves no file open. As FILE_SHARE_WRITE is not given
    // below, the system itself keeps writers out, a rule the POSIX code has to enforce with its
    // own list.
    Close();
    // Deletable meanwhile: a session that ends takes the staged archive with it.
    return TakeOver(UniqueFile(::CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
                    handle_);
}

std::int64_t ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // Gives the read its own offset, split into two 32-bit halves: 0x100000010 becomes Offset
        // 0x10 and OffsetHigh 1. A read that starts at the end then fails with ERROR_HANDLE_EOF,
        // which counts as a normal end and not as an error.
        OVERLAPPED position = {};
        position.Offset = DWORD(offset + done);
        position.OffsetHigh = DWORD((offset + done) >> 32);
        // ReadFile takes a 32-bit count. A request of exactly 4 GiB would be cast to 0, so large
        // ones go in pieces of 1 GiB.
        const DWORD chunk = size - done > 0x40000000 ? 0x40000000 : DWORD(size - done);
        DWORD got = 0;
        if (!::ReadFile(AsHandle(handle_), static_cast<char*>(buffer) + done, chunk, &got, &position))
            return ::GetLastError() == ERROR_HANDLE_EOF ? std::int64_t(done) : -1;
        if (got == 0) break;
        done += got;
    }
    return std::int64_t(done);
}

bool ReadableFile::Size(std::uint64_t& size) const {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(AsHandle(handle_), &value)) return false;
    size = std::uint64_t(value.QuadPart);
    return true;
}

void ReadableFile::Close() {
    if (handle_ != kNoHandle) UniqueFile(AsHandle(handle_)).reset();
    handle_ = kNoHandle;
}

bool WritableFile::CreateNew(const char* path, std::uint32_t attributes) {
    Close();
    // Read-only only once kept: the system marks no read-only file for deletion.
    attributes_ = attributes;
    // Marking a file for deletion needs DELETE access on its handle, hence the extra right beside
    // GENERIC_WRITE.
    UniqueFile file(::CreateFileW(WideOf(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  attributes & ~FILE_ATTRIBUTE_READONLY, nullptr));
    // A file that cannot be marked is still created; marked_ is then false and Keep has no mark to
    // remove. This has to precede the move below, which empties `file`.
    marked_ = file && MarkForDeletion(file.get(), true);
    return TakeOver(std::move(file), handle_);
}

bool WritableFile::Keep() {
    // When this fails marked_ stays true, so the object still knows that the file will go when it
    // is closed.
    if (marked_ && !MarkForDeletion(AsHandle(handle_), false)) return false;
    marked_ = false;
    // Times left at zero mean "do not change", so times set earlier through SetTimes survive. Only
    // the attributes are applied, including the read-only bit that CreateNew held back.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes_;
    SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic);
    return true;
}

bool WritableFile::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        // Zero bytes written counts as a failure, because the loop would otherwise never end.
        if (!::WriteFile(AsHandle(handle_), bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool WritableFile::SetTimes(const FileTimes& times) {
    const FILETIME creation = AsFileTime(times.creation);
    const FILETIME access = AsFileTime(times.access);
    const FILETIME modification = AsFileTime(times.modification);
    return ::SetFileTime(AsHandle(handle_), &creation, &access, &modification) != FALSE;
}

void WritableFile::Close() {
    // For a file still marked, closing this handle is the moment when the system removes it.
    if (handle_ != kNoHandle) UniqueFile(AsHandle(handle_)).reset();
    handle_ = kNoHandle;
}

}  // namespace sfx::archive_fs
