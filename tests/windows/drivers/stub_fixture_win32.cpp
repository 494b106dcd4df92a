#include "stub_fixture_win32.h"

#include <fstream>
#include <iterator>

#include "stub/window/window_win32.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/tag_escape.h"
#include "plans/uninstall_record.h"
#include "utils/wide_text.h"

namespace sfx::test {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Asks a silent run to close as soon as its log contains the line, then returns the exit code. The
// result is -1 if no window appears within 15 seconds or the process does not end in time. The
// window need not be visible. A run that ends before the line shows up gives its own code.
long CloseSilentRunAfterLine(const std::string& installer, const std::string& target, ByteView line,
                             DWORD patience) {
    ChildProcess child = ChildProcess::Start(WideOf(installer), WideOf("/S /D=" + target));
    HWND window = WaitForTopLevelWindow(
        child.Id(), [](HWND w) { return WindowClassName(w) == kInstallerWindowClass; }, 15000);
    if (!window) return -1;
    DWORD exitCode = 0;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < patience;) {
        // The window is found as soon as it exists, perhaps before its controls.
        HWND content = GetDlgItem(window, int(WindowControl::ContentBox));
        if (content && WindowText(content).find(std::string(line)) != std::string::npos) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        }
        if (child.WaitForExit(0, exitCode)) break;
    }
    return child.WaitForExit(patience, exitCode) ? long(exitCode) : -1;
}

const std::string& StubBytes() {
    // Read at the first call and then shared by all later ones.
    static const std::string stub = ReadWholeFile(TestProgramFolder() + L"sfxstub.exe");
    return stub;
}

const std::string& UninstallerImage() {
    static const std::string image = [] {
        std::string built, error;
        BuildUninstallerImage(StubBytes(), BuiltInPackageSalt(), built, error);
        return built;
    }();
    return image;
}

std::string InstallerWith(const std::string& package) {
    std::string installer, error;
    AssembleInstallerImage(StubBytes(), package, installer, error);
    return installer;
}

std::string InstallerWithValues(PackageValues values) {
    if (values[PackageField::ArchiveBytes].empty())
        values[PackageField::ArchiveBytes] = std::string("PK\5\6", 4) + std::string(18, '\0');
    // The uninstaller an entry needs, as sfxpack packs it.
    if (!values[PackageField::UninstallSettings].empty() && values[PackageField::UninstallerImage].empty())
        values[PackageField::UninstallerImage] = EscapeTagBytes(UninstallerImage());
    return InstallerWith(BuildInstallPackage(values, BuiltInPackageSalt()));
}

TempFolder::TempFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs that run at the same time apart. The path ends in a
    // backslash, so names can be appended directly.
    path_ = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(path_.c_str(), nullptr);
}

// Deletes only what Write made. Anything else a test leaves inside keeps the folder from being
// removed.
TempFolder::~TempFolder() {
    for (const std::wstring& file : written_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
}

// The stream closes on return, so the bytes are in the file before the caller starts it or reads
// it.
std::wstring TempFolder::Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = path_ + name;
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    written_.push_back(path);
    return path;
}

RunningInstaller::RunningInstaller(const std::wstring& path, const std::wstring& arguments)
    : process_(ChildProcess::Start(path, arguments)) {}

// The window is remembered once found; after a failure the next call waits up to 15 seconds again.
HWND RunningInstaller::Window() {
    if (!window_)
        window_ = WaitForTopLevelWindow(
            process_.Id(),
            [](HWND w) { return WindowClassName(w) == kInstallerWindowClass && IsWindowVisible(w); }, 15000);
    return window_;
}

// GetDlgItem sees direct children only, so a control that is not found in the window is looked for
// in the folder panel.
HWND RunningInstaller::Control(WindowControl control) {
    HWND window = Window();
    if (!window) return nullptr;
    const int id = int(control);
    if (HWND direct = GetDlgItem(window, id)) return direct;
    return GetDlgItem(GetDlgItem(window, int(WindowControl::FolderPanel)), id);
}

std::string RunningInstaller::ControlText(WindowControl control) { return WindowText(Control(control)); }

RECT RunningInstaller::ControlPlace(WindowControl control) {
    HWND handle = Control(control);
    RECT place{};
    GetWindowRect(handle, &place);
    // From screen coordinates to those of the parent's client area, the rectangle taken as two
    // points. With the parent's origin at 100, 200 a corner at 110, 230 becomes 10, 30.
    MapWindowPoints(nullptr, GetParent(handle), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

HWND RunningInstaller::FocusedControl() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus knows only the calling thread's windows, so the installer's window thread is asked
    // by its id.
    GetGUIThreadInfo(GetWindowThreadProcessId(Window(), nullptr), &info);
    return info.hwndFocus;
}

long RunningInstaller::ExitCode(DWORD milliseconds) const {
    DWORD code = 0;
    return process_.WaitForExit(milliseconds, code) ? long(code) : -1;
}

}  // namespace sfx::test
