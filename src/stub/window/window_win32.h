// The installer window 窗口: one controller, one method per event.
#pragma once

#include <windows.h>

#include <cstdint>

#include "stub/window/installer_state.h"
#include "stub/window/layout.h"
#include "utils/bytes.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {

inline constexpr char kInstallerWindowClass[] = "SfxkitInstallerWindow";
inline constexpr char kFolderPanelClass[] = "SfxkitFolderPanel";
constexpr WideAscii kInstallerWindowClassWide{kInstallerWindowClass};
constexpr WideAscii kFolderPanelClassWide{kFolderPanelClass};

// What the window calls outside itself; the stub wires the real services,
// tests may wire their own.
class InstallerWindowServices {
public:
    virtual void LoadPackage() = 0;
    virtual AnsiText FindDefaultInstallFolder(ByteView softwareName) = 0;
    // The chosen folder, or the empty text when the picker was cancelled.
    virtual AnsiText BrowseForFolder(HWND owner, ByteView title) = 0;
    virtual void OpenWebPage(ByteView address) = 0;
    virtual void BeginInstall(ByteView folderText) = 0;
    virtual void FinishInstall() = 0;
    // Ends the process in the stub; a test's version may return.
    virtual void EndInstaller(std::int32_t exitCode) = 0;
    // Reject, cancel or close: the end the user asked for.
    virtual void CancelInstaller() { EndInstaller(0); }
    // The session ends during a run: it stops as a cancel does, at once.
    virtual void EndSession() { CancelInstaller(); }

protected:
    ~InstallerWindowServices() = default;
};

class InstallerWindow {
public:
    InstallerWindow(InstallerState& state, InstallerWindowServices& services, ByteView coverLinkAddress);
    // The stub's window: its services, the install's or the uninstall's, are set before Create.
    InstallerWindow(InstallerState& state, ByteView coverLinkAddress);
    InstallerWindow(const InstallerWindow&) = delete;
    InstallerWindow& operator=(const InstallerWindow&) = delete;

    // The services of the run this process makes, before Create.
    void SetServices(InstallerWindowServices& services) { services_ = &services; }

    // Creates the window and its controls hidden, runs OnWindowCreated and
    // shows the window unless told not to. False when it cannot be created
    // or has no services.
    bool Create(HINSTANCE instance, bool show = true);
    HWND Handle() const { return window_; }
    // The DPI the window is laid out for.
    int Dpi() const { return dpi_; }
    HWND Control(WindowControl control) const;
    // Destroys the window; nothing of it is touched afterwards.
    void Destroy();

    // Event handlers.
    void OnWindowCreated();
    void OnAcceptClicked();
    // What the second accept click does: disables it, clears the content box
    // and runs the install with `folder`; the finish follows a success.
    void RunInstall(ByteView folder);
    void OnRejectClicked();
    void OnBrowseClicked();
    void OnCoverLeftButtonUp();
    void OnExtractionProgress(std::int32_t percentage);
    void SwitchToFolderPage();
    void SetFolderText(ByteView folder);
    // The first page as a question (the content box's text): the accept
    // button, captioned `confirmCaption`, runs at once what the install
    // button runs; reject becomes cancel.
    void AskToConfirm(ByteView confirmCaption);
    AnsiText FolderText() const { return Text(WindowControl::FolderBox); }

    // While the archive is staged and extracted, events are handled every
    // 30 ms: cancel and close then only ask the run to stop (it cleans up
    // before the installer ends), and the cover does nothing. The browse button
    // does nothing from the install click on.
    void SetExtracting(bool extracting);
    bool CancelRequested() const { return cancelRequested_; }

    // The status log: the content box from the start of an install run.
    void AppendStatus(ByteView line);
    void SetVisible(bool visible);

    // Tab, Shift+Tab and Esc for the window and its controls; true when the
    // message was one of them and must not be dispatched.
    bool HandleKeyboard(const MSG& message);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int controlId, int notification);
    bool CreateControls(HINSTANCE instance);
    // Lays the window out again for `dpi`: at the place Windows suggests, or
    // centred on the primary screen without one.
    void ApplyDpi(int dpi, const RECT* suggested);
    void PlaceControls();
    void MakeFonts();
    WPARAM FontFor(const ControlLayout& layout) const;
    void ApplyFonts();
    void FitFolderBox();
    void MoveFocus(bool forward);
    void FocusFirstControl();
    bool CanTakeFocus(const ControlLayout& layout) const;

    AnsiText Text(WindowControl control) const;
    void SetText(WindowControl control, ByteView text);
    void SetCaption(ByteView caption);

    InstallerState& state_;
    InstallerWindowServices* services_;
    AnsiText coverLinkAddress_;
    HWND window_ = nullptr;
    HWND controls_[kWindowLayout.size()] = {};
    int dpi_ = kLayoutDpi;
    UniqueFont smallFont_;
    UniqueFont guiFont_;  // DEFAULT_GUI_FONT's equivalent off the system DPI; the stock font at it
    HWND focusBeforeDeactivation_ = nullptr;
    bool installRunActive_ = false;
    bool extracting_ = false;
    bool cancelRequested_ = false;
};

// Event processing for the one GUI thread. The window's keyboard handling
// applies to every message taken from the queue.
void SetKeyboardWindow(InstallerWindow* window);
void ProcessPendingEvents();
// A quit request taken by ProcessPendingEvents, posted again.
void PostHeldQuit();
void WaitProcessingEvents(std::int32_t milliseconds);
// The main loop; returns when the quit request arrives.
void RunMessageLoop();

}  // namespace sfx
