// The real stub under wine: package found, verified, fatal messages, exit codes.
#include <gtest/gtest.h>

#include "stub/window/window_win32.h"
#include "stub/process/load_package.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_writer.h"
#include "process_driver_win32.h"
#include "stub_fixture_win32.h"
#include "support/package_fixture.h"
#include "test_files_win32.h"

namespace sfx {
namespace {

using test::ChildProcess;
using test::Field;
using test::PackageOf;

using test::InstallerWith;
using test::StubBytes;

// Milliseconds for each single wait, be it for a message box, a window or the end of the process.
constexpr DWORD kPatience = 15000;

// The smallest valid ZIP archive is an end-of-central-directory record alone: 4 bytes of signature
// and 18 zero bytes, 22 in all, with no entries. It is enough to load, as the tests close the
// installer before anything is unpacked.
std::string InstallDataWithArchive() {
    PackageValues values;
    values[PackageField::ArchiveBytes] = std::string("PK\5\6", 4) + std::string(18, '\0');
    values[PackageField::SoftwareName] = "demo";
    return BuildInstallData(values);
}

// Uses the salt built into the program, the one the stub must check with too. Otherwise the valid
// package of the first test would be refused.
std::string CheckTextOf(const std::string& installData) {
    return ComputeIntegrityText(installData, BuiltInPackageSalt());
}

// toupper is defined only for values of unsigned char and EOF. A plain char may be negative, hence
// the cast before the call.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Each test writes an installer file with chosen contents and hands its path to one of two
// helpers: one expects the fatal message, the other a shown window that waits.
class StubStartup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(StubBytes().empty()) << "sfxstub.exe must lie beside the test program"; }

    std::wstring Write(const std::wstring& name, const std::string& bytes) { return scratch_.Write(name, bytes); }

    // Runs the installer, expects the fatal box, presses OK, expects exit code 0.
    void ExpectFatalMessage(const std::wstring& path, const std::string& expectedText) {
        // The ASSERT macros leave only this helper, not the test that called it, so a loop over
        // cases goes on with the next one.
        ChildProcess installer = ChildProcess::Start(path);
        ASSERT_TRUE(installer.Started());
        const test::MessageBoxContents box = test::WaitForMessageBox(installer.Id(), kPatience);
        ASSERT_NE(box.box, nullptr) << "no message box appeared";
        EXPECT_EQ(box.caption, kDamagedInstallerCaption);
        EXPECT_EQ(box.text, expectedText);
        // Looks just once, without waiting, while the box is still open and holds the installer at
        // this point. After PressOk the process could be gone and the check would prove nothing.
        EXPECT_EQ(test::WaitForTopLevelWindow(installer.Id(),
                                              [](HWND w) {
                                                  return test::WindowClassName(w) == kInstallerWindowClass &&
                                                         IsWindowVisible(w);
                                              },
                                              0),
                  nullptr)
            << "the installer window is never shown before the message";
        test::PressOk(box.box);
        // A value that no check here expects, so that it cannot be mistaken for the installer's
        // own code.
        DWORD exitCode = 99;
        ASSERT_TRUE(installer.WaitForExit(kPatience, exitCode));
        EXPECT_EQ(exitCode, 1620u) << "a tool waiting for the installer learns that it is damaged";
    }

    // Runs the installer and expects it to show its window and wait; closes it.
    // The window exists, hidden, while the package loads (long on a slow
    // machine or under emulation): only the shown window counts.
    void ExpectLoadedAndWaiting(const std::wstring& path) {
        ChildProcess installer = ChildProcess::Start(path);
        ASSERT_TRUE(installer.Started());
        HWND window = test::WaitForTopLevelWindow(
            installer.Id(),
            [](HWND w) { return test::WindowClassName(w) == kInstallerWindowClass && IsWindowVisible(w); },
            kPatience);
        ASSERT_NE(window, nullptr) << "the installer window was never shown";
        // A late message box would also mean a failed load, so the installer gets 300 ms more to
        // show one.
        EXPECT_EQ(test::WaitForMessageBox(installer.Id(), 300).box, nullptr);
        DWORD exitCode = 99;
        // Zero patience only asks whether the process has already ended.
        EXPECT_FALSE(installer.WaitForExit(0, exitCode)) << "the installer must wait for the user";
        EXPECT_TRUE(IsWindowVisible(window));
        // Posted rather than sent, so the test does not hang in the call if the installer is slow
        // to close. The wait below has the time limit.
        PostMessageA(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(installer.WaitForExit(kPatience, exitCode));
        EXPECT_EQ(exitCode, 1602u) << "closed before installing";
    }

    test::TempFolder scratch_{L"sfxkit-startup"};
};

TEST_F(StubStartup, AValidPackageLoadsAndTheInstallerWaits) {
    const std::string data = InstallDataWithArchive();
    ExpectLoadedAndWaiting(Write(L"setup.exe", InstallerWith(PackageOf(data, CheckTextOf(data)))));
}

TEST_F(StubStartup, BrokenPackagesEndWithTheirMessageAndTheDamagedPackageCode) {
    const std::string data = InstallDataWithArchive();
    const std::string check = CheckTextOf(data);
    std::string tampered = data;
    // Flips one bit in the middle and leaves the length alone. The check text still belongs to the
    // unchanged data, so only the comparison of the two can notice.
    tampered[tampered.size() / 2] ^= 0x20;
    // Its check text is computed from this very data, so the integrity check passes and the
    // package is refused for the missing archive. That is why it alone expects the other message.
    const std::string noArchive = Field(PackageField::SoftwareName, "demo");
    const struct {
        const char* what;
        std::string installer;
        bool damaged;
    } cases[] = {
        {"one byte of InstallData changed", InstallerWith(PackageOf(tampered, check)), false},
        {"upper-case check text", InstallerWith(PackageOf(data, Upper(check))), false},
        {"check text with a line break", InstallerWith(PackageOf(data, check + "\r\n")), false},
        {"no check field", InstallerWith(Field(tag_names::kInstallData, data)), false},
        {"no package at all", StubBytes(), false},
        {"matching check, no archive", InstallerWith(PackageOf(noArchive, CheckTextOf(noArchive))), true},
    };
    for (const auto& c : cases) {
        // Names the case in failures reported from inside the helper, which would otherwise all
        // look alike.
        SCOPED_TRACE(c.what);
        const std::string expected =
            c.damaged ? DamagedPackageMessage("setup.exe") : IncompletePackageMessage("setup.exe");
        // Every case overwrites the same setup.exe. That works because the helper waits for the
        // process to end: Windows does not let a running program's file be written.
        ExpectFatalMessage(Write(L"setup.exe", c.installer), expected);
    }
}

TEST_F(StubStartup, TheMessageNamesTheExecutableAsItIsNamedNow) {
    // Written with wide names, shown in code page 936. 乗 and 盶 end in 0x5C,
    // the byte of "\\": the name must still be split at the real separator.
    const struct {
        // The name on disk, next to the bytes expected in the message. Cutting the second path at
        // its last 0x5C byte would leave only " setup.exe" of the name.
        std::wstring wideName;
        std::string ansiName;
    } names[] = {
        {L"\x6211\x7684\x5B89\x88C5\x7A0B\x5E8F.exe", "\xCE\xD2\xB5\xC4\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2.exe"},  // 我的安装程序
        {L"\x4E57\x76F6 setup.exe", "\x81\x5C\xB1\x5C setup.exe"},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.ansiName);
        // The bare stub has no package, so the message is sure to appear and only the name in it
        // is under test.
        ExpectFatalMessage(Write(name.wideName, StubBytes()), IncompletePackageMessage(name.ansiName));
    }
}

TEST_F(StubStartup, ASignedInstallerStillLoadsItsPackage) {
    const std::wstring signedInstaller = test::TestProgramFolder() + L"fixtures\\signed-setup.exe";
    ASSERT_NE(GetFileAttributesW(signedInstaller.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the signing fixture must run first";
    // Authenticode appends its signature to the end of the file, so the package must be found
    // although other data may follow it.
    ExpectLoadedAndWaiting(Write(L"signed-setup.exe", test::ReadWholeFile(signedInstaller)));
}

// The stub's own icon (Explorer's, and the window's when the package has
// none): its images are PNG-compressed where that saves most, which Windows
// reads since Vista; each size must still load at its size.
TEST(Startup, TheStubsOwnIconLoadsAtEachSize) {
    const std::wstring stub = test::Widened(test::AnsiTestProgramFolder() + "sfxstub.exe");
    // Maps the stub for its resources only and runs none of its code.
    HMODULE module = LoadLibraryExW(stub.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    for (int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        // GetIconInfo makes new bitmaps for the caller, so both are deleted below along with the
        // icon itself.
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    FreeLibrary(module);
}

}  // namespace
}  // namespace sfx
