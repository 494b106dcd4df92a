// The switches deployment tools give the installer.
#include <gtest/gtest.h>

#include "stub/process/switches.h"

namespace sfx {
namespace {

TEST(InstallerSwitches, ReadsTheLineAsDeploymentToolsWriteIt) {
    struct Case {
        std::string line;
        bool silent, help, invalid;
        std::optional<std::string> folder, log;
    };
    const std::string cp936Folder = "C:\\\xC8\xED\xBC\xFE \x81\x5C";  // C:\软件 乗
    const Case cases[] = {
        {"setup.exe", false, false, false, {}, {}},
        {"\"C:\\My Downloads\\setup.exe\"", false, false, false, {}, {}},
        {"\"C:\\My Downloads\\setup.exe\" /S", true, false, false, {}, {}},
        {"setup.exe /s", true, false, false, {}, {}},
        {"setup.exe   /S\t", true, false, false, {}, {}},
        {"setup.exe /S /D=C:\\Some Folder\\With Blanks", true, false, false, "C:\\Some Folder\\With Blanks", {}},
        {"setup.exe /S /d=\"C:\\Quoted Folder\"", true, false, false, "C:\\Quoted Folder", {}},
        {"setup.exe /D=C:\\Trailing  ", false, false, false, "C:\\Trailing", {}},
        {"setup.exe /D=\\\\server\\share\\apps", false, false, false, "\\\\server\\share\\apps", {}},
        {"setup.exe /D=" + cp936Folder, false, false, false, cp936Folder, {}},
        // /D= runs to the end: what follows is part of the folder.
        {"setup.exe /D=C:\\a /S", false, false, false, "C:\\a /S", {}},
        {"setup.exe /S /D=relative\\folder", true, false, true, {}, {}},
        {"setup.exe /S /D=C:folder", true, false, true, {}, {}},
        {"setup.exe /S /D=", true, false, true, {}, {}},
        {"setup.exe /S \"/D=C:\\Program Files\\App\"", true, false, false, "C:\\Program Files\\App", {}},
        {"setup.exe /S \"/D=C:\\Program Files\\App", true, false, false, "C:\\Program Files\\App", {}},
        // Device namespaces are no folders.
        {"setup.exe /S /D=\\\\.\\CON", true, false, true, {}, {}},
        {"setup.exe /S /D=\\\\?\\GLOBALROOT\\Device\\x", true, false, true, {}, {}},
        {"setup.exe /S /D=\\\\.", true, false, true, {}, {}},
        {"setup.exe /S /D=\\\\.server\\share", true, false, false, "\\\\.server\\share", {}},
        {"setup.exe /LOG=C:\\logs\\setup.log /S", true, false, false, {}, "C:\\logs\\setup.log"},
        {"setup.exe /log=\"C:\\my logs\\setup.log\"", false, false, false, {}, "C:\\my logs\\setup.log"},
        {"setup.exe \"/LOG=C:\\my logs\\a.log\" /S", true, false, false, {}, "C:\\my logs\\a.log"},
        {"setup.exe /LOG=", false, false, true, {}, {}},
        {"setup.exe /LOG= /S", true, false, true, {}, {}},
        // Unquoted, as winget gives it: blanks belong to the path up to the next switch.
        {"setup.exe /S /LOG=C:\\Users\\A B\\log.txt /D=C:\\x", true, false, false, "C:\\x", "C:\\Users\\A B\\log.txt"},
        // A tool that quotes each argument with blanks: the quoted /D= still ends the log path.
        {"setup.exe /S /LOG=C:\\logs\\a.log \"/D=C:\\x y\"", true, false, false, "C:\\x y", "C:\\logs\\a.log"},
        {"setup.exe /?", false, true, false, {}, {}},
        {"setup.exe /S /quiet", true, false, true, {}, {}},
        {"setup.exe extra", false, false, true, {}, {}},
        {"setup.exe /SS", false, false, true, {}, {}},
    };
    for (const Case& c : cases) {
        const InstallerSwitches switches = ParseInstallerSwitches(c.line);
        EXPECT_EQ(switches.silent, c.silent) << c.line;
        EXPECT_EQ(switches.help, c.help) << c.line;
        EXPECT_EQ(switches.invalid, c.invalid) << c.line;
        EXPECT_EQ(switches.targetFolder, c.folder) << c.line;
        EXPECT_EQ(switches.logFile, c.log) << c.line;
    }
}

// Interactive runs end with the same codes as silent ones: the help gives
// them for every run, not for silent runs only (静默安装的).
TEST(InstallerSwitches, TheHelpGivesTheExitCodesOfEveryRun) {
    const ByteView help = kSwitchesHelp;
    EXPECT_NE(help.find("\xCD\xCB\xB3\xF6\xB4\xFA\xC2\xEB\xA3\xBA" "0 "), ByteView::npos);  // 退出代码：0
    EXPECT_EQ(help.find("\xBE\xB2\xC4\xAC\xB0\xB2\xD7\xB0\xB5\xC4\xCD\xCB"), ByteView::npos);  // 静默安装的退
    for (const char* code : {"1602 ", "1603 ", "1620 ", "87 "}) EXPECT_NE(help.find(code), ByteView::npos) << code;
    EXPECT_EQ(kExitCancelled, 1602);
    EXPECT_EQ(kExitInstallFailed, 1603);
    EXPECT_EQ(kExitPackageDamaged, 1620);
}

}  // namespace
}  // namespace sfx
