#include "system/shell_services_win32.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "system/shell_service_texts.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

constexpr std::size_t kPathBufferSize = 260;
constexpr DWORD kReadyForInputPatience = 1000;
// How long WinExec waits for a started program, which the browser start keeps.
constexpr DWORD kBrowserReadyPatience = 30000;

FolderPicker currentFolderPicker = ShowSystemFolderPicker;

void FreeItemList(LPITEMIDLIST items) {
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator))) return;
    UniqueInterface<IMalloc> owner(allocator);
    allocator->Free(items);
}
using UniqueItemList = UniqueAny<LPITEMIDLIST, FreeItemList>;

// Keeps the picker modal to the whole installer: its windows are disabled
// while it runs and put back as they were, with activation and foreground.
class InstallerWindowsDisabled {
public:
    InstallerWindowsDisabled() : active_(GetActiveWindow()), foreground_(GetForegroundWindow()) {
        EnumWindows(DisableIfOwn, reinterpret_cast<LPARAM>(this));
    }
    ~InstallerWindowsDisabled() {
        for (const DisabledWindow& entry : disabled_)
            if (IsWindow(entry.window)) EnableWindow(entry.window, entry.wasEnabled);
        if (foreground_ && IsWindow(foreground_)) SetForegroundWindow(foreground_);
        if (active_ && IsWindow(active_)) SetActiveWindow(active_);
    }
    InstallerWindowsDisabled(const InstallerWindowsDisabled&) = delete;
    InstallerWindowsDisabled& operator=(const InstallerWindowsDisabled&) = delete;

private:
    struct DisabledWindow {
        HWND window;
        BOOL wasEnabled;
    };

    static BOOL CALLBACK DisableIfOwn(HWND window, LPARAM context) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == GetCurrentProcessId()) {
            auto* self = reinterpret_cast<InstallerWindowsDisabled*>(context);
            self->disabled_.push_back({window, IsWindowEnabled(window)});
            EnableWindow(window, FALSE);
        }
        return TRUE;
    }

    HWND active_;
    HWND foreground_;
    std::vector<DisabledWindow> disabled_;
};

// The unnamed value of HKEY_CLASSES_ROOT\`keyPath`; false when the key does not open.
bool ReadClassesRootDefault(const AnsiText& keyPath, AnsiText& value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, WideOf(keyPath).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    UniqueRegistryKey key(opened);
    wchar_t buffer[kPathBufferSize] = {};
    LONG size = sizeof buffer;
    if (RegQueryValueW(key.get(), nullptr, buffer, &size) != ERROR_SUCCESS) buffer[0] = L'\0';
    buffer[kPathBufferSize - 1] = L'\0';
    value = Cp936Of(buffer);
    return true;
}

// Creates the process of `commandLine` (starting exactly `program` unless it
// is empty) shown with `show`; the caller owns its handles. A program given
// starts in its own folder, not in the installer's (often Downloads, where
// any file may lie beside the installer).
bool StartProcess(ByteView program, ByteView commandLine, WORD show, PROCESS_INFORMATION& started) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    // CreateProcessW may write into the command line.
    std::wstring mutableCommandLine = WideOf(commandLine);
    const std::wstring programPath = WideOf(program);
    const std::size_t separator = FindLastCharacter(program, '\\');
    const std::wstring programFolder =
        separator == ByteView::npos ? std::wstring() : WideOf(program.substr(0, separator + 1));
    return CreateProcessW(programPath.empty() ? nullptr : programPath.c_str(), mutableCommandLine.data(), nullptr,
                          nullptr, FALSE, 0, nullptr, programFolder.empty() ? nullptr : programFolder.c_str(),
                          &startup, &started) != FALSE;
}

int OpenWithRegisteredBrowser(ByteView address) {
    AnsiText documentClass, command;
    if (!ReadClassesRootDefault(".htm", documentClass)) return 0;
    if (!ReadClassesRootDefault(documentClass + "\\shell\\open\\command", command)) return 0;
    PROCESS_INFORMATION started{};
    if (!StartProcess({}, BrowserCommandLine(command, address), SW_SHOW, started)) return 0;
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    WaitForInputIdle(process.get(), kBrowserReadyPatience);
    return 1;
}

}  // namespace

AnsiText BrowseForFolder(HWND owner, ByteView title) { return currentFolderPicker(owner, title); }

void ReplaceFolderPicker(FolderPicker picker) { currentFolderPicker = picker ? picker : ShowSystemFolderPicker; }

AnsiText ShowSystemFolderPicker(HWND owner, ByteView title) {
    const std::wstring titleText = WideOf(title);
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner && IsWindow(owner) ? owner : nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = titleText.c_str();
    info.ulFlags = BIF_EDITBOX;

    UniqueItemList items;
    {
        InstallerWindowsDisabled modal;
        items.reset(SHBrowseForFolderW(&info));
    }
    if (!items) return {};
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(items.get(), path)) return {};
    // A name code page 936 lacks stays whole, as escapes.
    return Cp936Of(path);
}

AnsiText GetDesktopFolder() {
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return {};
    return WithTrailingSeparator(Cp936Of(path));
}

int CreateShortcutFile(ByteView linkPath, ByteView targetPath, ByteView description) {
    IShellLinkW* createdLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&createdLink))))
        return 0;
    UniqueInterface<IShellLinkW> link(createdLink);
    IPersistFile* createdFile = nullptr;
    if (FAILED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&createdFile)))) return 0;
    UniqueInterface<IPersistFile> file(createdFile);

    link.get()->SetPath(WideOf(targetPath).c_str());
    link.get()->SetShowCmd(SW_SHOW);
    link.get()->SetDescription(WideOf(description).c_str());
    return SUCCEEDED(file.get()->Save(WideOf(ShortcutFilePath(linkPath)).c_str(), TRUE)) ? 1 : 0;
}

int LaunchProgram(ByteView commandLine) { return LaunchProgram({}, commandLine); }

int LaunchProgram(ByteView program, ByteView commandLine) {
    PROCESS_INFORMATION started{};
    if (!StartProcess(program, commandLine, SW_SHOWNORMAL, started)) return 0;
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    WaitForInputIdle(process.get(), kReadyForInputPatience);
    return 1;
}

int OpenWebPage(ByteView address) {
    // The shell looks a bare name up as a file in the current folder first
    // and would run a planted one: only web addresses go to it.
    const AnsiText target = WebPageAddress(address);
    if (target.empty()) return 0;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", WideOf(target).c_str(), nullptr,
                                                                 nullptr, SW_SHOW));
    if (result > 32) return 1;
    return OpenWithRegisteredBrowser(target);
}

}  // namespace sfx
