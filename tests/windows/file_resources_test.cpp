// The installer file's own icon and version resource as Windows reads them:
// GetFileVersionInfoW and VerQueryValueW for the texts and numbers,
// ExtractIconExW for the icon, and the installer still installs.
#include <gtest/gtest.h>

#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

#include <sstream>

#include "process_driver_win32.h"
#include "support/pe_image_builder.h"
#include "test_files_win32.h"
#include "tools/sfxpack/sfxpack.h"
#include "utils/wide_text.h"
#include "stub/window/icon_image_win32.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

constexpr std::uint32_t kIconColour = 0xFF10A050;  // BGRA of every pixel of the test icon

// A value of the version resource's string table, or nothing.
std::wstring VersionString(const std::string& data, const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
    if (!VerQueryValueW(data.data(), path.c_str(), &value, &length) || !value) return L"";
    return std::wstring(static_cast<const wchar_t*>(value));
}

// The colour of the middle pixel of an icon's colour bitmap (BGRA), or 0.
std::uint32_t MiddlePixel(HICON icon, int& width) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return 0;
    const UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = bitmap.bmWidth;
    header.bmiHeader.biHeight = -bitmap.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> pixels(std::size_t(bitmap.bmWidth) * std::size_t(bitmap.bmHeight));
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != bitmap.bmHeight || pixels.empty()) return 0;
    return pixels[pixels.size() / 2 + std::size_t(bitmap.bmWidth) / 2];
}

TEST(InstallerFileResources, WindowsReadsTheVersionAndTheIconAndTheInstallerStillInstalls) {
    test::ScratchFolder scratch("file-resources");
    ASSERT_TRUE(test::WriteFileBytes(scratch / "app.ico", sfx::test::MakeIconFile({32, 16}, kIconColour)));
    ASSERT_TRUE(test::MakeFolders(scratch / "files\\App\\"));
    ASSERT_TRUE(test::WriteFileBytes(scratch / "files\\App\\readme.txt", "read me"));
    const std::string installer = scratch / "app-setup.exe";
    std::ostringstream out, err;
    // The name in code page 936 bytes, as the installer's texts are; sfxpack takes UTF-8.
    ASSERT_EQ(RunSfxpack({"build", "-o", installer, "--stub", test::AnsiTestProgramFolder() + "sfxstub.exe", "--files",
                          scratch / "files", "--name", Utf8Of(L"示例软件"), "--version", "3.1.4 rc", "--publisher",
                          "Example Ltd", "--icon", scratch / "app.ico"},
                         out, err),
              0)
        << err.str();
    const std::wstring path = test::Widened(installer);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    EXPECT_EQ(VersionString(data, L"ProductName"), L"示例软件");
    EXPECT_EQ(VersionString(data, L"FileDescription"), L"示例软件");
    EXPECT_EQ(VersionString(data, L"ProductVersion"), L"3.1.4 rc");
    EXPECT_EQ(VersionString(data, L"CompanyName"), L"Example Ltd");
    EXPECT_EQ(VersionString(data, L"OriginalFilename"), L"app-setup.exe");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_EQ(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00030001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00040000u);
    DWORD* translation = nullptr;
    UINT translationSize = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &translationSize));
    ASSERT_EQ(translationSize, 4u);
    EXPECT_EQ(*translation, 0x04B00804u);

    // One icon group, the package's: its pixels, not the stub's.
    EXPECT_EQ(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr, small = nullptr;
    ASSERT_EQ(ExtractIconExW(path.c_str(), 0, &large, &small, 1), 2u);
    const UniqueIcon largeOwner(large), smallOwner(small);
    int largeWidth = 0, smallWidth = 0;
    EXPECT_EQ(MiddlePixel(large, largeWidth) & 0xFFFFFF, kIconColour & 0xFFFFFF);
    EXPECT_EQ(MiddlePixel(small, smallWidth) & 0xFFFFFF, kIconColour & 0xFFFFFF);
    EXPECT_EQ(largeWidth, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(smallWidth, GetSystemMetrics(SM_CXSMICON));

    // The rewritten image still starts and installs.
    const std::string target = scratch / "target";
    test::ChildProcess child = test::ChildProcess::Start(path, test::Widened("/S /D=" + target));
    DWORD exitCode = 1;
    ASSERT_TRUE(child.WaitForExit(60000, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(test::ReadFileBytes(target + "\\App\\readme.txt"), "read me");
}

}  // namespace
}  // namespace sfx
