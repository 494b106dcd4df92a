// What sfxpack needs from the operating system. Paths and texts are UTF-8 on
// every platform; the *_posix.cpp and *_win32.cpp files implement this.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/bytes.h"

namespace sfx::packer {

// Code page 936 bytes of valid UTF-8 text, or nothing when some character
// has no code page 936 form (no best-fit substitutes).
std::optional<AnsiText> EncodeCodePage936(std::string_view utf8);
// UTF-8 of code page 936 bytes; bytes that do not decode become U+FFFD.
std::string DecodeCodePage936(ByteView ansi);

// Hands the file to `consume` piece by piece (never all of it at once); stops
// when `consume` answers false. False with a reason when the file cannot be read.
bool ReadFileInPieces(const std::string& path, const std::function<bool(ByteView)>& consume, std::string& error);

inline bool ReadWholeFile(const std::string& path, ByteBuffer& contents, std::string& error) {
    contents.clear();
    return ReadFileInPieces(
        path,
        [&contents](ByteView piece) {
            contents.append(piece);
            return true;
        },
        error);
}

enum class ItemKind { File, Folder, Other };

struct FolderItem {
    std::string name;  // UTF-8, a single path component
    ItemKind kind = ItemKind::Other;
    std::string otherKind;          // for Other: what it is, e.g. "a symbolic link"
    std::int64_t modifiedTime = 0;  // seconds since 1970-01-01 UTC
    std::uint64_t size = 0;
    bool readOnly = false;
    bool hidden = false;  // only Windows has the attribute
};

// The items of one folder, without "." and "..", in no particular order.
// Links are reported as Other, never followed.
bool ListFolder(const std::string& path, std::vector<FolderItem>& items, std::string& error);

// A whole file mapped read-only; the view stays valid while the object lives.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Open(const std::string& path, std::string& error);
    ByteView Bytes() const { return ByteView(data_, size_); }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file of this program's own in the folder of `beside`, removed again when
// the object goes unless MoveTo put it in place.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Create(const std::string& beside, std::string& error);
    const std::string& Path() const { return path_; }
    // WriteAt and Close give the system's reason alone when they fail.
    bool WriteAt(std::uint64_t offset, ByteView bytes, std::string& error);
    // Closes the file, flushed to the disk first when `durable`; the file
    // itself stays until the object goes.
    bool Close(bool durable, std::string& error);
    // Makes the closed file executable and renames it to `path`.
    bool MoveTo(const std::string& path, std::string& error);

private:
    std::string path_;
    std::intptr_t handle_ = -1;
};

// The program's arguments after its name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);
std::optional<std::string> EnvironmentValue(const char* name);
// The folder of the running program, with a trailing separator; empty when
// the system does not tell.
std::string OwnProgramFolder();
bool IsRegularFile(const std::string& path);
bool IsFolder(const std::string& path);
// Standard output is a terminal (progress bars are drawn only there).
bool StandardOutputIsTerminal();

// Lets the console show UTF-8 output while the object lives.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned previousCodePage_ = 0;
};

}  // namespace sfx::packer
