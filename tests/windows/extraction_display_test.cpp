// A large installation watched on a real (virtual) display: the bar moves in
// blocks while the window keeps answering, and cancel or close during the
// extraction stops it and cleans up. Run by run-on-display under Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "installer/install_plan.h"
#include "installer/window_layout.h"
#include "stub_fixture_win32.h"
#include "test_files_win32.h"
#include "tools/sfxpack/sfxpack.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"
// After <windows.h>.
#include <commctrl.h>

namespace sfx {
namespace {

using test::RunningInstaller;
using test::ScratchFolder;

// Zero-filled files pack small and still take the extraction a while to write.
constexpr int kPayloadFiles = 24;
constexpr std::size_t kPayloadFileSize = 12u << 20;
constexpr DWORD kResponsePatience = 200;
constexpr DWORD kRunPatience = 120000;
const std::string kStagedArchiveName = "Big\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip";  // Big安装包文件.zip

std::string Utf8(const std::string& cp936) { return Utf8Of(WideOf(cp936)); }

// A 32-bit program where the kernel runs none is emulated (scripts/wine-run
// says so), several times slower: one entry of the payload takes longer than
// the bound. There the window must still answer between entries, and its
// answer time is not judged.
DWORD AnswerPatience() {
    const bool emulated = sizeof(void*) == 4 && GetEnvironmentVariableA("SFXKIT_32BIT_EMULATED", nullptr, 0) > 0;
    return emulated ? 10000 : kResponsePatience;
}

// One installer for the whole suite, made once.
class ExtractionOnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchFolder("extraction-display");
        const std::string payload = *scratch_ / "payload";
        test::MakeFolders(payload + "\\data\\x");
        const std::string zeros(kPayloadFileSize, '\0');
        for (int i = 0; i < kPayloadFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "\\data\\part%02d.bin", i);
            test::WriteFileBytes(payload + name, zeros);
        }
        installer_ = *scratch_ / "setup.exe";
        std::ostringstream out, err;
        const int status = RunSfxpack({"build", "-o", Utf8(installer_), "--stub",
                                       Utf8(test::AnsiTestProgramFolder() + "sfxstub.exe"), "--files",
                                       Utf8(payload), "--name", "Big", "--help-url", ""},
                                      out, err);
        if (status != 0) installer_.clear();
        test::RemoveTree(payload);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(installer_.empty()) << "packing the large installer failed";
        target_ = *scratch_ / "target";
        test::RemoveTree(target_);
        ASSERT_TRUE(test::MakeFolders(target_ + "\\"));
    }
    void TearDown() override { test::RemoveTree(target_); }

    // Accepts, sets the folder and installs; returns once the log shows the extraction started.
    bool StartInstalling(RunningInstaller& running) {
        HWND accept = running.Control(WindowControl::AcceptButton);
        if (!accept) return false;
        SendMessageA(accept, BM_CLICK, 0, 0);
        SendMessageA(running.Control(WindowControl::FolderBox), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(target_.c_str()));
        PostMessageA(accept, BM_CLICK, 0, 0);
        HWND log = running.Control(WindowControl::ContentBox);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kRunPatience) {
            if (TextWithin(log).find(std::string(status_lines::kExtracting)) != std::string::npos) return true;
            Sleep(5);
        }
        return false;
    }

    // The window's text, or empty when the window does not answer in time.
    static std::string TextWithin(HWND window) {
        char text[4096] = {};
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                                 kResponsePatience * 10, &copied))
            return {};
        return text;
    }

    int ExtractedFiles() const {
        int count = 0;
        for (int i = 0; i < kPayloadFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "\\data\\part%02d.bin", i);
            count += test::FileExists(target_ + name) ? 1 : 0;
        }
        return count;
    }

    static ScratchFolder* scratch_;
    static std::string installer_;
    std::string target_;
};

ScratchFolder* ExtractionOnDisplay::scratch_ = nullptr;
std::string ExtractionOnDisplay::installer_;

// The bar as it is on the screen: how many separate filled blocks its middle
// row shows (the classic bar's blocks are the highlight colour).
struct BarPicture {
    int blocks = 0;
    int filledPixels = 0;
};

BarPicture CaptureBar(HWND bar, const std::string& saveAs) {
    RECT place{};
    GetWindowRect(bar, &place);
    const int width = place.right - place.left, height = place.bottom - place.top;
    BarPicture picture;
    if (width <= 0 || height <= 0) return picture;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    GdiFlush();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    const std::uint32_t wanted = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    bool inBlock = false;
    for (int x = 0; x < width; ++x) {
        const bool filled = (pixels[(height / 2) * width + x] & 0xFFFFFF) == wanted;
        picture.filledPixels += filled ? 1 : 0;
        if (filled && !inBlock) ++picture.blocks;
        inBlock = filled;
    }
    // For a person to look at: the bar as a BMP file.
    const DWORD imageSize = DWORD(width * height * 4);
    BITMAPFILEHEADER file{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageSize), 0, 0,
                          DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char*>(bits), imageSize);
    test::WriteFileBytes(saveAs, bytes);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

TEST_F(ExtractionOnDisplay, TheBarMovesInBlocksAndTheWindowKeepsAnswering) {
    RunningInstaller running(test::Widened(installer_));
    ASSERT_TRUE(StartInstalling(running));
    HWND bar = running.Control(WindowControl::ProgressBar);
    HWND log = running.Control(WindowControl::ContentBox);
    const std::string shots = test::AnsiTestProgramFolder() + "extraction-bar-";
    std::set<int> fillingsInBlocks;
    DWORD slowestAnswer = 0;
    int unanswered = 0;
    const DWORD patience = AnswerPatience();
    for (const DWORD start = GetTickCount(); GetTickCount() - start < kRunPatience;) {
        const DWORD asked = GetTickCount();
        DWORD_PTR position = 0;
        if (!SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, patience, &position)) {
            if (running.ExitCode(0) != -1) break;
            ++unanswered;
            continue;
        }
        slowestAnswer = std::max(slowestAnswer, GetTickCount() - asked);
        if (position > 0 && position < 100) {
            const BarPicture picture = CaptureBar(bar, shots + std::to_string(position) + ".bmp");
            if (picture.blocks >= 2) fillingsInBlocks.insert(picture.filledPixels);
        }
        if (TextWithin(log).find(std::string(status_lines::kExtracted)) != std::string::npos) break;
        Sleep(20);
    }
    EXPECT_EQ(unanswered, 0) << "the window did not answer within " << patience << " ms";
    EXPECT_LE(slowestAnswer, patience);
    EXPECT_GE(fillingsInBlocks.size(), 2u) << "the bar was not seen part-filled in separate blocks twice";
    EXPECT_EQ(running.ExitCode(kRunPatience), 0);
    EXPECT_EQ(ExtractedFiles(), kPayloadFiles);
}

// Cancel or close during the extraction: it stops after the entry being
// written, the staged archive goes, what was extracted stays, exit code 0.
TEST_F(ExtractionOnDisplay, CancelOrCloseDuringTheExtractionStopsAndRemovesTheStagedArchive) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close request" : "cancel");
        RunningInstaller running(test::Widened(installer_));
        ASSERT_TRUE(StartInstalling(running));
        HWND bar = running.Control(WindowControl::ProgressBar);
        // Into the extraction: the bar has moved.
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kRunPatience;) {
            DWORD_PTR position = 0;
            if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, kResponsePatience, &position) && position > 0)
                break;
            Sleep(5);
        }
        if (close)
            PostMessageA(running.Window(), WM_CLOSE, 0, 0);
        else
            PostMessageA(running.Control(WindowControl::RejectButton), BM_CLICK, 0, 0);
        EXPECT_EQ(running.ExitCode(5000), 0);
        EXPECT_FALSE(test::FileExists(target_ + "\\" + kStagedArchiveName)) << "staged archive left behind";
        const int extracted = ExtractedFiles();
        EXPECT_GT(extracted, 0);
        EXPECT_LT(extracted, kPayloadFiles) << "the extraction did not stop";
        test::RemoveTree(target_);
        test::MakeFolders(target_ + "\\");
    }
}

}  // namespace
}  // namespace sfx
