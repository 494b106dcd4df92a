#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>
#include <shellapi.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <random>

#include "platform/platform.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx::packer {
namespace {

constexpr UINT kCodePage936 = 936;
// 369 years with 89 leap days are 134774 days of 86400 seconds.
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;

// Paths and names are UTF-8 here; ill-formed text gives an empty name, which
// the system refuses with its own reason.
std::wstring Wide(std::string_view utf8) {
    std::wstring wide;
    if (!WideOfUtf8(utf8, wide)) wide.clear();
    return wide;
}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
// `buffer`, hence the cast of a pointer to a pointer and the LocalFree. The closing full stop and
// line break are cut off, so that the text can end a longer message. A code without a text gives,
// for instance, "error 1234".
std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Utf8Of(std::wstring_view(buffer, length)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

// Call it straight after the failing call, since later system calls may overwrite the code.
std::string LastErrorText() { return ErrorText(GetLastError()); }

// Keeps the separator: C:\out\setup.exe gives C:\out\, and a bare setup.exe gives the current
// folder.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"/\\");
    if (separator == std::wstring::npos) return L".";
    return path.substr(0, separator + 1);
}

// A FILETIME counts steps of 100 nanoseconds, 10000000 to the second, from 1601.
// 116444736000000000 ticks are 11644473600 seconds and so give 0, the start of 1970. The
// subtraction is signed, so earlier times come out negative.
std::int64_t UnixTime(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return std::int64_t(ticks / 10000000u) - std::int64_t(kSecondsFrom1601To1970);
}

}  // namespace

std::optional<AnsiText> EncodeCodePage936(std::string_view utf8) {
    std::wstring wide;
    AnsiText text;
    if (!WideOfUtf8(utf8, wide) || !StrictCp936Of(wide, text)) return std::nullopt;
    return text;
}

// Every byte, NULs included, as the posix build decodes it (WideOf would stop
// at a NUL, as the installer's window does).
std::string DecodeCodePage936(ByteView ansi) {
    // The system call takes its length as an int and treats a length of zero as an error, so both
    // cases end here.
    if (ansi.empty() || ansi.size() > INT_MAX) return {};
    // The first call only counts the UTF-16 units, the second fills them in. Without
    // MB_ERR_INVALID_CHARS among the flags, bytes that do not decode do not make the call fail.
    const int size = MultiByteToWideChar(kCodePage936, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(kCodePage936, 0, ansi.data(), int(ansi.size()), wide.data(), size);
    return Utf8Of(wide);
}

bool ReadFileInPieces(const std::string& path, const std::function<bool(ByteView)>& consume, std::string& error) {
    // Sharing for writing lets a file be read that another program holds open for writing.
    UniqueFile file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        error = "cannot open " + path + ": " + LastErrorText();
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            error = "cannot read " + path + ": " + LastErrorText();
            return false;
        }
        // A successful read of zero bytes is the end of the file, so `consume` never gets an empty
        // piece. The result is true as well when `consume` stops the reading.
        if (got == 0 || !consume(ByteView(buffer, got))) return true;
    }
}

// Windows names every file; it goes by its deletion mark instead.
void NameScratchFilesAlways(bool) {}

ScratchFile::~ScratchFile() {
    // The handle goes first: it was opened without sharing, so deleting by name would fail while
    // it is open. After MoveTo has succeeded both the handle and the name are gone and nothing
    // happens here.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // marked: the system removes it
    if (!markedForDeletion_ && !path_.empty()) DeleteFileW(Wide(path_).c_str());
}

bool ScratchFile::Create(const std::string& beside, std::string& error) {
    beside_ = beside;
    wchar_t temporary[MAX_PATH + 1];
    // Besides choosing a name, this creates an empty file under it, as the number passed is 0. It
    // lies in the target's folder so that MoveTo can be a plain rename on one volume.
    if (GetTempFileNameW(FolderOf(Wide(beside)).c_str(), L"sfx", 0, temporary) == 0) {
        error = "cannot create a temporary file beside " + beside + ": " + LastErrorText();
        return false;
    }
    // Set before the file is opened: should that fail, the destructor still removes the empty file
    // by this name.
    path_ = Utf8Of(temporary);
    // CREATE_ALWAYS takes over the empty file that exists already. DELETE access is what Windows
    // demands for setting a deletion mark through a handle; a share mode of 0 keeps others out
    // while it is open.
    const HANDLE file = CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create a temporary file beside " + beside + ": " + LastErrorText();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // A file system that takes no mark still gets the file removed by the destructor.
    markedForDeletion_ = MarkForDeletion(file, true);
    return true;
}

bool ScratchFile::WriteAt(std::uint64_t offset, ByteView bytes, std::string& error) {
    while (!bytes.empty()) {
        // The position travels with each write, so pieces may come in any order. Offset
        // 0x100000200 is split into 0x200 and a high part of 1.
        OVERLAPPED position = {};
        position.Offset = DWORD(offset);
        position.OffsetHigh = DWORD(offset >> 32);
        // WriteFile counts in 32 bits, so larger pieces are cut at 1 GiB: 2.5 GiB take writes of
        // 1, 1 and 0.5 GiB if each is carried out in full. Writing nothing counts as failure, or
        // the loop would never end.
        const DWORD chunk = DWORD(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), chunk, &written, &position) ||
            written == 0) {
            error = LastErrorText();
            return false;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

// The handle stays open, as closing it would delete a marked file.
bool ScratchFile::Finish(bool durable, std::string& error) {
    if (durable && !FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
        error = LastErrorText();
        return false;
    }
    return true;
}

bool ScratchFile::MoveTo(const std::string& path, std::string& error) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // The mark must go before the handle does. If it cannot be lifted, handle and mark stay as
    // they are, and the destructor's closing removes the file.
    if (markedForDeletion_ && !MarkForDeletion(file, false)) {
        error = "cannot write " + path + ": " + LastErrorText();
        return false;
    }
    markedForDeletion_ = false;
    CloseHandle(file);
    // Keeps the destructor from closing the handle a second time.
    handle_ = -1;
    // The move goes by name and needs the unshared handle closed. Copying is not allowed for, so a
    // `path` on another volume fails. Write-through makes the call return only when the move has
    // reached the disk.
    if (!MoveFileExW(Wide(path_).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot write " + path + ": " + LastErrorText();
        return false;  // the destructor removes the file by its name
    }
    // The scratch name no longer exists; an empty `path_` tells the destructor that nothing is
    // left to remove.
    path_.clear();
    return true;
}

// Gives up the object's handle, so writing, finishing and mapping through the object must be done
// before. `path_` stays set, and by it the destructor deletes the file; readers must have closed
// it by then.
bool ScratchFile::PathForReading(std::string& path, std::string& error) {
    // Nothing opens a file marked for deletion, nor one open with no sharing.
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (markedForDeletion_ && !MarkForDeletion(file, false)) {
        error = LastErrorText();
        return false;
    }
    markedForDeletion_ = false;
    CloseHandle(file);
    handle_ = -1;
    path = path_;
    return true;
}

bool ListFolder(const std::string& path, std::vector<FolderItem>& items, std::string& error) {
    WIN32_FIND_DATAW found;
    const HANDLE first =
        FindFirstFileExW((Wide(path) + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // INVALID_HANDLE_VALUE is not null, so it is turned into null for the test below.
    const UniqueFindHandle search(first == INVALID_HANDLE_VALUE ? nullptr : first);
    if (!search) {
        error = "cannot open folder " + path + ": " + LastErrorText();
        return false;
    }
    items.clear();
    bool ok = true;
    do {
        const std::wstring name = found.cFileName;
        // In a do-while loop `continue` goes to the condition, so the search still advances.
        if (name == L"." || name == L"..") continue;
        FolderItem item;
        item.name = Utf8Of(name);
        // Windows allows unpaired surrogates in names, which UTF-8 cannot carry. A name that does
        // not survive the way there and back would later lead to another file or none, so the
        // listing fails instead.
        if (Wide(item.name) != name) {
            error = "a name in folder " + path + " is not valid UTF-16";
            ok = false;
            break;
        }
        const DWORD attributes = found.dwFileAttributes;
        // Tested first because a junction has the directory attribute as well; it would otherwise
        // pass for a folder and be walked into.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            item.kind = ItemKind::Other;
            item.otherKind = "a link or junction";
        } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
            item.kind = ItemKind::Other;
            item.otherKind = "a device";
        } else {
            item.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ItemKind::Folder : ItemKind::File;
        }
        item.modifiedTime = UnixTime(found.ftLastWriteTime);
        item.size = (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        item.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        item.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        items.push_back(std::move(item));
    } while (FindNextFileW(search.get(), &found));
    // FindNextFileW answers false both at the end and on failure, and only the error code tells
    // which. After a `break` the code means nothing here, hence the test of `ok` first.
    if (ok && GetLastError() != ERROR_NO_MORE_FILES) {
        error = "cannot list folder " + path + ": " + LastErrorText();
        ok = false;
    }
    return ok;
}

MappedFile::~MappedFile() {
    if (data_) UnmapViewOfFile(data_);
}

bool MappedFile::Open(const std::string& path, std::string& error) {
    // Only reading is shared, so this fails while another program has the file open for writing.
    UniqueFile file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = "cannot open " + path + ": " + LastErrorText();
        return false;
    }
    return Map(reinterpret_cast<std::intptr_t>(file.get()), path, error);
}

bool MappedFile::Open(const ScratchFile& file, std::string& error) {
    // Goes through the scratch file's own handle, because a second open by name would be refused.
    // The handle remains the scratch file's.
    return Map(file.handle_, "the scratch file beside " + file.beside_, error);
}

bool MappedFile::Map(std::intptr_t handle, const std::string& shown, std::string& error) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        error = "cannot read " + shown + ": " + LastErrorText();
        return false;
    }
    // Windows makes no mapping of an empty file, so it succeeds with `data_` null and Bytes()
    // empty.
    if (size.QuadPart == 0) return true;
    // Matters in a 32-bit process, where a size of 5 GiB would be cut to 1 GiB by the conversion
    // below.
    if (std::uint64_t(size.QuadPart) > SIZE_MAX) {
        error = shown + " is too large to read in this process";
        return false;
    }
    UniqueHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    // Zero for the length maps the file to its end. The view keeps the mapping alive by itself, so
    // neither handle is needed afterwards.
    const void* view = mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!view) {
        error = "cannot map " + shown + ": " + LastErrorText();
        return false;
    }
    data_ = static_cast<const char*>(view);
    size_ = std::size_t(size.QuadPart);
    return true;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    // `argv` arrives in the process's code page, which may lack some characters, so the wide
    // command line is split afresh; `argv` serves only if that fails. The result is one block,
    // released by a single LocalFree.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = Wide(name);
    // Asked without a buffer, the call counts the terminator; when it fills one, it does not. The
    // value abc gives 4 here and 3 below. A variable that is set but empty gives 1, while 0 means
    // there is none.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The value grew between the two calls, and `length` is the size now needed.
    if (length >= size) return std::nullopt;
    value.resize(length);
    return Utf8Of(value);
}

std::string OwnProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A path that does not fit is cut and the full buffer size returned, so a length equal to it
    // means failure.
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return Utf8Of(path.substr(0, path.find_last_of(L"\\/") + 1));
}

std::optional<std::uint64_t> SizeOfFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return std::nullopt;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    // No access asked for: only the file's information is read. Backup
    // semantics open folders too.
    UniqueFile file(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    // The index identifies a file only within its volume, so both numbers are returned.
    if (!file || !GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
    // out first or a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ShellIsWindowsCmd() { return true; }

CommandOutcome RunShellCommand(const std::string& commandLine, std::string& error) {
    CommandOutcome outcome;
    std::cout.flush();
    std::cerr.flush();
    // cmd.exe from the system folder, never one found through the current folder or PATH.
    wchar_t system[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        error = "cannot find the system folder: " + LastErrorText();
        return outcome;
    }
    const std::wstring shell = std::wstring(system, length) + L"\\cmd.exe";
    // /d: no AutoRun commands; /v:off: ! stays a plain character; /s: the
    // quotes around the line are removed and the rest is taken as it is.
    std::wstring line = L"cmd.exe /d /v:off /s /c \"" + Wide(commandLine) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        error = "cannot run cmd.exe: " + LastErrorText();
        return outcome;
    }
    const UniqueHandle process(started.hProcess), thread(started.hThread);
    outcome.started = true;
    DWORD code = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &code)) {
        error = "cannot wait for the command: " + LastErrorText();
        return outcome;
    }
    outcome.exitCode = int(code);
    return outcome;
}

namespace {

// Ctrl-C and Ctrl-Break reach every program of the console: the command gets
// them, and this program ends once it has cleaned up.
LONG g_waitDepth = 0;
volatile LONG g_eventCame = 0;

BOOL WINAPI NoteConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&g_eventCame, 1);
    return TRUE;
}

}  // namespace

EndingSignalsWait::EndingSignalsWait() {
    if (g_waitDepth++ == 0) {
        InterlockedExchange(&g_eventCame, 0);
        SetConsoleCtrlHandler(NoteConsoleEvent, TRUE);
    }
}

EndingSignalsWait::~EndingSignalsWait() {
    if (--g_waitDepth != 0) return;
    SetConsoleCtrlHandler(NoteConsoleEvent, FALSE);
    if (g_eventCame) ExitProcess(STATUS_CONTROL_C_EXIT);
}

namespace {

void FreeLocalMemory(void* memory) { LocalFree(memory); }

// The folder of `file` made absolute, with its trailing separator.
bool FullFolderWithSeparator(const std::string& file, std::wstring& folder, std::string& error) {
    const std::wstring wide = Wide(file);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        error = "cannot find the folder of " + file + ": " + LastErrorText();
        return false;
    }
    full.resize(length);
    folder = FolderOf(full);
    return true;
}

}  // namespace

bool FullFolderOf(const std::string& file, std::string& folder, std::string& error) {
    std::wstring full;
    if (!FullFolderWithSeparator(file, full, error)) return false;
    // A root keeps its separator: C:\ .
    if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    folder = Utf8Of(full);
    return true;
}

bool MakePrivateFolder(const std::string& beside, std::string& folder, std::string& error) {
    std::wstring parent;
    if (!FullFolderWithSeparator(beside, parent, error)) return false;
    // Only the system, administrators and the owner (this account) may reach
    // the folder and what is made in it, whoever may write the output's folder.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr)) {
        error = "cannot make a folder beside " + beside + ": " + LastErrorText();
        return false;
    }
    const UniqueAny<void*, FreeLocalMemory> ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"%08x", unsigned(random()));
        const std::wstring path = parent + L".sfxpack-sign-" + suffix;
        if (CreateDirectoryW(path.c_str(), &security)) {
            folder = Utf8Of(path);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = "cannot make a folder beside " + beside + ": " + LastErrorText();
    return false;
}

bool RemoveEntry(const std::string& path, std::string& error) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // A junction or a folder link is removed as the link, by RemoveDirectory.
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str())
                                                                 : DeleteFileW(wide.c_str());
    if (!removed) {
        error = "cannot remove " + path + ": " + LastErrorText();
        return false;
    }
    return true;
}

bool ReplaceWith(const std::string& from, const std::string& to, std::string& error) {
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot write " + to + ": " + LastErrorText();
        return false;
    }
    return true;
}

// A code page of 0 means there is no console; then nothing is changed here or restored by the
// destructor. The code page belongs to the console and would otherwise outlast the program.
Utf8Console::Utf8Console() : previousCodePage_(GetConsoleOutputCP()) {
    if (previousCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
    if (previousCodePage_ != 0) SetConsoleOutputCP(previousCodePage_);
}

bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so output sent to a file or pipe gives
    // false.
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

}  // namespace sfx::packer
