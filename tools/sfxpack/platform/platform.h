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

// The size of the regular file at `path`; nothing for anything else (a pipe
// or device tells no size) or when it cannot be looked at.
std::optional<std::uint64_t> SizeOfFile(const std::string& path);

enum class ReadOutcome { Read, Failed, TooLarge };

// The whole file when it holds at most `largest` bytes. Its size is looked at
// first, so that a larger file is refused unread; one that tells no size (a
// pipe, a device) is read until it passes `largest`. On TooLarge `size` is the
// size found: the file's, or `largest` + 1 when it told none.
inline ReadOutcome ReadFileUpTo(const std::string& path, std::uint64_t largest, ByteBuffer& contents,
                                std::uint64_t& size, std::string& error) {
    contents.clear();
    if (const std::optional<std::uint64_t> known = SizeOfFile(path); known && *known > largest) {
        size = *known;
        return ReadOutcome::TooLarge;
    }
    bool tooLarge = false;
    const bool read = ReadFileInPieces(
        path,
        [&](ByteView piece) {
            tooLarge = piece.size() > largest - contents.size();
            if (!tooLarge) contents.append(piece);
            return !tooLarge;
        },
        error);
    if (!tooLarge) return read ? ReadOutcome::Read : ReadOutcome::Failed;
    contents.clear();
    size = largest + 1;
    return ReadOutcome::TooLarge;
}

// What tells one file from another whatever path or link names it: device
// and inode number on POSIX, volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// The file or folder `path` names (links followed); nothing when there is none
// or it cannot be opened.
std::optional<FileIdentity> IdentityOf(const std::string& path);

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

class ScratchFile;

// A whole file mapped read-only; the view stays valid while the object lives.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Open(const std::string& path, std::string& error);
    // The finished scratch file, through its own handle (it may have no name).
    bool Open(const ScratchFile& file, std::string& error);
    ByteView Bytes() const { return ByteView(data_, size_); }

private:
    bool Map(std::intptr_t handle, const std::string& shown, std::string& error);

    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file of this program's own in the folder of `beside`, which goes again
// however the program ends until MoveTo puts it in place: on Linux a file
// with no name (or, where the file system makes none, one removed by a
// signal handler); on Windows one marked for deletion while its handle is open.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Create(const std::string& beside, std::string& error);
    // WriteAt and Finish give the system's reason alone when they fail.
    bool WriteAt(std::uint64_t offset, ByteView bytes, std::string& error);
    // Ends the writing, flushed to the disk first when `durable`; the file
    // stays open for MappedFile and MoveTo.
    bool Finish(bool durable, std::string& error);
    // Makes the finished file executable and puts it in place as `path`,
    // replacing what is there. No mapping of it may be open (Windows renames
    // no mapped file).
    bool MoveTo(const std::string& path, std::string& error);
    // A path by which others may open the finished file for reading while
    // the object lives (Windows: it loses its deletion mark and is removed by
    // the destructor alone).
    bool PathForReading(std::string& path, std::string& error);

private:
    friend class MappedFile;

    std::string beside_;
    std::string path_;  // empty while the file has no name
    std::intptr_t handle_ = -1;
    int guardSlot_ = -1;              // POSIX: where a signal handler finds the name
    bool markedForDeletion_ = false;  // Windows
};

// Scratch files get a name from the start on Linux, as where the file system
// makes no unnamed ones; lets tests take that path.
void NameScratchFilesAlways(bool always);

// A command line run by the system's shell: /bin/sh -c on POSIX systems,
// cmd.exe /d /v:off /s /c from the system folder on Windows. It shares this
// program's standard input, output and error.
struct CommandOutcome {
    bool started = false;
    int exitCode = -1;     // when it ended by itself
    int endedBySignal = 0;  // POSIX: the signal that ended it
};
CommandOutcome RunShellCommand(const std::string& commandLine, std::string& error);
// Whether RunShellCommand hands its line to cmd.exe (else to sh).
bool ShellIsWindowsCmd();

// While the object lives, the signals and console events that end this
// program (Ctrl-C, SIGTERM, ...) wait until it is gone (a command run
// meanwhile gets them as usual), so that what was made meanwhile can be
// removed first.
class EndingSignalsWait {
public:
    EndingSignalsWait();
    ~EndingSignalsWait();
    EndingSignalsWait(const EndingSignalsWait&) = delete;
    EndingSignalsWait& operator=(const EndingSignalsWait&) = delete;
};

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The absolute path of the folder that holds `file` (which need not exist),
// without a trailing separator but for a root.
bool FullFolderOf(const std::string& file, std::string& folder, std::string& error);
// A new folder that only this user can open, in the folder of `beside`; its
// absolute path, without a trailing separator.
bool MakePrivateFolder(const std::string& beside, std::string& folder, std::string& error);
// Removes the file, the empty folder or the link (never what it leads to) at `path`.
bool RemoveEntry(const std::string& path, std::string& error);
// Makes the file at `from` executable, flushed to the disk, and puts it in
// place as `to` (on the same volume), replacing what is there.
bool ReplaceWith(const std::string& from, const std::string& to, std::string& error);

// The program's arguments after its name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);
std::optional<std::string> EnvironmentValue(const char* name);
// The folder of the running program, with a trailing separator; empty when
// the system does not tell.
std::string OwnProgramFolder();
bool IsRegularFile(const std::string& path);
bool IsFolder(const std::string& path);
// Standard output, or the standard error, is a terminal (progress is drawn only there).
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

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
