// The installer's command-line switches, for deployment tools:
//   /S          silent: no window, no message box, no web page, no program started
//   /D=FOLDER   the target folder; the last switch, running to the end of the
//               line, blanks included, unquoted (quotes around it are removed)
//   /LOG=FILE   append the status lines to FILE (UTF-8, CR LF); unquoted, FILE
//               runs to the next switch, blanks included
//   /?          list the switches
// Names are case-insensitive. Without switches the installer is as it always was.
// An uninstaller takes the same switches but /D=, which is invalid there.
#pragma once

#include <cstdint>
#include <optional>

#include "utils/bytes.h"

namespace sfx {

// Exit codes, as deployment tools already read them; an interactive run ends
// with the same, so a tool waiting for it learns what happened.
inline constexpr std::int32_t kExitInstalled = 0;
inline constexpr std::int32_t kExitInvalidSwitch = 87;         // ERROR_INVALID_PARAMETER
inline constexpr std::int32_t kExitInstallFailed = 1603;       // ERROR_INSTALL_FAILURE
inline constexpr std::int32_t kExitCancelled = 1602;           // ERROR_INSTALL_USEREXIT
inline constexpr std::int32_t kExitPackageDamaged = 1620;      // ERROR_INSTALL_PACKAGE_INVALID

struct InstallerSwitches {
    bool silent = false;
    bool help = false;
    // An unknown switch, or /D= or /LOG= without a usable value.
    bool invalid = false;
    std::optional<AnsiText> targetFolder;
    std::optional<AnsiText> logFile;
};

// The /? message: the switches and the exit codes.
inline constexpr char kSwitchesHelp[] =
    "\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xB5\xC4\xC3\xFC\xC1\xEE\xD0\xD0\xB2\xCE\xCA\xFD\xA3\xA8\xB2\xBB\xC7\xF8\xB7\xD6\xB4\xF3\xD0\xA1\xD0\xB4\xA3\xA9\xA3\xBA\x0D\x0A"  // 安装程序的命令行参数（不区分大小写）：
    "\x0D\x0A"
    "/S\x0D\x0A"  // /S
    "    \xBE\xB2\xC4\xAC\xB0\xB2\xD7\xB0\xA3\xBA\xB2\xBB\xCF\xD4\xCA\xBE\xB4\xB0\xBF\xDA\xBA\xCD\xCF\xFB\xCF\xA2\xBF\xF2\xA3\xAC\xB2\xBB\xB4\xF2\xBF\xAA\xCD\xF8\xD2\xB3\xA3\xAC\xB0\xB2\xD7\xB0\xBA\xF3\xB2\xBB\xC6\xF4\xB6\xAF\xB3\xCC\xD0\xF2\xA1\xA3\x0D\x0A"  //     静默安装：不显示窗口和消息框，不打开网页，安装后不启动程序。
    "/D=\xC4\xBF\xC2\xBC\x0D\x0A"  // /D=目录
    "    \xB0\xB2\xD7\xB0\xC4\xBF\xC2\xBC\xA3\xAC\xB1\xD8\xD0\xEB\xCA\xC7\xBE\xF8\xB6\xD4\xC2\xB7\xBE\xB6\xA3\xAC\xB2\xA2\xC7\xD2\xCA\xC7\xD7\xEE\xBA\xF3\xD2\xBB\xB8\xF6\xB2\xCE\xCA\xFD\xA3\xBB\xBF\xC9\xBA\xAC\xBF\xD5\xB8\xF1\xA3\xAC\xCE\xDE\xD0\xE8\xD2\xFD\xBA\xC5\xA1\xA3\x0D\x0A"  //     安装目录，必须是绝对路径，并且是最后一个参数；可含空格，无需引号。
    "/LOG=\xCE\xC4\xBC\xFE\x0D\x0A"  // /LOG=文件
    "    \xB0\xD1\xB0\xB2\xD7\xB0\xB9\xFD\xB3\xCC\xD7\xB7\xBC\xD3\xD0\xB4\xC8\xEB\xC8\xD5\xD6\xBE\xCE\xC4\xBC\xFE\xA3\xA8UTF-8\xA3\xA9\xA1\xA3\x0D\x0A"  //     把安装过程追加写入日志文件（UTF-8）。
    "/?\x0D\x0A"  // /?
    "    \xCF\xD4\xCA\xBE\xB1\xBE\xCB\xB5\xC3\xF7\xA1\xA3\x0D\x0A"  //     显示本说明。
    "\x0D\x0A"
    "\xCD\xCB\xB3\xF6\xB4\xFA\xC2\xEB\xA3\xBA" "0 \xB0\xB2\xD7\xB0\xB3\xC9\xB9\xA6\xA3\xBB" "1603 \xB0\xB2\xD7\xB0\xCA\xA7\xB0\xDC\xA3\xBB" "1620 \xB0\xB2\xD7\xB0\xB0\xFC\xB2\xBB\xCD\xEA\xD5\xFB\xBB\xF2\xD2\xD1\xCB\xF0\xBB\xB5\xA3\xBB" "1602 \xB0\xB2\xD7\xB0\xB1\xBB\xC8\xA1\xCF\xFB\xA3\xBB" "87 \xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3\xA1\xA3"  // 退出代码：0 安装成功；1603 安装失败；1620 安装包不完整或已损坏；1602 安装被取消；87 参数错误。
    ;

// Where the program's own name ends: it is quoted, or runs to the first blank.
std::size_t SkipProgramName(ByteView commandLine);

// `commandLine` is the whole line, the program's own name first.
InstallerSwitches ParseInstallerSwitches(ByteView commandLine);

// "X:\..." or "\\server\share...": a folder that does not depend on the
// current drive or folder.
bool IsAbsoluteFolder(ByteView folder);

}  // namespace sfx
