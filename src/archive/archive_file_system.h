// The file system as the archive code sees it: the few calls it makes, with
// Win32 meanings. Paths are code page 936 texts with '\' separators (with
// what code page 936 lacks carried as utils/wide_text.h says), attributes
// are Win32 attribute bits and times are FILETIME counts.
// archive_file_system_win32.cpp (the installer's) and
// archive_file_system_posix.cpp (native tests, fuzzing, sfxpack on Linux)
// implement it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utils/bytes.h"

namespace sfx::archive_fs {

constexpr std::uint32_t kReadOnlyAttribute = 0x01;
constexpr std::uint32_t kHiddenAttribute = 0x02;
constexpr std::uint32_t kSystemAttribute = 0x04;
constexpr std::uint32_t kFolderAttribute = 0x10;
constexpr std::uint32_t kArchiveAttribute = 0x20;
constexpr std::uint32_t kNormalAttribute = 0x80;

// 100-ns intervals since 1601-01-01 UTC, as in a FILETIME.
struct FileTimes {
    std::uint64_t creation = 0;
    std::uint64_t access = 0;
    std::uint64_t modification = 0;
};

// True when a file or folder (or anything else) is at the path.
bool PathExists(const char* path);
// Creates one folder; false when it exists already or cannot be made.
bool CreateFolder(const char* path);
bool SetPathAttributes(const char* path, std::uint32_t attributes);
bool DeleteFileAt(const char* path);
// Moves the file at `from` to `to` in one step, replacing a file there; false
// where Windows refuses: a folder, a read-only or held file at `to`.
bool ReplaceFileAt(const char* from, const char* to);
// The absolute, normalised path the system would use for `path` (in the
// system's own spelling), or false.
bool FullPath(const char* path, AnsiText& full);
// The process's current folder, without a trailing separator.
bool CurrentFolder(AnsiText& folder);
// Code page 936 bytes of UTF-8 text; false for ill-formed UTF-8, a NUL, or a
// character code page 936 cannot write (no best-fit substitutes).
bool ConvertUtf8ToCodePage936(ByteView utf8, AnsiText& ansi);

// A file open for reading; others may read it but not write it meanwhile.
class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile() { Close(); }
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // The file must exist.
    bool Open(const char* path);
    bool IsOpen() const { return handle_ != kNoHandle; }
    // Number of bytes read at `offset` (fewer only at the end), or -1.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
    bool Size(std::uint64_t& size) const;
    void Close();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;
};

// A file open for writing with no sharing.
class WritableFile {
public:
    WritableFile() = default;
    ~WritableFile() { Close(); }
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;

    // Creates the file with `attributes`; false when anything is at the path.
    // On Windows it is marked for deletion until kept, so that the system
    // removes it however the process ends.
    bool CreateNew(const char* path, std::uint32_t attributes);
    // Takes the mark off (a read-only file gets its attribute only now); false
    // when the file stays marked.
    bool Keep();
    bool Write(const void* data, std::size_t size);
    bool SetTimes(const FileTimes& times);
    void Close();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;
#if defined(_WIN32)
    // What Keep gives the file, and whether it is marked for deletion.
    std::uint32_t attributes_ = 0;
    bool marked_ = false;
#endif
};

}  // namespace sfx::archive_fs
