// Installers made from the real stub for tests that run them under wine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "stub/window/layout.h"
#include "package/package_writer.h"
#include "process_driver_win32.h"

namespace sfx::test {

// The bytes of sfxstub.exe beside the test program.
const std::string& StubBytes();
// The uninstaller as sfxpack packs it from the stub: the stub with the
// package that names its record file. The same file for every installation.
const std::string& UninstallerImage();
// The stub with `package` appended.
std::string InstallerWith(const std::string& package);
// A valid installer whose package holds `values` (a tiny archive when the
// values have none, and the uninstaller sfxpack would pack when they ask for
// the uninstall entry and carry none).
std::string InstallerWithValues(PackageValues values);

// A scratch folder under %TEMP%, removed with the files written into it.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Write(const std::wstring& name, const std::string& bytes);
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
    std::vector<std::wstring> written_;
};

// A started installer and its window.
class RunningInstaller {
public:
    explicit RunningInstaller(const std::wstring& path, const std::wstring& arguments = L"");
    bool Started() const { return process_.Started(); }
    // The shown installer window, waited for.
    HWND Window();
    HWND Control(WindowControl control);
    std::string ControlText(WindowControl control);
    // Control position and size in the client coordinates of its parent.
    RECT ControlPlace(WindowControl control);
    HWND FocusedControl();
    // Exit code once the process has ended within the time, else -1.
    long ExitCode(DWORD milliseconds = 15000) const;
    const ChildProcess& Process() const { return process_; }

private:
    ChildProcess process_;
    HWND window_ = nullptr;
};

std::string ReadWholeFile(const std::wstring& path);

// Runs `installer` with /S /D=`target` and posts a close to its hidden
// window once its log box holds `line`: the run answers only in its waits,
// so it is then in that line's wait or a later one. The exit code, or -1.
long CloseSilentRunAfterLine(const std::string& installer, const std::string& target, ByteView line,
                             DWORD patience);

}  // namespace sfx::test
