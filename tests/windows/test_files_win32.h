// Scratch folders, files and waits for the Windows tests.
#pragma once

#include <windows.h>

#include <string>

namespace sfx::test {

// A new empty folder under C:\ (the default folder hard-wires drive C:),
// removed with everything in it at the end. Paths are code page 936 bytes.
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
// Polls until the file exists; false when it did not appear in time.
bool WaitForFile(const std::string& path, DWORD milliseconds);

// The running test program's folder with a trailing "\", as ANSI bytes.
std::string AnsiTestProgramFolder();
std::wstring Widened(const std::string& ansi);

}  // namespace sfx::test
