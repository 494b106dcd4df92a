#include "system/shell_services_win32.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "system/shell_service_texts.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

constexpr std::size_t kPathBufferSize = 260;
constexpr DWORD kReadyForInputPatience = 1000;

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
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    UniqueRegistryKey key(opened);
    char buffer[kPathBufferSize] = {};
    LONG size = sizeof buffer;
    if (RegQueryValueA(key.get(), nullptr, buffer, &size) != ERROR_SUCCESS) buffer[0] = '\0';
    buffer[kPathBufferSize - 1] = '\0';
    value = buffer;
    return true;
}

int OpenWithRegisteredBrowser(ByteView address) {
    AnsiText documentClass, command;
    if (!ReadClassesRootDefault(".htm", documentClass)) return 0;
    if (!ReadClassesRootDefault(documentClass + "\\shell\\open\\command", command)) return 0;
    return WinExec(BrowserCommandLine(command, address).c_str(), SW_SHOW) > 32 ? 1 : 0;
}

}  // namespace

AnsiText BrowseForFolder(HWND owner, ByteView title) { return currentFolderPicker(owner, title); }

void ReplaceFolderPicker(FolderPicker picker) { currentFolderPicker = picker ? picker : ShowSystemFolderPicker; }

AnsiText ShowSystemFolderPicker(HWND owner, ByteView title) {
    const AnsiText titleText(title);
    char displayName[kPathBufferSize] = {};
    BROWSEINFOA info{};
    info.hwndOwner = owner && IsWindow(owner) ? owner : nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = titleText.c_str();
    info.ulFlags = BIF_EDITBOX;

    UniqueItemList items;
    {
        InstallerWindowsDisabled modal;
        items.reset(SHBrowseForFolderA(&info));
    }
    if (!items) return {};
    char path[kPathBufferSize] = {};
    if (!SHGetPathFromIDListA(items.get(), path)) return {};
    return AnsiText(path);
}

AnsiText GetDesktopFolder() {
    char path[kPathBufferSize] = {};
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return {};
    return WithTrailingSeparator(path);
}

int CreateShortcutFile(ByteView linkPath, ByteView targetPath, ByteView description) {
    IShellLinkA* createdLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&createdLink))))
        return 0;
    UniqueInterface<IShellLinkA> link(createdLink);
    IPersistFile* createdFile = nullptr;
    if (FAILED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&createdFile)))) return 0;
    UniqueInterface<IPersistFile> file(createdFile);

    link.get()->SetPath(AnsiText(targetPath).c_str());
    link.get()->SetShowCmd(SW_SHOW);
    link.get()->SetDescription(AnsiText(description).c_str());

    const AnsiText path = ShortcutFilePath(linkPath);
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return 0;
    std::vector<wchar_t> widePath(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), length);
    return SUCCEEDED(file.get()->Save(widePath.data(), TRUE)) ? 1 : 0;
}

int LaunchProgram(ByteView commandLine) { return LaunchProgram({}, commandLine); }

int LaunchProgram(ByteView program, ByteView commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // CreateProcessA may write into the command line.
    AnsiText mutableCommandLine(commandLine);
    const AnsiText programPath(program);
    if (!CreateProcessA(programPath.empty() ? nullptr : programPath.c_str(), mutableCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return 0;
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
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr,
                                                                 SW_SHOW));
    if (result > 32) return 1;
    return OpenWithRegisteredBrowser(target);
}

}  // namespace sfx
