/*
 * Gives the Windows tests their scratch trees, file reads and writes, polling waits, links, extra
 * drives and shortcut reading. Narrow paths are widened before they reach the wide Win32 calls.
 * Moves, links and drives have two routes: plain Win32 calls on Windows, and Unix programs under
 * wine. On the wine route a path is first translated to its Unix form, RunUnix starts the tool,
 * and WaitForPath then watches for the effect, because a successful start says nothing about the
 * result.
 */
#include "test_files_win32.h"

#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx::test {

// The folder's name is fixed per test, so whatever an interrupted earlier run left there is
// cleared before the folder is made anew.
ScratchFolder::ScratchFolder(const std::string& name) : path_("C:\\sfxkit-test-" + name) {
    RemoveTree(path_);
    MakeFolders(path_);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

namespace {

// Works depth first, because RemoveDirectoryW takes only empty folders. For a path that does not
// exist the search and the removal simply fail, so callers need not check first.
void RemoveTreeWide(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (found != INVALID_HANDLE_VALUE) {
        // Scoped to this block so that the search is closed before RemoveDirectoryW below: an open
        // search can keep the folder from going.
        UniqueFindHandle search(found);
        do {
            const std::wstring name = entry.cFileName;
            // In a do-while, continue still runs the FindNextFileW condition, so the search
            // advances. Following ".." would climb out of the tree.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // A link goes as itself: what it points at is not the tree's.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveLink(Cp936Of(child), entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeWide(child);
            else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only files too
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    RemoveDirectoryW(path.c_str());
}

// Under wine, the Unix path of `path`; empty elsewhere.
std::string UnixPathOf(const std::wstring& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    // Only wine's kernel32 exports this function, so a null result also serves IsWine as the sign
    // of real Windows.
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return {};
    char* name = unixFileName(path.c_str());
    if (!name) return {};
    std::string text = name;
    // wine allocates the name on the process heap and leaves freeing it to the caller, hence the
    // copy into text first.
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}


// The Unix path of a path that need not exist yet: its folder's, and its name.
std::string UnixPathOfNew(const std::string& path) {
    // Only the folder is translated and the last name is appended as text: for "C:\a\new" that is
    // the Unix path of "C:\a" plus "/new". The folder itself must exist.
    const std::size_t separator = path.rfind('\\');
    if (separator == std::string::npos) return {};
    const std::string folder = UnixPathOf(Widened(path.substr(0, separator)));
    return folder.empty() ? folder : folder + "/" + std::string(Utf8Of(Widened(path.substr(separator + 1))));
}

std::wstring WideOfUtf8(const std::string& utf8) {
    // One wide character per byte is always enough: three UTF-8 bytes give one UTF-16 unit, four
    // give two. The returned count then trims the rest.
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(std::size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()))));
    return wide;
}

// wine starts Unix programs too: `program` is a Unix path, `arguments` UTF-8.
// Their process handles cannot be waited on: callers wait for the effect.
bool RunUnix(const std::string& program, const std::vector<std::string>& arguments) {
    // Z: is wine's usual drive for the Unix root, so "/bin/mv" becomes "Z:\bin\mv".
    std::wstring application = L"Z:" + Widened(program);
    for (wchar_t& c : application)
        if (c == L'/') c = L'\\';
    // CreateProcessW may write into its command line, so it gets a modifiable string of its own.
    // Arguments are quoted but not escaped: spaces are fine, quotes inside them are not.
    std::wstring commandLine = application;
    for (const std::string& argument : arguments) commandLine += L" \"" + WideOfUtf8(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    UniqueHandle process(started.hProcess), thread(started.hThread);
    return true;
}

// Polls for `path` to exist (or, with `exists` false, to be gone).
bool WaitForPath(const std::wstring& path, bool exists) {
    // Gives up after ten seconds. The unsigned difference stays right when the tick count wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(20))
        if ((GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == exists) return true;
    return false;
}

}  // namespace

bool IsWine() { return !UnixPathOf(L"C:\\").empty(); }

bool MovePath(const std::string& from, const std::string& to) {
    if (!IsWine()) return MoveFileW(Widened(from).c_str(), Widened(to).c_str()) != 0;
    // A Unix rename: wine's services keep folders such as the Windows
    // folder's Temp open, which Windows' own rename would refuse.
    const std::string unixFrom = UnixPathOf(Widened(from)), unixTo = UnixPathOfNew(to);
    // `to` must not exist beforehand: the wait would be met at once, and mv would put the source
    // inside an existing folder.
    return !unixFrom.empty() && !unixTo.empty() && RunUnix("/bin/mv", {unixFrom, unixTo}) &&
           WaitForPath(Widened(to), true);
}

bool MakeLink(const std::string& link, const std::string& target, bool folder) {
    if (IsWine()) {
        const std::string unixTarget = UnixPathOf(Widened(target));
        const std::string unixLink = UnixPathOfNew(link);
        return !unixTarget.empty() && !unixLink.empty() && RunUnix("/bin/ln", {"-s", unixTarget, unixLink}) &&
               WaitForPath(Widened(link), true);
    }
    // Windows records in the link whether it stands for a folder, so `folder` must match the
    // target here and again in RemoveLink.
    return CreateSymbolicLinkW(Widened(link).c_str(), Widened(target).c_str(),
                               (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 2 /* unprivileged create */) != 0;
}

void RemoveLink(const std::string& link, bool folder) {
    if (IsWine()) {
        // Built from the folder and the name, so the link need not lead anywhere. rm without -r
        // unlinks the link and leaves its target alone.
        const std::string unixLink = UnixPathOfNew(link);
        if (!unixLink.empty() && RunUnix("/bin/rm", {"-f", unixLink})) WaitForPath(Widened(link), false);
        return;
    }
    if (folder)
        RemoveDirectoryW(Widened(link).c_str());
    else
        DeleteFileW(Widened(link).c_str());
}

MappedDrive::MappedDrive(char letter, const std::string& folder) : letter_(letter) {
    const std::wstring drive = {wchar_t(letter), L':'};
    if (!IsWine()) {
        // The definition outlives this process unless it is removed, which is the destructor's
        // work.
        mapped_ = DefineDosDeviceW(0, drive.c_str(), Widened(folder).c_str()) != 0;
        return;
    }
    // dosdevices/c: is the C: drive's link: its neighbour names the new drive.
    std::string devices = UnixPathOf(L"C:\\");
    // For example, ".../dosdevices/c:/" is cut to ".../dosdevices/", and letter 'X' (0x58 | 0x20 =
    // 0x78, 'x') makes it ".../dosdevices/x:".
    const std::size_t at = devices.rfind("/c:");
    if (at == std::string::npos) return;
    devices.resize(at + 1);
    // -n with -f replaces a link already there; without -n, ln would follow it and create the new
    // link inside the folder it points at.
    mapped_ = RunUnix("/bin/ln", {"-sfn", UnixPathOf(Widened(folder)), devices + char(letter | 0x20) + ":"}) &&
              WaitForPath(drive + L"\\", true);
}

MappedDrive::~MappedDrive() {
    const std::wstring drive = {wchar_t(letter_), L':'};
    if (!IsWine()) {
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
        return;
    }
    std::string devices = UnixPathOf(L"C:\\");
    const std::size_t at = devices.rfind("/c:");
    if (at != std::string::npos && RunUnix("/bin/rm", {"-f", devices.substr(0, at + 1) + char(letter_ | 0x20) + ":"}))
        WaitForPath(drive + L"\\", false);
}

void RemoveTree(const std::string& path) { RemoveTreeWide(WideOf(path)); }

bool MakeFolders(const std::string& path) {
    const std::wstring wide = WideOf(path);
    // The search starts at 3 to skip "C:\". "C:\a\b\" makes C:\a, then C:\a\b, and the last call
    // finds the folder present, which counts as success. Results inside the loop are ignored
    // because existing levels are normal, and a missing one makes the last call fail.
    for (std::size_t separator = wide.find(L'\\', 3); separator != std::wstring::npos;
         separator = wide.find(L'\\', separator + 1))
        CreateDirectoryW(wide.substr(0, separator).c_str(), nullptr);
    return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(WideOf(path).c_str(), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

// A file that cannot be opened reads as an empty string, just as an empty file does; FileExists
// tells them apart.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(WideOf(path).c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(WideOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WideOf(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 0
    // give 4294967296.
    return (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool WriteZeroFile(const std::string& path, std::uint64_t size) {
    UniqueFile file(CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const std::string zeros(std::size_t(16) << 20, '\0');
    for (std::uint64_t done = 0; done < size;) {
        // The minimum is taken in 64 bits before narrowing, so sizes over 4 GB are not cut. 540
        // MiB takes 33 full pieces of 16 MiB and one of 12.
        const DWORD part = DWORD(std::min<std::uint64_t>(size - done, zeros.size()));
        DWORD written = 0;
        if (!WriteFile(file.get(), zeros.data(), part, &written, nullptr) || written != part) return false;
        done += part;
    }
    return true;
}

bool WaitForFile(const std::string& path, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // The file is looked for before the clock, so even a wait of 0 ms checks once. Existence is
    // all that is awaited: its writer may not have finished.
    while (!FileExists(path)) {
        if (GetTickCount() - start >= milliseconds) return false;
        Sleep(20);
    }
    return true;
}

// Stops at the first step that fails and returns the fields still empty.
ShortcutContents ReadShortcut(const std::wstring& linkFile) {
    ShortcutContents contents;
    IShellLinkW* created = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&created))))
        return contents;
    UniqueInterface<IShellLinkW> link(created);
    IPersistFile* file = nullptr;
    if (FAILED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return contents;
    UniqueInterface<IPersistFile> persist(file);
    if (FAILED(persist.get()->Load(linkFile.c_str(), STGM_READ))) return contents;
    // Wine keeps the link's path text in the ANSI code page only (a name that
    // code page lacks reads back as "?"); the item list it opens by is whole.
    wchar_t text[MAX_PATH] = {};
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(link.get()->GetIDList(&items)) && items) {
        SHGetPathFromIDListW(items, text);
        CoTaskMemFree(items);
    }
    contents.target = text;
    link.get()->GetDescription(text, MAX_PATH);
    contents.description = text;
    link.get()->GetWorkingDirectory(text, MAX_PATH);
    contents.workingFolder = text;
    return contents;
}

std::string AnsiTestProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The + 1 keeps the trailing separator, so callers append a file name directly.
    return Cp936Of(folder.substr(0, folder.find_last_of(L'\\') + 1));
}

bool MakeRecorderPayload(const std::string& folder) {
    // The folders come first because CopyFileA creates none; the recorder must lie beside the test
    // program.
    return MakeFolders(folder + "\\app\\") && MakeFolders(folder + "\\docs\\") &&
           CopyFileA((AnsiTestProgramFolder() + "sfx_launch_recorder.exe").c_str(),
                     (folder + "\\app\\recorder.exe").c_str(), FALSE) &&
           WriteFileBytes(folder + "\\docs\\readme.txt", "read me");
}

std::wstring Widened(const std::string& ansi) { return WideOf(ansi); }

}  // namespace sfx::test
