// A large installation watched on a real (virtual) display: the bar moves in
// blocks while the window keeps answering, and cancel or close during the
// extraction stops it and cleans up. Run by run-on-display under Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

#include "plans/install_plan.h"
#include "stub/window/layout.h"
#include "screen_capture_win32.h"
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

// An installer driven on the display into a target folder of its own.
class InstallOnDisplay : public ::testing::Test {
protected:
    void PrepareTarget(const std::string& target) {
        target_ = target;
        test::RemoveTree(target_);
        ASSERT_TRUE(test::MakeFolders(target_ + "\\"));
    }
    void TearDown() override {
        if (!target_.empty()) test::RemoveTree(target_);
    }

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

    // Packs `payload` as the software `name`; empty when packing failed.
    static std::string Pack(const std::string& payload, const std::string& installer, const std::string& name) {
        std::ostringstream out, err;
        const int status = RunSfxpack({"build", "-o", Utf8(installer), "--stub",
                                       Utf8(test::AnsiTestProgramFolder() + "sfxstub.exe"), "--files",
                                       Utf8(payload), "--name", name, "--help-url", ""},
                                      out, err);
        return status == 0 ? installer : std::string();
    }

    std::string target_;
};

// One installer for the whole suite, made once.
class ExtractionOnDisplay : public InstallOnDisplay {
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
        installer_ = Pack(payload, *scratch_ / "setup.exe", "Big");
        test::RemoveTree(payload);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(installer_.empty()) << "packing the large installer failed";
        PrepareTarget(*scratch_ / "target");
    }

    static std::string PartName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\data\\part%02d.bin", i);
        return name;
    }
    // Into the extraction, past its first entries (each is about 4 % of the bytes).
    static void WaitForProgress(RunningInstaller& running, DWORD_PTR wanted) {
        HWND bar = running.Control(WindowControl::ProgressBar);
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kRunPatience;) {
            DWORD_PTR position = 0;
            if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, kResponsePatience, &position) &&
                position >= wanted)
                return;
            Sleep(5);
        }
    }
    // After a stopped run: how many parts are new. The others are missing,
    // or the old ones when there was an earlier installation; nothing stays
    // beside them.
    int RenewedParts(const std::string& old) const {
        int renewed = 0;
        for (int i = 0; i < kPayloadFiles; ++i) {
            const std::string path = target_ + PartName(i);
            if (test::FileSize(path) == std::int64_t(kPayloadFileSize))
                ++renewed;
            else if (!old.empty())
                EXPECT_EQ(test::ReadFileBytes(path), old) << PartName(i);
            else
                EXPECT_FALSE(test::FileExists(path)) << PartName(i) << " partly written";
        }
        EXPECT_FALSE(test::FileExists(target_ + "\\data\\~sfx0.tmp")) << "the stopped entry's data stayed";
        EXPECT_FALSE(test::FileExists(target_ + "\\" + kStagedArchiveName)) << "staged archive left behind";
        return renewed;
    }
    int ExtractedFiles() const {
        int count = 0;
        for (int i = 0; i < kPayloadFiles; ++i) count += test::FileExists(target_ + PartName(i)) ? 1 : 0;
        return count;
    }

    static ScratchFolder* scratch_;
    static std::string installer_;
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
    BarPicture picture;
    const test::ScreenPicture screen = test::CaptureScreenArea(place);
    if (screen.pixels.empty()) return picture;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const std::uint32_t wanted = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    bool inBlock = false;
    for (int x = 0; x < screen.width; ++x) {
        const bool filled = (screen.pixels[std::size_t(screen.height / 2) * screen.width + x] & 0xFFFFFF) == wanted;
        picture.filledPixels += filled ? 1 : 0;
        if (filled && !inBlock) ++picture.blocks;
        inBlock = filled;
    }
    // For a person to look at.
    test::WriteFileBytes(saveAs, test::BmpFileBytes(screen));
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

// Cancel or close during the extraction: it stops inside the entry being
// written, the staged archive goes, what was extracted stays, exit code 0.
// Over an earlier installation every file is whole, old or new: none is
// missing, the one being written keeps its old copy.
TEST_F(ExtractionOnDisplay, CancelOrCloseDuringTheExtractionStopsAndRemovesTheStagedArchive) {
    const std::string kOld = "old";
    const struct {
        const char* what;
        bool close;
        bool earlier;
    } cases[] = {
        {"cancel", false, false},
        {"close request", true, false},
        {"cancel over an earlier installation", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; c.earlier && i < kPayloadFiles; ++i)
            ASSERT_TRUE(test::MakeFolders(target_ + "\\data\\") && test::WriteFileBytes(target_ + PartName(i), kOld));
        RunningInstaller running(test::Widened(installer_));
        ASSERT_TRUE(StartInstalling(running));
        WaitForProgress(running, 10);
        if (c.close)
            PostMessageA(running.Window(), WM_CLOSE, 0, 0);
        else
            PostMessageA(running.Control(WindowControl::RejectButton), BM_CLICK, 0, 0);
        EXPECT_EQ(running.ExitCode(5000), 1602) << "a stopped run is no installation";
        const int renewed = RenewedParts(c.earlier ? kOld : "");
        EXPECT_GT(renewed, 0);
        EXPECT_LT(renewed, kPayloadFiles) << "the extraction did not stop";
        test::RemoveTree(target_);
        test::MakeFolders(target_ + "\\");
    }
}

// A log-off or shutdown during the extraction is refused; when the session
// ends anyway, the run stops as a cancel does, before the process is ended.
TEST_F(ExtractionOnDisplay, TheSessionEndIsRefusedAndWhenItComesAnywayTheRunStops) {
    RunningInstaller running(test::Widened(installer_));
    ASSERT_TRUE(StartInstalling(running));
    WaitForProgress(running, 10);
    DWORD_PTR answer = 1;
    ASSERT_TRUE(SendMessageTimeoutA(running.Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    kRunPatience, &answer));
    EXPECT_EQ(answer, 0u) << "the session end was not refused";
    EXPECT_EQ(running.ExitCode(0), -1);
    SendMessageTimeoutA(running.Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kRunPatience, &answer);
    EXPECT_EQ(running.ExitCode(5000), 1602);
    EXPECT_LT(RenewedParts(""), kPayloadFiles) << "the extraction did not stop";
}

// Cancel as soon as the log shows a step, before or between the staging
// write and the extraction: the installer ends as cancelled and no staged archive
// stays, whenever the click comes.
TEST_F(ExtractionOnDisplay, CancelAtAnyStepLeavesNoStagedArchive) {
    for (const ByteView step : {status_lines::kPreparing, status_lines::kStaging, status_lines::kExtracting}) {
        SCOPED_TRACE(Utf8(std::string(step)));
        RunningInstaller running(test::Widened(installer_));
        HWND accept = running.Control(WindowControl::AcceptButton);
        ASSERT_TRUE(accept);
        SendMessageA(accept, BM_CLICK, 0, 0);
        SendMessageA(running.Control(WindowControl::FolderBox), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(target_.c_str()));
        PostMessageA(accept, BM_CLICK, 0, 0);
        HWND log = running.Control(WindowControl::ContentBox);
        bool seen = false;
        for (const DWORD start = GetTickCount(); !seen && GetTickCount() - start < kRunPatience;) {
            seen = TextWithin(log).find(std::string(step)) != std::string::npos;
            if (!seen) Sleep(1);
        }
        ASSERT_TRUE(seen);
        PostMessageA(running.Control(WindowControl::RejectButton), BM_CLICK, 0, 0);
        EXPECT_EQ(running.ExitCode(kRunPatience), 1602);
        EXPECT_FALSE(test::FileExists(target_ + "\\" + kStagedArchiveName)) << "staged archive left behind";
        EXPECT_LT(ExtractedFiles(), kPayloadFiles) << "the cancel was not taken";
        test::RemoveTree(target_);
        test::MakeFolders(target_ + "\\");
    }
}

// One entry of 540 MB (zeros, which deflate to almost nothing, so the
// installer is small and quick to make): the window answers and the bar
// moves inside the entry, and a cancel there removes the partly written file.
constexpr std::uint64_t kLargeEntrySize = std::uint64_t(540) << 20;
const std::string kOneEntryStagedArchiveName = "One\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip";  // One安装包文件.zip

class OneLargeEntryOnDisplay : public InstallOnDisplay {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchFolder("one-large-entry");
        const std::string payload = *scratch_ / "payload";
        test::MakeFolders(payload + "\\");
        if (test::WriteZeroFile(payload + "\\large.bin", kLargeEntrySize))
            installer_ = Pack(payload, *scratch_ / "setup.exe", "One");
        test::RemoveTree(payload);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(installer_.empty()) << "packing the one-entry installer failed";
        PrepareTarget(*scratch_ / "target");
    }
    std::string LargeFile() const { return target_ + "\\large.bin"; }

    static ScratchFolder* scratch_;
    static std::string installer_;
};

ScratchFolder* OneLargeEntryOnDisplay::scratch_ = nullptr;
std::string OneLargeEntryOnDisplay::installer_;

TEST_F(OneLargeEntryOnDisplay, TheWindowAnswersAndTheBarMovesInsideTheEntry) {
    RunningInstaller running(test::Widened(installer_));
    ASSERT_TRUE(StartInstalling(running));
    HWND window = running.Window();
    HWND bar = running.Control(WindowControl::ProgressBar);
    const DWORD patience = AnswerPatience();
    int pings = 0, unanswered = 0;
    std::vector<int> positions;  // strictly inside the one entry
    std::string missed;          // the bar's last position before each unanswered ping
    DWORD_PTR position = 0;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < kRunPatience;) {
        DWORD_PTR answer = 0;
        ++pings;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, patience, &answer)) {
            if (running.ExitCode(0) != -1) break;
            ++unanswered;
            missed += " after " + std::to_string(position) + " %";
            continue;
        }
        if (!SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, patience, &position)) continue;
        // The final event: the extraction is over, the finish follows.
        if (position >= 100) break;
        if (position > 0) positions.push_back(int(position));
        Sleep(20);
    }
    EXPECT_EQ(position, 100u) << "the extraction did not end";
    EXPECT_EQ(unanswered, 0) << pings << " pings; the window did not answer within " << patience << " ms:" << missed;
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "the bar went back";
    EXPECT_GE(std::set<int>(positions.begin(), positions.end()).size(), 3u)
        << "the bar was not seen moving through the entry";
    EXPECT_EQ(running.ExitCode(kRunPatience), 0);
    EXPECT_EQ(test::FileSize(LargeFile()), std::int64_t(kLargeEntrySize));
    EXPECT_FALSE(test::FileExists(target_ + "\\" + kOneEntryStagedArchiveName)) << "staged archive left behind";
}

TEST_F(OneLargeEntryOnDisplay, CancelOrCloseInsideTheEntryLeavesNoPartialFile) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close request" : "cancel");
        RunningInstaller running(test::Widened(installer_));
        ASSERT_TRUE(StartInstalling(running));
        HWND bar = running.Control(WindowControl::ProgressBar);
        DWORD_PTR position = 0;
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kRunPatience;) {
            if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, kRunPatience, &position) && position >= 10)
                break;
            Sleep(5);
        }
        ASSERT_GE(position, 10u);
        ASSERT_LT(position, 100u) << "the entry was written before the cancel";
        if (close)
            PostMessageA(running.Window(), WM_CLOSE, 0, 0);
        else
            PostMessageA(running.Control(WindowControl::RejectButton), BM_CLICK, 0, 0);
        EXPECT_EQ(running.ExitCode(kRunPatience), 1602);
        EXPECT_FALSE(test::FileExists(LargeFile())) << "the partly written file stayed";
        EXPECT_FALSE(test::FileExists(target_ + "\\" + kOneEntryStagedArchiveName)) << "staged archive left behind";
        test::RemoveTree(target_);
        test::MakeFolders(target_ + "\\");
    }
}

}  // namespace
}  // namespace sfx
