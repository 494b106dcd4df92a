// The installer under any system code page: scripts/test runs this program
// with code page 936, 1252 (en_US) and, for the installation, 932 (ja_JP).
// Everything here is UTF-16 or explicit code page 936, never the system's.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include <filesystem>

#include "archive_test_support.h"
#include "plans/install_plan.h"
#include "stub/process/load_package.h"
#include "stub/window/layout.h"
#include "package/package_writer.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

using test::RunningInstaller;
using test::TempFolder;

// Milliseconds; the upper limit for an installation and for the fatal message and the exit after
// it.
constexpr DWORD kPatience = 30000;

// Package texts are code page 936: made from UTF-16 here, exactly.
std::string Gbk(const std::wstring& wide) {
    std::string cp936;
    // A failed conversion is recorded but does not stop the test, which goes on with whatever the
    // string then holds.
    EXPECT_TRUE(StrictCp936Of(wide, cp936));
    return cp936;
}

// For files holding code page 936 text. The test:: reader returns the raw bytes, so a test that
// expects other bytes, such as the UTF-8 entry's, calls that one directly.
std::wstring ReadWholeFile(const std::wstring& path) {
    const std::string bytes = test::ReadWholeFile(path);
    return WideOf(bytes);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WaitFor(const std::wstring& path) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, that is 32 ms. After 10 seconds without the file the wait fails.
    for (const DWORD start = GetTickCount(); !Exists(path);) {
        if (GetTickCount() - start >= 10000) return false;
        Sleep(20);
    }
    Sleep(100);  // written, not only created
    return true;
}

// The path has no trailing backslash; the caller adds one before the file name.
std::wstring DesktopFolder() {
    wchar_t desktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    return desktop;
}

// Builds the log the content box is expected to show: a blank line follows each entry, the last
// one too, so "a" and "b" give "a\r\n\r\nb\r\n\r\n".
std::wstring StatusLines(std::initializer_list<ByteView> lines) {
    std::wstring text;
    for (const ByteView line : lines) text += WideOf(line) + L"\r\n\r\n";
    return text;
}

// Each test writes its installer into scratch_ and runs it from there. TearDown comes before the
// members are destroyed, so folders made inside scratch_ are gone when TempFolder removes its own,
// which works only on an empty folder.
class CodePage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // The stub's bytes are empty when its file could not be read. A failed ASSERT here skips
        // the test body, so no test runs an installer built on nothing.
        ASSERT_FALSE(test::StubBytes().empty()) << "sfxstub.exe must lie beside the test program";
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a folder still in use stays behind
        // without failing the test. A nested folder already removed with its parent is no error
        // either.
        std::error_code ignored;
        for (const std::wstring& folder : made_) std::filesystem::remove_all(folder, ignored);
        OleUninitialize();
    }

    std::wstring MakeFolder(const std::wstring& path) {
        std::filesystem::create_directories(path);
        made_.push_back(path);
        return path;
    }

    // Writes the installer under a name with characters code page 936 lacks.
    std::wstring WriteInstaller(const PackageValues& values) {
        return scratch_.Write(L"\u5B89\u88C5-\uC124\uCE58.exe", test::InstallerWithValues(values));
    }

    TempFolder scratch_{L"sfxkit-code-page"};
    std::vector<std::wstring> made_;
};

// Walks both pages of one window: the licence first, then, after a click on the accept button, the
// agreement in the same controls with new captions. Closing the window there must end the
// installer with 1602.
TEST_F(CodePage, TheWindowShowsThePackagesTexts) {
    PackageValues values;
    values[PackageField::SoftwareName] = Gbk(L"\u6F14\u793A\u8F6F\u4EF6");                 // 演示软件
    values[PackageField::LicenceTitle] = Gbk(L"\u8BB8\u53EF\u534F\u8BAE");                 // 许可协议
    values[PackageField::LicenceText] = Gbk(L"\u7B2C\u4E00\u884C\r\n\u7B2C\u4E8C\u884C");  // 第一行 第二行
    values[PackageField::AgreementTitle] = Gbk(L"\u5B89\u88C5\u534F\u8BAE");               // 安装协议
    values[PackageField::AgreementText] = Gbk(L"\u8BF7\u9605\u8BFB\u4E58");                // 请阅读乗
    RunningInstaller running(WriteInstaller(values));
    HWND window = running.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test::WideWindowText(window), L"\u8BB8\u53EF\u534F\u8BAE");
    EXPECT_EQ(test::WideWindowText(running.Control(WindowControl::ContentBox)),
              L"\u7B2C\u4E00\u884C\r\n\u7B2C\u4E8C\u884C");
    for (const WindowControl control : {WindowControl::AcceptButton, WindowControl::RejectButton,
                                        WindowControl::BrowseButton, WindowControl::FolderLabel})
        EXPECT_EQ(test::WideWindowText(running.Control(control)), WideOf(LayoutOf(control).caption))
            << int(control);
    // Sent, not posted: the call returns once the click has been handled, so the checks below see
    // the second page.
    SendMessageW(running.Control(WindowControl::AcceptButton), BM_CLICK, 0, 0);
    EXPECT_EQ(test::WideWindowText(window), L"\u5B89\u88C5\u534F\u8BAE");
    EXPECT_EQ(test::WideWindowText(running.Control(WindowControl::ContentBox)), L"\u8BF7\u9605\u8BFB\u4E58");
    EXPECT_EQ(test::WideWindowText(running.Control(WindowControl::AcceptButton)), WideOf(captions::kInstall));
    EXPECT_EQ(test::WideWindowText(running.Control(WindowControl::RejectButton)), WideOf(captions::kCancel));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(running.ExitCode(), 1602);
}

// Chinese folder and file names (one entry marked UTF-8) into a folder whose
// name code page 936 cannot hold; the shortcut and the started program follow.
TEST_F(CodePage, ChineseFolderAndFileNamesInstallUnderTheirNames) {
    const std::wstring folder = L"\u4E2D\u6587\u76EE\u5F55";        // 中文目录
    const std::wstring program = folder + L"\\\u7A0B\u5E8F.exe";     // 程序.exe
    const std::wstring readme = folder + L"\\\u8BF4\u660E\u4E58.txt";  // 说明乗.txt
    const std::wstring marked = folder + L"\\utf8-\u540D\u5B57.txt";  // utf8-名字.txt
    const std::wstring link = L"\u4E2D\u6587\u5FEB\u6377";          // 中文快捷
    // Names inside a zip archive use forward slashes: a\b.exe is stored as a/b.exe.
    auto zipName = [](std::wstring name) {
        for (wchar_t& c : name) c = c == L'\\' ? L'/' : c;
        return name;
    };
    test::FixtureEntry utf8Entry = test::FileEntry(Utf8Of(zipName(marked)), "utf8");
    // Bit 11 of a zip entry's flags declares its name to be UTF-8. The other entries keep code
    // page 936 names without it, so both ways of decoding are covered.
    utf8Entry.flags = 0x800;
    const std::wstring archive = scratch_.Path() + L"payload.zip";
    test::WriteZipFixture(std::filesystem::path(archive),
                          {test::FolderEntry(Gbk(zipName(folder) + L"/")),
                           test::FileEntry(Gbk(zipName(program)),
                                           test::ReadWholeFile(test::TestProgramFolder() + L"sfx_launch_recorder.exe")),
                           test::FileEntry(Gbk(zipName(readme)), Gbk(L"\u8BF4\u660E")), utf8Entry});
    PackageValues values;
    values[PackageField::ArchiveBytes] = test::ReadWholeFile(archive);
    // The package now holds the archive's bytes. The file was not made through scratch_.Write, so
    // nothing else would delete it and the scratch folder could not be removed.
    DeleteFileW(archive.c_str());
    values[PackageField::SoftwareName] = Gbk(L"\u6F14\u793A");
    values[PackageField::RunAfterInstall] = Gbk(program + L" \u53C2\u6570");  // 参数
    // Three fields divided by "|": the program relative to the target folder, the shortcut's name
    // without ".lnk", and its description. The checks on the shortcut below read back the same
    // three.
    values[PackageField::ShortcutSpec] = Gbk(program + L"|" + link + L"|\u4E2D\u6587\u8BF4\u660E");
    const std::wstring installer = WriteInstaller(values);
    const std::wstring target = MakeFolder(scratch_.Path() + L"\u76EE\u6807-\uBAA9\uD45C");  // 目标-목표
    const std::wstring linkFile = DesktopFolder() + L"\\" + link + L".lnk";
    // Removes what an earlier run may have left, so a shortcut found later was made by this one.
    DeleteFileW(linkFile.c_str());

    RunningInstaller running(installer);
    HWND accept = running.Control(WindowControl::AcceptButton);
    ASSERT_NE(accept, nullptr);
    SendMessageW(accept, BM_CLICK, 0, 0);
    // The folder must be in place before the second click, which starts the installation. Windows
    // copies WM_SETTEXT's string into the other process, so a pointer from this one works.
    SendMessageW(running.Control(WindowControl::FolderBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    // Posted, so this thread goes on to watch the log instead of waiting until the click has been
    // handled.
    PostMessageW(accept, BM_CLICK, 0, 0);
    HWND content = running.Control(WindowControl::ContentBox);
    std::wstring log;
    // ExitCode(10) is both the test for the end (-1 means still running) and the pause of up to 10
    // ms between two readings.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < kPatience && running.ExitCode(10) == -1;) {
        std::wstring seen = test::WideWindowText(content);
        // The window is checked after the reading: if it vanished meanwhile the text may be empty,
        // and the last good log has to survive for the comparison below.
        if (IsWindow(content)) log = std::move(seen);
    }
    EXPECT_EQ(running.ExitCode(), 0);
    EXPECT_EQ(log, StatusLines({status_lines::kPreparing, status_lines::kStaging, status_lines::kExtracting,
                                status_lines::kExtracted, status_lines::kCreatingShortcut,
                                status_lines::kInstalled}));
    EXPECT_EQ(ReadWholeFile(target + L"\\" + readme), L"\u8BF4\u660E");
    EXPECT_EQ(test::ReadWholeFile(target + L"\\" + marked), "utf8");
    EXPECT_FALSE(Exists(target + L"\\\u6F14\u793A\u5B89\u88C5\u5305\u6587\u4EF6.zip")) << "staged archive left";
    const test::ShortcutContents shortcut = test::ReadShortcut(linkFile);
    EXPECT_EQ(shortcut.target, target + L"\\" + program);
    EXPECT_EQ(shortcut.description, L"\u4E2D\u6587\u8BF4\u660E");
    DeleteFileW(linkFile.c_str());
    // The recorder writes beside itself, first its working folder and then its command line. The
    // expected text therefore also demands that the program starts in its own folder, with its
    // path quoted and the Chinese argument intact.
    const std::wstring record = target + L"\\" + folder + L"\\launch-record.txt";
    ASSERT_TRUE(WaitFor(record)) << "the program was not started";
    EXPECT_EQ(ReadWholeFile(record),
              target + L"\\" + folder + L"\n\"" + target + L"\\" + program + L"\" \u53C2\u6570\n");
}

// The uninstaller lies in prefix + name, and the folder box must offer the prefix alone, with its
// trailing backslash: the folder that holds the software's own folder. The name has to match
// between the registry key, the path and the package.
TEST_F(CodePage, TheDefaultFolderIsFoundFromAChineseUninstallEntry) {
    const std::wstring name = L"\u6F14\u793A\u8F6F\u4EF6\u4E58";  // 演示软件乗
    const std::wstring prefix = L"C:\\sfxkit-code-page\\\u7A0B\u5E8F\\";
    MakeFolder(L"C:\\sfxkit-code-page");
    MakeFolder(prefix + name);
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
    HKEY created = nullptr;
    // The 64-bit view is named explicitly so that a 32-bit test program writes to the same place;
    // the deletion at the end must name the same view. Creating a key under HKEY_LOCAL_MACHINE
    // needs administrator rights.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &created, nullptr),
              ERROR_SUCCESS);
    UniqueRegistryKey entry(created);
    const std::wstring uninstall = prefix + name + L"\\\u5378\u8F7D.exe";  // 卸载.exe
    // The size is in bytes and includes the terminating null: 10 characters take 22 bytes.
    RegSetValueExW(entry.get(), L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstall.c_str()),
                   DWORD((uninstall.size() + 1) * sizeof(wchar_t)));
    PackageValues values;
    values[PackageField::SoftwareName] = Gbk(name);
    RunningInstaller running(WriteInstaller(values));
    ASSERT_NE(running.Window(), nullptr);
    EXPECT_EQ(test::WideWindowText(running.Control(WindowControl::FolderBox)), prefix);
    PostMessageW(running.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(running.ExitCode(), 1602);
    // Windows keeps a deleted key until its last handle is closed, so the handle goes first.
    entry.reset();
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
}

// The stub followed by bytes that form no package must show its message box instead of the
// installer window, and that text must begin with the file's name.
TEST_F(CodePage, TheFatalMessageNamesTheInstallerWhateverItsCharacters) {
    const std::wstring name = L"\u635F\u574F-\uC124\uCE58.exe";  // 损坏-설치
    const std::wstring path = scratch_.Write(name, test::StubBytes() + "not a package");
    test::ChildProcess installer = test::ChildProcess::Start(path);
    const test::MessageBoxContents box = test::WaitForMessageBox(installer.Id(), kPatience);
    ASSERT_NE(box.box, nullptr);
    EXPECT_EQ(test::WideWindowText(box.box), WideOf(kDamagedInstallerCaption));
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(WideOf(box.text).rfind(name, 0), 0u) << Utf8Of(WideOf(box.text));
    // The box is modal: without the click the process would not end. Only the ending is checked
    // here, not the code.
    test::PressOk(box.box);
    DWORD exitCode = 99;
    EXPECT_TRUE(installer.WaitForExit(kPatience, exitCode));
}

}  // namespace
}  // namespace sfx
