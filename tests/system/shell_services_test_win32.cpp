// The shell services in the test prefix: folder picker, desktop, shortcuts,
// starting programs and opening web pages (seen by a recording "browser").
#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <thread>
#include <vector>

#include "browser_recorder_win32.h"
#include "process_driver_win32.h"
#include "system/default_folder_win32.h"
#include "system/process_ending_win32.h"
#include "system/shell_services_win32.h"
#include "test_files_win32.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

using test::ScratchFolder;

// Runs the shell services for real and checks their effects from outside: a second thread operates
// the modal folder dialog, saved shortcuts are loaded back through COM, and started programs or
// browsers leave files in a scratch folder. Tests that wait for another thread or process poll up
// to this many milliseconds, so a missing reaction fails instead of hanging. Some tests change the
// current folder, the registered handlers or the folder picker for the whole process and must put
// them back before the next test.
constexpr DWORD kPatience = 10000;

class ShellServices : public testing::Test {
protected:
    // COM has to be initialised on the thread that uses it, and ReadLink creates its shell link
    // here. SUCCEEDED also accepts S_FALSE, the answer when it was initialised already; each
    // success needs one OleUninitialize.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

// --- Folder picker -----------------------------------------------------------

// Drives the picker from a second thread once it shows, noting whether the
// owner was disabled meanwhile.
class PickerDriver {
public:
    // BrowseForFolder blocks its caller until the dialog closes, so the driver must exist before
    // that call and work from its own thread. An empty folder means cancel.
    PickerDriver(HWND owner, std::wstring chosenFolder)
        : thread_([this, owner, chosen = std::move(chosenFolder)] {
              // #32770 is the window class of standard dialogs. Requiring visibility keeps the
              // driver from acting on a dialog that is still being built.
              HWND dialog = test::WaitForTopLevelWindow(
                  GetCurrentProcessId(),
                  [](HWND window) { return test::WindowClassName(window) == "#32770" && IsWindowVisible(window); },
                  kPatience);
              if (!dialog) return;
              // Has to be read while the dialog is open, since closing it enables the owner again.
              ownerWasDisabled_ = owner && !IsWindowEnabled(owner);
              if (chosen.empty()) {
                  PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
                  return;
              }
              // The dialog selects its root while it starts: let it finish (its
              // loop answers, its tree settles) before choosing, or the choice
              // is overwritten on a busy machine.
              // Chosen twice: a late start-up selection may still replace the first.
              for (int attempt = 0; attempt < 2; ++attempt) {
                  // A message sent to another thread returns once that thread has handled it, so
                  // this empty one waits until the dialog's loop is running.
                  SendMessageA(dialog, WM_NULL, 0, 0);
                  Sleep(200);
                  // TRUE says that the last parameter is a path and not an item list. The pointer
                  // stays valid because SendMessage returns after the dialog has used it.
                  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(chosen.c_str()));
              }
              SendMessageA(dialog, WM_NULL, 0, 0);
              test::PressOk(dialog);
          }) {}
    ~PickerDriver() {
        // Destroying a std::thread that is still joinable ends the program. OwnerWasDisabled may
        // have joined it already, hence the check.
        if (thread_.joinable()) thread_.join();
    }
    bool OwnerWasDisabled() {
        // The join makes the flag final and readable without a lock. Call this once per driver,
        // after the picker has returned: a second join throws, and an earlier one would wait for a
        // dialog that this thread has yet to open.
        thread_.join();
        return ownerWasDisabled_;
    }

private:
    // Must stay declared before thread_. Members are initialised in declaration order, and the
    // thread writes this flag as soon as it starts; the other way round, the initialiser could
    // overwrite the result.
    bool ownerWasDisabled_ = false;
    std::thread thread_;
};

HWND MakeOwnerWindow() {
    // STATIC is a predefined class, so nothing has to be registered. The window is never shown;
    // the test needs just its enabled state.
    return CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// 请选择要安装到目录文件夹
constexpr const char* kPickerTitle =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD2\xAA\xB0\xB2\xD7\xB0\xB5\xBD\xC4\xBF\xC2\xBC\xCE\xC4\xBC\xFE\xBC\xD0";

TEST_F(ShellServices, CancelledPickerGivesTheEmptyTextAndEnablesTheOwnerAgain) {
    HWND owner = MakeOwnerWindow();
    ASSERT_TRUE(owner);
    PickerDriver driver(owner, L"");
    EXPECT_EQ(BrowseForFolder(owner, kPickerTitle), "");
    EXPECT_TRUE(driver.OwnerWasDisabled());
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST_F(ShellServices, ChosenFolderGivesItsPath) {
    ScratchFolder scratch("picker");
    ASSERT_TRUE(test::MakeFolders(scratch / "Chosen"));
    struct Case {
        std::string chosen, expected;
    };
    // A drive root keeps its separator, while other folders come back without one.
    const Case cases[] = {{scratch / "Chosen", scratch / "Chosen"}, {"C:\\", "C:\\"}};
    for (const Case& c : cases) {
        // One driver per pass: its destructor joins the thread before the next dialog opens, so
        // two drivers never compete for the same window.
        PickerDriver driver(nullptr, WideOf(c.chosen));
        EXPECT_EQ(BrowseForFolder(nullptr, kPickerTitle), c.expected) << c.chosen;
    }
}

// Hangul has no code page 936 form: the name still comes back whole.
TEST_F(ShellServices, AFolderNameCodePage936CannotHoldComesBackWhole) {
    ScratchFolder scratch("picker-wide");
    const std::wstring chosen = WideOf(scratch.Path()) + L"\\\uD55C\uAE00";
    ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr));
    {
        PickerDriver driver(nullptr, chosen);
        const AnsiText picked = BrowseForFolder(nullptr, kPickerTitle);
        // The picked text is compared after widening, so its byte form may differ from plain code
        // page 936 as long as it converts back to the same name. A lossy conversion would leave
        // question marks, which the next check excludes.
        EXPECT_EQ(WideOf(picked), chosen);
        EXPECT_EQ(picked.find('?'), AnsiText::npos);
    }
    RemoveDirectoryW(chosen.c_str());
}

// Returns its own arguments as text, so the caller sees what was handed through: the title
// unchanged for a null owner, with +owner appended otherwise.
AnsiText PickedByTest(HWND owner, ByteView title) { return AnsiText(title) + (owner ? "+owner" : ""); }

TEST_F(ShellServices, ThePickerCanBeReplaced) {
    ReplaceFolderPicker(PickedByTest);
    EXPECT_EQ(BrowseForFolder(nullptr, "C:\\picked"), "C:\\picked");
    // Null brings the real dialog back. The cancelled pick below proves it: the replacement would
    // have returned the title.
    ReplaceFolderPicker(nullptr);
    PickerDriver driver(nullptr, L"");
    EXPECT_EQ(BrowseForFolder(nullptr, kPickerTitle), "");
}

// --- Desktop and shortcuts ---------------------------------------------------

TEST_F(ShellServices, DesktopFolderEndsInExactlyOneSeparator) {
    const AnsiText desktop = GetDesktopFolder();
    // Guards the index size() - 2 below.
    ASSERT_GE(desktop.size(), 2u);
    EXPECT_EQ(desktop.back(), '\\');
    EXPECT_NE(desktop[desktop.size() - 2], '\\');
    EXPECT_TRUE(PathExists(desktop.substr(0, desktop.size() - 1)));
}

struct SavedLink {
    std::string path, description, workingFolder;
};

// Each failure returns three empty texts, so the comparisons in the test fail with the link's name
// instead of reading a half-loaded link.
SavedLink ReadLink(const std::string& linkFile) {
    IShellLinkA* created = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&created))))
        return {};
    UniqueInterface<IShellLinkA> link(created);
    IPersistFile* file = nullptr;
    if (FAILED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return {};
    UniqueInterface<IPersistFile> fileOwner(file);
    if (FAILED(file->Load(test::Widened(linkFile).c_str(), STGM_READ))) return {};
    char path[MAX_PATH] = {}, description[MAX_PATH] = {}, workingFolder[MAX_PATH] = {};
    // The raw path is asked for, so the comparison sees the path as stored in the link.
    link.get()->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    link.get()->GetDescription(description, MAX_PATH);
    link.get()->GetWorkingDirectory(workingFolder, MAX_PATH);
    return {path, description, workingFolder};
}

TEST_F(ShellServices, ShortcutIsSavedAndReadsBack) {
    ScratchFolder scratch("shortcut");
    const std::string target = scratch / "Editor.exe";
    // The shortcut is saved but never followed, so two bytes are enough for a target.
    ASSERT_TRUE(test::WriteFileBytes(target, "MZ"));
    ASSERT_TRUE(test::MakeFolders(scratch / "my.links"));
    const std::string description = "\xB1\xE0\xBC\xAD\xC6\xF7";  // 编辑器
    struct Case {
        std::string link, savedAs;
    };
    const Case cases[] = {
        {scratch / "Editor", scratch / "Editor.lnk"},
        {scratch / "Named.lnk", scratch / "Named.lnk"},
        {scratch / "my.links\\Editor", scratch / "my.links\\Editor"},  // a dot in a folder name counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateShortcutFile(c.link, target, description), 1) << c.link;
        const SavedLink saved = ReadLink(c.savedAs);
        EXPECT_EQ(saved.path, target) << c.savedAs;
        EXPECT_EQ(saved.description, description) << c.savedAs;
        EXPECT_EQ(saved.workingFolder, scratch.Path() + "\\") << c.savedAs;
    }
    // The third case must not have produced a second file with the extension added.
    EXPECT_FALSE(test::FileExists(scratch / "my.links\\Editor.lnk"));
    // Missing folders are not created on the way; saving fails with 0.
    EXPECT_EQ(CreateShortcutFile(scratch / "missing\\Editor", target, description), 0);
}

// --- Starting programs -------------------------------------------------------

TEST_F(ShellServices, LaunchedProgramStartsInTheCurrentFolderAndIsNotWaitedFor) {
    ScratchFolder scratch("launch");
    ASSERT_TRUE(test::MakeFolders(scratch / "with blank"));
    const std::string helper = test::AnsiTestProgramFolder() + "sfx_end_target.exe";
    // The copies get a name of their own, so ending processes by that name below leaves other
    // running helpers alone.
    ASSERT_TRUE(CopyFileA(helper.c_str(), (scratch / "sfx_launched.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(helper.c_str(), (scratch / "with blank\\sfx_launched.exe").c_str(), FALSE));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The mark names are relative. Finding them in the scratch folder shows that the program
    // inherited this current folder, even when it was started from the subfolder.
    ASSERT_TRUE(SetCurrentDirectoryA(scratch.Path().c_str()));
    struct Case {
        std::string commandLine, mark;
    };
    const Case cases[] = {
        {"\"" + (scratch / "sfx_launched.exe") + "\" --mark quoted.txt", "quoted.txt"},
        // Unquoted, the system's own rules find the program behind the blank.
        {scratch / "with blank\\sfx_launched.exe --mark unquoted.txt", "unquoted.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchProgram(c.commandLine), 1) << c.commandLine;
        // It lives for a minute: LaunchProgram returned while it runs.
        EXPECT_TRUE(test::WaitForFile(scratch / c.mark, kPatience)) << c.commandLine;
        // Ends the helper before the next case; a running program would also keep its file locked.
        EndProcessesByName("sfx_launched.exe", GetCurrentProcessId());
    }
    EXPECT_EQ(LaunchProgram(scratch / "missing.exe"), 0);
    // Windows does not remove a folder that is some process's current one, so the test steps out
    // before scratch goes out of scope.
    SetCurrentDirectoryA(previous);
}

// --- Web pages ---------------------------------------------------------------

class WebPages : public ShellServices {
protected:
    // The order of these three members matters: the record's path is built from the folder, and
    // the browser is given that path. Destruction runs in reverse, so the browser goes before the
    // folder it records into.
    ScratchFolder scratch_{"web"};
    std::string record_ = scratch_ / "record.txt";
    test::RecordingBrowser browser_{record_};

    // The recorder creates its file before it writes the address: wait for both.
    std::string RecordedAddress() {
        std::string recorded;
        // The unsigned difference stays right when the tick count wraps around to zero.
        for (const DWORD start = GetTickCount(); recorded.empty() && GetTickCount() - start < kPatience; Sleep(20))
            recorded = test::ReadFileBytes(record_);
        if (recorded.empty()) return "(nothing recorded)";
        // Removed so that the next call cannot return this address again, and so that a later
        // check for the file's absence means something.
        DeleteFileA(record_.c_str());
        return recorded;
    }
};

TEST_F(WebPages, EmptyAddressDoesNothing) {
    EXPECT_EQ(OpenWebPage(""), 0);
    EXPECT_FALSE(test::FileExists(record_));
}

TEST_F(WebPages, ShellOpensTheAddressWithTheRegisteredHandler) {
    for (const std::string address : {"http://example.test/page?a=1&b=2", "https://example.test/help"}) {
        EXPECT_EQ(OpenWebPage(address), 1) << address;
        EXPECT_EQ(RecordedAddress(), address);
    }
}

TEST_F(WebPages, AddressTheShellRefusesGoesToTheRegisteredBrowserAsOneArgument) {
    // Without a handler for https the shell refuses the address, and the .htm
    // browser gets it.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "https\\shell\\open\\command");  // the recorder puts it back
    // The second address holds blanks, quotes and a final backslash. It arrives whole just when
    // the quoting on the command line is undone exactly by the receiving program.
    for (const std::string address : {"https://example.test/page", "https://example.test/two words \"quoted\" end\\"}) {
        // ShellExecute reports success with a value above 32. Asking it directly confirms the
        // premise; otherwise the shell itself could have delivered the address and the fallback
        // would go untested.
        const auto shellAnswer =
            reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW));
        ASSERT_LE(shellAnswer, 32) << "the shell must refuse " << address;
        EXPECT_EQ(OpenWebPage(address), 1) << address;
        EXPECT_EQ(RecordedAddress(), address);
    }
}

// Both routes are taken away: the https handler that the shell would use and the .htm entry that
// leads to the fallback browser.
TEST_F(WebPages, WithoutARegisteredBrowserTheRefusedAddressGivesZero) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "https\\shell\\open\\command");
    RegDeleteKeyA(HKEY_CLASSES_ROOT, ".htm");  // the browser puts both back
    EXPECT_EQ(OpenWebPage("https://example.test/page"), 0);
}

// The installer's folder (usually Downloads) is the current folder: a file
// planted there under the help page's bare host name must not run.
TEST_F(WebPages, ABareHostNameOpensAsAWebAddressNotAsAPlantedFile) {
    // The host name ends in .com, which Windows also treats as a program extension, so the copy
    // could really be started under this name.
    const std::string planted = scratch_ / "help.example.com";
    ASSERT_TRUE(CopyFileA((test::AnsiTestProgramFolder() + "sfx_launch_recorder.exe").c_str(), planted.c_str(), FALSE));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(scratch_.Path().c_str());
    EXPECT_EQ(OpenWebPage("help.example.com"), 1);
    // Reading the record also deletes it, so the check at the end can detect a refused address
    // that got through.
    EXPECT_EQ(RecordedAddress(), "http://help.example.com");
    for (const std::string& refused : {"file:///" + planted, planted, std::string("sfxkit-unknown:page")})
        EXPECT_EQ(OpenWebPage(refused), 0) << refused;
    // Nothing signals that a program did not start, so any unwanted one gets half a second to
    // leave its file.
    Sleep(500);
    EXPECT_FALSE(test::FileExists(scratch_ / "launch-record.txt")) << "the planted program ran";
    EXPECT_FALSE(test::FileExists(record_)) << "a refused address reached the browser";
    SetCurrentDirectoryA(previous);
}

// The desktop shell's calls are waited for only so long: a call that never
// answers (a hung Explorer) gives the answer for that case, and the wait ends.
TEST(AnswerWithin, TheCallsAnswerOrTheUnansweredOne) {
    // The calls are static because the hung one is still waiting when the test returns; it must
    // not be left with destroyed objects. The event is never set, so that call cannot finish.
    static AnsweredCall yes{[] { return true; }};
    static AnsweredCall no{[] { return false; }};
    static HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static AnsweredCall hung{[] { return WaitForSingleObject(never, INFINITE) == WAIT_OBJECT_0; }};
    // The fallback is the opposite of the expected answer here, so a passing check must come from
    // the call itself. The hung call is asked with both fallbacks and has to return each of them
    // after 50 ms.
    EXPECT_TRUE(AnswerWithin(INFINITE, yes, false));
    EXPECT_FALSE(AnswerWithin(INFINITE, no, true));
    EXPECT_TRUE(AnswerWithin(50, hung, true));
    EXPECT_FALSE(AnswerWithin(50, hung, false));
}

}  // namespace
}  // namespace sfx
