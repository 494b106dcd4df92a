// Scratch folders, files and waits for the Windows tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace sfx::test {

// A new empty folder under C:\ (the default folder hard-wires drive C:),
// removed with everything in it at the end. Paths are code page 936 bytes,
// whatever the system's code page.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a trailing separator.
    const std::string& Path() const { return path_; }
    // Path() + "\" + relative.
    std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

private:
    std::string path_;
};

void RemoveTree(const std::string& path);
bool MakeFolders(const std::string& path);  // every missing level
bool WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// The file's size in bytes; -1 when it cannot be read.
std::int64_t FileSize(const std::string& path);
// A file of `size` zero bytes, written a piece at a time.
bool WriteZeroFile(const std::string& path, std::uint64_t size);
// Polls until the file exists; false when it did not appear in time.
bool WaitForFile(const std::string& path, DWORD milliseconds);

// True when the tests run under wine.
bool IsWine();
// Renames a file or folder, whoever holds it open (under wine).
bool MovePath(const std::string& from, const std::string& to);

// Links for the tests of what follows them. wine makes neither junctions nor
// Windows symbolic links: there a Unix symbolic link stands in, which wine
// follows as Windows follows a junction. False when none could be made.
bool MakeLink(const std::string& link, const std::string& target, bool folder);
// Removes the link itself, never what it points at.
void RemoveLink(const std::string& link, bool folder);
// `letter`: a drive standing for `folder` (subst; a dosdevices link under
// wine), until the object ends.
class MappedDrive {
public:
    MappedDrive(char letter, const std::string& folder);
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;
    bool Mapped() const { return mapped_; }

private:
    char letter_;
    bool mapped_ = false;
};

// What a shortcut file points at, as UTF-16 (COM initialised by the caller).
struct ShortcutContents {
    std::wstring target, description, workingFolder;
};
ShortcutContents ReadShortcut(const std::wstring& linkFile);

// The running test program's folder with a trailing "\", as code page 936 bytes.
std::string AnsiTestProgramFolder();
// The payload the installation tests pack, under `folder`: app\recorder.exe
// (the launch recorder, which notes that it was started) and docs\readme.txt.
bool MakeRecorderPayload(const std::string& folder);
// Code page 936 bytes as UTF-16.
std::wstring Widened(const std::string& ansi);

}  // namespace sfx::test
