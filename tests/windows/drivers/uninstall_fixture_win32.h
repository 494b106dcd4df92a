// The uninstall tests' fixture: an installation laid out by hand, its record,
// and the uninstaller and record file the installer would write for it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "plans/uninstall_record.h"
#include "test_files_win32.h"

namespace sfx::test {

inline constexpr DWORD kRunPatience = 60000;
inline const std::string kUninstallName = "UninstApp";

bool IsNative64();
REGSAM NativeView();
bool KeyExists(const std::string& name, HKEY root = HKEY_CURRENT_USER, REGSAM view = NativeView());
void CreateKey(const std::string& name, HKEY root = HKEY_CURRENT_USER, REGSAM view = NativeView());
// Sets the key's UninstallString.
void SetUninstallString(const std::string& name, const std::string& value, HKEY root = HKEY_CURRENT_USER);
bool WriteLink(const std::string& link, const std::string& target);
// Polls for a file or folder to go: the temporary copy deletes the original
// after the original has ended.
bool WaitUntilGone(const std::string& path, DWORD milliseconds = 15000);
// The log's text as code page 936 holds it, for finding status lines.
bool LogHolds(const std::string& logText, const std::string& ansiLine);

// Where the record's file lies: beside UninstallerPathOf(record).
std::string RecordFilePathOf(const UninstallRecord& record);
// The record's file as the installer writes it (no stub, no trailer).
std::string RecordFileBytes(const UninstallRecord& record);
// The uninstaller an installer file carries, taken back from its escape;
// empty when it carries none.
std::string UninstallerCarriedBy(const std::string& installer);
// An uninstaller of the older layout: the stub carrying the record itself.
std::string OlderLayoutUninstaller(const UninstallRecord& record);
// The uninstaller at UninstallerPathOf(record) (its folder made) and the
// record's file beside it; the uninstaller's path.
std::string WriteUninstallerOf(const UninstallRecord& record);

class Uninstall : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files and folders as an installation left them, and their record.
    void LayOutInstallation();
    // The uninstaller and record file the installer would write, in the
    // record's software folder; the uninstaller's path.
    std::string WriteUninstaller() { return WriteUninstallerOf(record_); }
    // The exit code; -1 when it did not end in time.
    long Run(const std::string& uninstaller, const std::string& switches);

    ScratchFolder scratch_{"uninstall"};
    std::string folder_ = scratch_ / "Programs";
    UninstallRecord record_;
};

}  // namespace sfx::test
