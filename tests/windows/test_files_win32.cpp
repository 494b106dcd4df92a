/*
 * Gives the Windows tests their disk work: making and deleting folder trees, writing, reading and
 * measuring files, polling for one, and reading back a shortcut. Narrow paths go through WideOf
 * and then to wide Win32 calls or streams, so names do not depend on the system's ANSI code page.
 * Failures come back as false, -1 or empty contents rather than exceptions, and deletion reports
 * nothing, so a test must check the result it relies on.
 */
#include "test_files_win32.h"

#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx::test {

// Deleting first clears what an interrupted run left under the same name; two live objects with
// one name would share and delete one folder.
ScratchFolder::ScratchFolder(const std::string& name) : path_("C:\\sfxkit-test-" + name) {
    RemoveTree(path_);
    MakeFolders(path_);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

namespace {

// Works depth first, because RemoveDirectoryW takes only an empty folder. A path that does not
// exist falls through both calls without effect.
void RemoveTreeWide(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (found != INVALID_HANDLE_VALUE) {
        UniqueFindHandle search(found);
        do {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder or climb to its
            // parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeWide(child);
            else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only files too
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search.get(), &entry));
    }
    // The search handle's block has ended by here; an open search would keep the folder in use.
    RemoveDirectoryW(path.c_str());
}

}  // namespace

void RemoveTree(const std::string& path) { RemoveTreeWide(WideOf(path)); }

bool MakeFolders(const std::string& path) {
    const std::wstring wide = WideOf(path);
    // Starting at index 3 skips the root's separator: "C:\a\b" makes "C:\a" here and "C:\a\b"
    // below. Results are ignored, since existing levels fail and the last call decides. With a
    // trailing "\" the loop makes the last level too, and the final call then succeeds through
    // ERROR_ALREADY_EXISTS.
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

// A file that cannot be opened reads as an empty string, just like an empty file.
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
    // The high half is widened before the shift, which would be undefined on 32 bits: high 1 and
    // low 5 give 4294967301.
    return (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool WriteZeroFile(const std::string& path, std::uint64_t size) {
    UniqueFile file(CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const std::string zeros(std::size_t(16) << 20, '\0');
    for (std::uint64_t done = 0; done < size;) {
        // Capping at the 16 MiB buffer also keeps the count within a DWORD: 40 MiB goes out as 16,
        // 16 and 8.
        const DWORD part = DWORD(std::min<std::uint64_t>(size - done, zeros.size()));
        DWORD written = 0;
        if (!WriteFile(file.get(), zeros.data(), part, &written, nullptr) || written != part) return false;
        done += part;
    }
    return true;
}

bool WaitForFile(const std::string& path, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!FileExists(path)) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. A limit of 0 still checks the file once.
        if (GetTickCount() - start >= milliseconds) return false;
        Sleep(20);
    }
    return true;
}

// The calling thread must have initialized COM, or creating the link object fails and the contents
// come back as constructed.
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
    // Taken before the description overwrites the shared buffer; empty when the link has no item
    // list.
    contents.target = text;
    link.get()->GetDescription(text, MAX_PATH);
    contents.description = text;
    return contents;
}

std::string AnsiTestProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The + 1 keeps the separator: "C:\t\run.exe" gives "C:\t\".
    return Cp936Of(folder.substr(0, folder.find_last_of(L'\\') + 1));
}

std::wstring Widened(const std::string& ansi) { return WideOf(ansi); }

}  // namespace sfx::test
