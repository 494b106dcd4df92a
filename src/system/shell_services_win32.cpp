#include "system/shell_services_win32.h"

#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>

#include <vector>

#include "system/shell_service_texts.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

constexpr std::size_t kPathBufferSize = 260;
constexpr DWORD kReadyForInputPatience = 1000;
// How long the desktop's shell may take to answer: its calls cross into
// Explorer, which may hang.
constexpr DWORD kDesktopShellPatience = 5000;
// How long WinExec waits for a started program, which the browser start keeps.
constexpr DWORD kBrowserReadyPatience = 30000;

// SID_STopLevelBrowser, defined here rather than taken from the import library.
constexpr GUID kTopLevelBrowserService = {0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};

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

// TOKEN_USER with room for the SID it points into.
struct TokenUserBuffer {
    alignas(TOKEN_USER) BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID Sid() { return reinterpret_cast<TOKEN_USER*>(bytes)->User.Sid; }
};

// Whether `process` runs elevated, and as whom; false when its token cannot
// be read (another user's process, unless this one may read it).
bool ReadToken(HANDLE process, bool& elevated, TokenUserBuffer& user) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return false;
    UniqueHandle token(opened);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) ||
        !GetTokenInformation(token.get(), TokenUser, user.bytes, sizeof user.bytes, &size))
        return false;
    elevated = elevation.TokenIsElevated != 0;
    return true;
}

LaunchSituation CurrentLaunchSituation() {
    LaunchSituation situation;
    TokenUserBuffer own, shellUser;
    bool elevated = false;
    const bool ownRead = ReadToken(GetCurrentProcess(), elevated, own);
    situation.installerElevated = ownRead && elevated;
    DWORD shellProcessId = 0;
    if (HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &shellProcessId);
    situation.shellPresent = shellProcessId != 0;
    if (situation.shellPresent) {
        UniqueHandle shellProcess(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId));
        situation.shellTokenRead =
            shellProcess && ReadToken(shellProcess.get(), situation.shellElevated, shellUser);
        situation.shellSameUser = situation.shellTokenRead && ownRead && EqualSid(own.Sid(), shellUser.Sid());
    }
    return situation;
}

template <typename Interface>
bool Take(HRESULT result, Interface* object, UniqueInterface<Interface>& owner) {
    owner.reset(object);
    return SUCCEEDED(result) && object;
}

// The automation strings' functions come from oleaut32, loaded only when this
// start is taken: importing it would load it at every start-up.
using AllocTextFunction = BSTR(WINAPI*)(const OLECHAR*);
using FreeTextFunction = void(WINAPI*)(BSTR);
FreeTextFunction freeText = nullptr;  // set before any text is made
inline void FreeText(BSTR text) { freeText(text); }
using UniqueText = UniqueAny<BSTR, FreeText>;

// From the system folder, never from beside the installer.
UniqueModule LoadSystemLibrary(const wchar_t* name) {
    wchar_t path[kPathBufferSize] = {};
    const UINT length = GetSystemDirectoryW(path, kPathBufferSize);
    if (length == 0 || length >= kPathBufferSize) return UniqueModule();
    std::wstring full(path, length);
    full += L'\\';
    full += name;
    return UniqueModule(LoadLibraryW(full.c_str()));
}

template <typename Function>
Function ModuleFunction(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

VARIANT TextVariant(BSTR text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

// The desktop's own execute: its folder view's automation object, reached
// from the desktop window through the shell window list. Every object asked
// for on the way is released on return.
bool StartThroughDesktopShell(ByteView program, ByteView arguments, ByteView folder) {
    // Declared first: it outlives every text made with it.
    const UniqueModule automation = LoadSystemLibrary(L"oleaut32.dll");
    const auto allocText = automation ? ModuleFunction<AllocTextFunction>(automation.get(), "SysAllocString") : nullptr;
    freeText = automation ? ModuleFunction<FreeTextFunction>(automation.get(), "SysFreeString") : nullptr;
    if (!allocText || !freeText) return false;
    IShellWindows* windowsObject = nullptr;
    UniqueInterface<IShellWindows> windows;
    if (!Take(CoCreateInstance(__uuidof(ShellWindows), nullptr, CLSCTX_ALL, __uuidof(IShellWindows),
                               reinterpret_cast<void**>(&windowsObject)),
              windowsObject, windows))
        return false;
    VARIANT desktopLocation, noRoot;
    VariantInit(&desktopLocation);
    desktopLocation.vt = VT_I4;
    desktopLocation.lVal = CSIDL_DESKTOP;
    VariantInit(&noRoot);
    long desktopWindow = 0;
    IDispatch* desktopObject = nullptr;
    UniqueInterface<IDispatch> desktop;
    // S_FALSE: no desktop window is listed.
    if (windows.get()->FindWindowSW(&desktopLocation, &noRoot, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                                    &desktopObject) != S_OK) {
        desktop.reset(desktopObject);
        return false;
    }
    desktop.reset(desktopObject);
    if (!desktop) return false;
    IServiceProvider* providerObject = nullptr;
    UniqueInterface<IServiceProvider> provider;
    if (!Take(desktop.get()->QueryInterface(__uuidof(IServiceProvider), reinterpret_cast<void**>(&providerObject)),
              providerObject, provider))
        return false;
    IShellBrowser* browserObject = nullptr;
    UniqueInterface<IShellBrowser> browser;
    if (!Take(provider.get()->QueryService(kTopLevelBrowserService, __uuidof(IShellBrowser),
                                           reinterpret_cast<void**>(&browserObject)),
              browserObject, browser))
        return false;
    IShellView* viewObject = nullptr;
    UniqueInterface<IShellView> view;
    if (!Take(browser.get()->QueryActiveShellView(&viewObject), viewObject, view)) return false;
    IDispatch* backgroundObject = nullptr;
    UniqueInterface<IDispatch> background;
    if (!Take(view.get()->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch),
                                        reinterpret_cast<void**>(&backgroundObject)),
              backgroundObject, background))
        return false;
    IShellFolderViewDual* folderViewObject = nullptr;
    UniqueInterface<IShellFolderViewDual> folderView;
    if (!Take(background.get()->QueryInterface(__uuidof(IShellFolderViewDual),
                                               reinterpret_cast<void**>(&folderViewObject)),
              folderViewObject, folderView))
        return false;
    IDispatch* applicationObject = nullptr;
    UniqueInterface<IDispatch> application;
    if (!Take(folderView.get()->get_Application(&applicationObject), applicationObject, application)) return false;
    IShellDispatch2* shellObject = nullptr;
    UniqueInterface<IShellDispatch2> shell;
    if (!Take(application.get()->QueryInterface(__uuidof(IShellDispatch2), reinterpret_cast<void**>(&shellObject)),
              shellObject, shell))
        return false;

    const UniqueText file(allocText(WideOf(program).c_str()));
    const UniqueText parameters(allocText(WideOf(arguments).c_str()));
    const UniqueText directory(allocText(WideOf(folder).c_str()));
    const UniqueText verb(allocText(L""));
    if (!file || !parameters || !directory || !verb) return false;
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return SUCCEEDED(shell.get()->ShellExecute(file.get(), TextVariant(parameters.get()),
                                               TextVariant(directory.get()), TextVariant(verb.get()), show));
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

namespace {

// A shell link object with the file interface that loads and saves it.
struct ShellLinkObject {
    UniqueInterface<IShellLinkW> link;
    UniqueInterface<IPersistFile> file;
};

bool MakeShellLinkObject(ShellLinkObject& object) {
    IShellLinkW* createdLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&createdLink))))
        return false;
    object.link.reset(createdLink);
    IPersistFile* createdFile = nullptr;
    if (FAILED(object.link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&createdFile))))
        return false;
    object.file.reset(createdFile);
    return true;
}

}  // namespace

int CreateShortcutFile(ByteView linkPath, ByteView targetPath, ByteView description) {
    ShellLinkObject object;
    if (!MakeShellLinkObject(object)) return 0;
    IShellLinkW* link = object.link.get();
    link->SetPath(WideOf(targetPath).c_str());
    // Where LaunchProgramAsDesktopUser starts it too.
    link->SetWorkingDirectory(WideOf(ProgramFolderOf(targetPath)).c_str());
    link->SetShowCmd(SW_SHOW);
    link->SetDescription(WideOf(description).c_str());
    return SUCCEEDED(object.file.get()->Save(WideOf(ShortcutFilePath(linkPath)).c_str(), TRUE)) ? 1 : 0;
}

AnsiText ReadShortcutTarget(ByteView linkPath) {
    ShellLinkObject object;
    if (!MakeShellLinkObject(object) || FAILED(object.file.get()->Load(WideOf(linkPath).c_str(), STGM_READ)))
        return {};
    wchar_t target[MAX_PATH] = {};
    if (object.link.get()->GetPath(target, MAX_PATH, nullptr, 0) != S_OK) return {};
    return Cp936Of(target);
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

namespace {

// One launch per process: the request outlives a thread that never answers.
struct DesktopShellRequest {
    AnsiText program, arguments, folder;
} desktopShellRequest;

bool AskDesktopShell() {
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const DesktopShellRequest& request = desktopShellRequest;
    const bool taken = StartThroughDesktopShell(request.program, request.arguments, request.folder);
    if (com) CoUninitialize();
    return taken;
}

DWORD WINAPI CallAndKeepAnswer(void* context) {
    auto* call = static_cast<AnsweredCall*>(context);
    call->answer = call->function();
    return 0;
}

}  // namespace

bool AnswerWithin(DWORD milliseconds, AnsweredCall& call, bool unanswered) {
    const UniqueHandle thread(CreateThread(nullptr, 0, CallAndKeepAnswer, &call, 0, nullptr));
    if (!thread) return false;
    return WaitForSingleObject(thread.get(), milliseconds) == WAIT_OBJECT_0 ? call.answer : unanswered;
}

LaunchPath LaunchProgramAsDesktopUser(ByteView program, ByteView arguments, ByteView commandLine) {
    const AnsiText folder = ProgramFolderOf(program);
    const LaunchPath path = ChooseLaunchPath(CurrentLaunchSituation(), [&] {
        desktopShellRequest = {AnsiText(program), AnsiText(arguments), folder};
        // A shell that has not answered may still start the program: it
        // counts as having taken the request, not to start it twice.
        static AnsweredCall call{AskDesktopShell};
        return AnswerWithin(kDesktopShellPatience, call, true);
    });
    if (path == LaunchPath::Direct) LaunchProgram(program, commandLine);
    return path;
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
