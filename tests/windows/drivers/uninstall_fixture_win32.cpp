/*
 * Lays out a small installation by hand in a scratch folder and the per-user registry, then builds
 * and runs an uninstaller for it. SetUp starts COM and fills record_; the uninstaller's path, the
 * record file's path and the bytes written there are all derived from that record, so it has to be
 * complete before WriteUninstallerOf is called. TearDown takes the registry key away, while the
 * files go with the scratch folder.
 */
#include "uninstall_fixture_win32.h"

// After <windows.h>.
#include <shlobj.h>

#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_scan.h"
#include "package/tag_escape.h"
#include "stub_fixture_win32.h"
#include "stub/uninstall/start.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx::test {

// GetNativeSystemInfo reports the machine's processor even to a 32-bit program under WOW64, where
// GetSystemInfo would report x86.
bool IsNative64() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// Without the flag a 32-bit test program on 64-bit Windows would be redirected to the 32-bit view
// of redirected keys.
REGSAM NativeView() { return IsNative64() ? KEY_WOW64_64KEY : 0; }

// Every failure to open, denied access included, reads as a missing key.
bool KeyExists(const std::string& name, HKEY root, REGSAM view) {
    HKEY key = nullptr;
    const bool exists = RegOpenKeyExA(root, UninstallKeyPath(name).c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS;
    UniqueRegistryKey owned(key);
    return exists;
}

void CreateKey(const std::string& name, HKEY root, REGSAM view) {
    HKEY key = nullptr;
    RegCreateKeyExA(root, UninstallKeyPath(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    UniqueRegistryKey owned(key);
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()), DWORD(name.size() + 1));
}

void SetUninstallString(const std::string& name, const std::string& value, HKEY root) {
    HKEY key = nullptr;
    RegCreateKeyExA(root, UninstallKeyPath(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | NativeView(), nullptr, &key,
                    nullptr);
    UniqueRegistryKey owned(key);
    const std::wstring wide = Widened(value);
    // The size is in bytes and counts the terminator: 10 characters give (10 + 1) * 2 = 22.
    RegSetValueExW(key, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   DWORD((wide.size() + 1) * sizeof(wchar_t)));
}

// COM must already be initialised on the calling thread, as SetUp does.
bool WriteLink(const std::string& link, const std::string& target) {
    IShellLinkW* created = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&created))))
        return false;
    UniqueInterface<IShellLinkW> shellLink(created);
    IPersistFile* file = nullptr;
    if (FAILED(created->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return false;
    UniqueInterface<IPersistFile> persist(file);
    created->SetPath(Widened(target).c_str());
    return SUCCEEDED(file->Save(Widened(link).c_str(), TRUE));
}

bool WaitUntilGone(const std::string& path, DWORD milliseconds) {
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it is 32
    // ms. With a limit of 0 the path is not looked at.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < milliseconds; Sleep(50))
        if (!FileExists(path)) return true;
    return false;
}

// The line is converted to UTF-8 before the search, so the log text must be UTF-8 too. An empty
// line is found in every log.
bool LogHolds(const std::string& logText, const std::string& ansiLine) {
    return logText.find(Utf8Of(WideOf(AnsiText(ansiLine)))) != std::string::npos;
}

void Uninstall::SetUp() {
    CoInitialize(nullptr);
    LayOutInstallation();
}

void Uninstall::TearDown() {
    // The view must match the one CreateKey used. The result is ignored, as an uninstaller run may
    // have removed the key already.
    RegDeleteKeyExA(HKEY_CURRENT_USER, UninstallKeyPath(kUninstallName).c_str(), NativeView(), 0);
    CoUninitialize();
}

void Uninstall::LayOutInstallation() {
    // Starting from an empty record keeps a repeated layout from listing folders and files twice.
    record_ = UninstallRecord{};
    record_.softwareName = kUninstallName;
    record_.settingsText = "uninstall=1\r\n";
    record_.folder = folder_ + "\\";
    record_.keyRoot = UninstallKeyRoot::User;
    for (const char* dir : {"UninstApp\\", "UninstApp\\doc\\"}) {
        ASSERT_TRUE(MakeFolders(folder_ + "\\" + dir));
        record_.dirs.push_back(dir);
    }
    for (const char* file : {"UninstApp\\app.exe", "UninstApp\\doc\\readme.txt", "top.txt"}) {
        // A repeated layout finds readme.txt read-only and could not overwrite it otherwise; on
        // the first one the file is missing and the call just fails.
        SetFileAttributesA((folder_ + "\\" + file).c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(WriteFileBytes(folder_ + "\\" + file, file));
        record_.files.push_back(file);
    }
    SetFileAttributesA((folder_ + "\\UninstApp\\doc\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    CreateKey(kUninstallName);
    SetUninstallString(kUninstallName, "\"" + UninstallerPathOf(record_) + "\"");
}

std::string RecordFilePathOf(const UninstallRecord& record) {
    const std::string uninstaller = UninstallerPathOf(record);
    // The cut keeps the last backslash: "C:\a\b.exe" gives "C:\a\" before the name is added.
    return uninstaller.substr(0, uninstaller.rfind('\\') + 1) + std::string(kUninstallRecordFileName);
}

std::string RecordFileBytes(const UninstallRecord& record) {
    return BuildUninstallRecordPackage(record, BuiltInPackageSalt());
}

std::string UninstallerCarriedBy(const std::string& installer) {
    const PackageContents contents = ScanPackageContents(LocateInstallPackage(installer));
    std::string image;
    // A field that cannot be unescaped gives the same empty result as an installer without one.
    return UnescapeTagBytes(contents.Field(PackageField::UninstallerImage), image) ? image : std::string();
}

std::string OlderLayoutUninstaller(const UninstallRecord& record) {
    std::string image, error;
    EXPECT_TRUE(AssembleInstallerImage(StubBytes(), RecordFileBytes(record), image, error)) << error;
    return image;
}

std::string WriteUninstallerOf(const UninstallRecord& record) {
    const std::string path = UninstallerPathOf(record);
    EXPECT_TRUE(MakeFolders(path.substr(0, path.rfind('\\') + 1)));
    EXPECT_TRUE(WriteFileBytes(path, UninstallerImage()));
    EXPECT_TRUE(WriteFileBytes(RecordFilePathOf(record), RecordFileBytes(record)));
    return path;
}

long Uninstall::Run(const std::string& uninstaller, const std::string& switches) {
    ChildProcess child = ChildProcess::Start(Widened(uninstaller), Widened(switches));
    DWORD exitCode = 0;
    // An exit code of 0xFFFFFFFF also becomes -1 in the 32-bit long, so it looks like a timeout.
    return child.WaitForExit(kRunPatience, exitCode) ? long(exitCode) : -1;
}

}  // namespace sfx::test
