#include "installer/uninstaller_start.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

UninstallRecord Record(const std::string& folder, const std::string& name = "App") {
    UninstallRecord record;
    record.softwareName = name;
    record.folder = folder;
    return record;
}

TEST(Uninstaller, DeletesOnlyItsOwnFileOnACommandLinesSaySo) {
    const std::vector<AnsiText> guards = {"C:\\", "C:\\Windows", "C:\\Program Files\\"};
    const struct {
        const char* folder;
        const char* path;
        bool own;
        const char* name = "App";
    } cases[] = {
        {"C:\\Program Files\\", "C:\\Program Files\\App\\uninstall.exe", true},
        {"C:\\Program Files\\", "c:\\program files\\APP\\Uninstall.EXE", true},
        {"C:\\Program Files\\", "C:\\Program Files\\App\\app.exe", false},
        {"C:\\Program Files\\", "C:\\Program Files\\App\\..\\App\\uninstall.exe", false},
        {"C:\\Program Files\\", "C:\\Program Files\\Other\\uninstall.exe", false},
        {"C:\\Program Files\\", "C:\\Program Files\\App\\uninstall.exe.bak", false},
        {"C:\\Program Files\\", "", false},
        // Installed on a guarded folder: its own sub-folders are the installation's.
        {"C:\\", "C:\\App\\uninstall.exe", true},
        {"C:\\Windows\\", "C:\\Windows\\App\\uninstall.exe", true},
        // A record whose software's folder is a guarded one.
        {"C:\\", "C:\\Windows\\uninstall.exe", false, "Windows"},
        {"C:\\", "C:\\Program Files\\uninstall.exe", false, "Program Files"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOwnUninstaller(Record(c.folder, c.name), guards, c.path), c.own) << c.folder << " " << c.path;
}

TEST(Uninstaller, HandOverSwitchReadsBackAndRefusesAnyOtherForm) {
    UninstallHandOver given{1234, 5678, "C:\\Program Files\\App\\uninstall.exe"};
    const AnsiText line = "\"C:\\Temp\\sfx1.tmp\" " + HandOverSwitch(given) + " /S /LOG=C:\\a b.log";
    UninstallHandOver taken;
    AnsiText rest;
    ASSERT_EQ(TakeHandOverSwitch(line, taken, rest), HandOverSwitchState::Valid);
    EXPECT_EQ(taken.originalProcess, 1234u);
    EXPECT_EQ(taken.exitCodePipe, 5678u);
    EXPECT_EQ(taken.originalPath, given.originalPath);
    EXPECT_EQ(rest, "\"C:\\Temp\\sfx1.tmp\" /S /LOG=C:\\a b.log");

    const struct {
        const char* tail;
        HandOverSwitchState state;
    } cases[] = {
        {"", HandOverSwitchState::Absent},
        {" /S", HandOverSwitchState::Absent},
        {" /S /SFXKIT-COPY=1,2,\"C:\\a.exe\"", HandOverSwitchState::Absent},  // only first
        {" /sfxkit-copy=1,2,\"C:\\a.exe\"", HandOverSwitchState::Valid},
        {" /SFXKIT-COPY=1,2,C:\\a.exe", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,,\"C:\\a.exe\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=-1,2,\"C:\\a.exe\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2,\"C:\\a.exe", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2,\"\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2,\"C:\\a.exe\"x", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1234567890,2,\"C:\\a.exe\"", HandOverSwitchState::Malformed},
    };
    for (const auto& c : cases) {
        rest.clear();
        EXPECT_EQ(TakeHandOverSwitch(AnsiText("u.exe") + c.tail, taken, rest), c.state) << c.tail;
    }
}

}  // namespace
}  // namespace sfx
