/*
 * Exercises the decisions an uninstaller takes from text alone: whether a path is its own program,
 * which name it shows, which program an uninstall string names, and how the switch that hands work
 * to a temporary copy is written and read. The records, paths and command lines are made up, and
 * no process is started. The hand-over is checked by writing the switch, placing it in a command
 * line and taking it out again.
 */
#include "stub/uninstall/start.h"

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
    // One guard ends in a separator and another does not; the last two cases need both forms to
    // match a software folder written without one.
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
    // Letter case makes no difference, but the path is taken as written: a detour through .. is
    // refused although it leads to the same file.
    for (const auto& c : cases)
        EXPECT_EQ(IsOwnUninstaller(Record(c.folder, c.name), guards, c.path), c.own) << c.folder << " " << c.path;
}

// A temporary copy goes by its original's name in the log and the messages.
TEST(Uninstaller, GoesByTheOriginalsName) {
    EXPECT_EQ(UninstallerName("sfx1f9b.tmp", "C:\\Program Files\\App\\uninstall.exe"), "uninstall.exe");
    // Without an original path the program is no copy, so its own file name stands.
    EXPECT_EQ(UninstallerName("uninstall.exe", ""), "uninstall.exe");
    EXPECT_EQ(UninstallerName("sfx1.tmp", "\xD6\\\\u.exe"), "u.exe");  // a trail byte 0x5C is no separator
    // Here 0xD6 takes the one backslash as its trail byte, so the text has no separator and comes
    // back whole.
    EXPECT_EQ(UninstallerName("sfx1.tmp", "\xD6\\u.exe"), "\xD6\\u.exe");
    EXPECT_EQ(DamagedRecordMessage("uninstall.exe"),
              "uninstall.exe\r\n\r\n\xD0\xB6\xD4\xD8\xD0\xC5\xCF\xA2\xD2\xD1\xCB\xF0\xBB\xB5\xA3\xAC\xCE\xDE\xB7\xA8\xD0\xB6\xD4\xD8\xA1\xA3");
}

TEST(Uninstaller, TheProgramAnUninstallStringNames) {
    const struct {
        const char* value;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\App\\uninstall.exe\"", "C:\\Program Files\\App\\uninstall.exe"},
        {"\"C:\\Program Files\\App\\uninstall.exe\" /S", "C:\\Program Files\\App\\uninstall.exe"},
        {"C:\\Apps\\App\\uninstall.exe", "C:\\Apps\\App\\uninstall.exe"},
        {"\"C:\\Apps\\App\\uninstall.exe", "C:\\Apps\\App\\uninstall.exe"},
        {"", ""},
    };
    // Quotes are dropped along with whatever follows the closing one; when that one is missing,
    // the program runs to the end of the value.
    for (const auto& c : cases) EXPECT_EQ(UninstallerNamedBy(c.value), c.program) << c.value;
}

TEST(Uninstaller, HandOverSwitchReadsBackAndRefusesAnyOtherForm) {
    // The token has 32 hexadecimal digits in both letter cases. Below, 31 digits or a g in the
    // last place make the switch malformed.
    const AnsiText token = "0123456789abcdefABCDEF0123456789";
    UninstallHandOver given{1234, 5678, token, "C:\\Program Files\\App\\uninstall.exe"};
    const AnsiText line = "\"C:\\Temp\\sfx1.tmp\" " + HandOverSwitch(given) + " /S /LOG=C:\\a b.log";
    UninstallHandOver taken;
    AnsiText rest;
    ASSERT_EQ(TakeHandOverSwitch(line, taken, rest), HandOverSwitchState::Valid);
    EXPECT_EQ(taken.originalProcess, 1234u);
    EXPECT_EQ(taken.exitCodePipe, 5678u);
    EXPECT_EQ(taken.token, token);
    EXPECT_EQ(taken.originalPath, given.originalPath);
    // The switch leaves together with one of the blanks around it, and the rest comes back
    // unchanged, including the unquoted blank in the log path.
    EXPECT_EQ(rest, "\"C:\\Temp\\sfx1.tmp\" /S /LOG=C:\\a b.log");

    // The commas on both sides let the token sit between the numbers and the quoted path. The case
    // that uses substr(1) drops the first comma, so the token stands where the second number
    // belongs.
    const std::string t = "," + token + ",";
    const std::string shortToken = ",0123456789abcdef0123456789abcde,";
    const std::string badDigit = ",0123456789abcdef0123456789abcdeg,";
    const struct {
        std::string tail;
        // Absent means that the first argument is not this switch; Malformed means that it is, but
        // with a part missing or wrong. Keeping them apart stops a damaged hand-over from passing
        // for an ordinary start.
        HandOverSwitchState state;
    } cases[] = {
        {"", HandOverSwitchState::Absent},
        {" /S", HandOverSwitchState::Absent},
        {" /S /SFXKIT-COPY=1,2" + t + "\"C:\\a.exe\"", HandOverSwitchState::Absent},  // only first
        {" /sfxkit-copy=1,2" + t + "\"C:\\a.exe\"", HandOverSwitchState::Valid},
        {" /SFXKIT-COPY=1,2" + t + "C:\\a.exe", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2,\"C:\\a.exe\"", HandOverSwitchState::Malformed},  // no token
        {" /SFXKIT-COPY=1,2" + shortToken + "\"C:\\a.exe\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2" + badDigit + "\"C:\\a.exe\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1," + t.substr(1) + "\"C:\\a.exe\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=-1,2" + t + "\"C:\\a.exe\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2" + t + "\"C:\\a.exe", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2" + t + "\"\"", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1,2" + t + "\"C:\\a.exe\"x", HandOverSwitchState::Malformed},
        {" /SFXKIT-COPY=1234567890,2" + t + "\"C:\\a.exe\"", HandOverSwitchState::Malformed},
    };
    for (const auto& c : cases) {
        // Both outputs are shared by the cases, and only the returned state is compared here, so
        // what an earlier case left in taken does not matter.
        rest.clear();
        EXPECT_EQ(TakeHandOverSwitch(AnsiText("u.exe") + c.tail, taken, rest), c.state) << c.tail;
    }
}

}  // namespace
}  // namespace sfx
