// The uninstaller's portable decisions: its texts, its own file, and the
// hidden switch by which the original hands the run to its temporary copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "plans/uninstall_record.h"
#include "utils/bytes.h"

namespace sfx {

namespace uninstall_lines {
inline constexpr ByteView kPreparing = "\xD5\xFD\xD4\xDA\xD7\xBC\xB1\xB8\xD0\xB6\xD4\xD8\xA1\xA3\xA1\xA3\xA1\xA3";  // 正在准备卸载。。。
inline constexpr ByteView kRemovingFiles = "\xD5\xFD\xD4\xDA\xC9\xBE\xB3\xFD\xCE\xC4\xBC\xFE\xA1\xA3\xA1\xA3\xA1\xA3";  // 正在删除文件。。。
// 正在删除文件夹。。。
inline constexpr ByteView kRemovingFolders =
    "\xD5\xFD\xD4\xDA\xC9\xBE\xB3\xFD\xCE\xC4\xBC\xFE\xBC\xD0\xA1\xA3\xA1\xA3\xA1\xA3";
// 正在删除卸载信息。。。
inline constexpr ByteView kRemovingEntry =
    "\xD5\xFD\xD4\xDA\xC9\xBE\xB3\xFD\xD0\xB6\xD4\xD8\xD0\xC5\xCF\xA2\xA1\xA3\xA1\xA3\xA1\xA3";
// Each followed by the path (or the key) concerned.
inline constexpr ByteView kNotRemoved = "\xCE\xDE\xB7\xA8\xC9\xBE\xB3\xFD\xA3\xBA";  // 无法删除：
// 文件夹中还有其他文件，已保留：
inline constexpr ByteView kKeptNotEmpty =
    "\xCE\xC4\xBC\xFE\xBC\xD0\xD6\xD0\xBB\xB9\xD3\xD0\xC6\xE4\xCB\xFB\xCE\xC4\xBC\xFE\xA3\xAC\xD2\xD1\xB1\xA3\xC1\xF4\xA3\xBA";
// 快捷方式已指向别处，已保留：
inline constexpr ByteView kKeptLink =
    "\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD\xD2\xD1\xD6\xB8\xCF\xF2\xB1\xF0\xB4\xA6\xA3\xAC\xD2\xD1\xB1\xA3\xC1\xF4\xA3\xBA";
// 不在安装文件夹内，已保留： (a link, or reached through one)
inline constexpr ByteView kKeptOutside =
    "\xB2\xBB\xD4\xDA\xB0\xB2\xD7\xB0\xCE\xC4\xBC\xFE\xBC\xD0\xC4\xDA\xA3\xAC\xD2\xD1\xB1\xA3\xC1\xF4\xA3\xBA";
// 受保护，已保留：
inline constexpr ByteView kKeptGuarded = "\xCA\xDC\xB1\xA3\xBB\xA4\xA3\xAC\xD2\xD1\xB1\xA3\xC1\xF4\xA3\xBA";
inline constexpr ByteView kUninstalled = "\xD0\xB6\xD4\xD8\xCD\xEA\xB1\xCF\xA3\xA1";          // 卸载完毕！
inline constexpr ByteView kUninstallFailed = "\xD0\xB6\xD4\xD8\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xA1";  // 卸载未完成！
// 点击 [取消] 退出。
inline constexpr ByteView kClickCancel = "\xB5\xE3\xBB\xF7 [\xC8\xA1\xCF\xFB] \xCD\xCB\xB3\xF6\xA1\xA3";
}  // namespace uninstall_lines

// An uninstaller's /? text (an installer's without /D=).
inline constexpr char kUninstallerSwitchesHelp[] =
    "\xD0\xB6\xD4\xD8\xB3\xCC\xD0\xF2\xB5\xC4\xC3\xFC\xC1\xEE\xD0\xD0\xB2\xCE\xCA\xFD\xA3\xA8\xB2\xBB\xC7\xF8\xB7\xD6\xB4\xF3\xD0\xA1\xD0\xB4\xA3\xA9\xA3\xBA\r\n"  // 卸载程序的命令行参数（不区分大小写）：
    "\r\n"
    "/S\r\n"
    "    \xBE\xB2\xC4\xAC\xD0\xB6\xD4\xD8\xA3\xBA\xB2\xBB\xCF\xD4\xCA\xBE\xB4\xB0\xBF\xDA\xBA\xCD\xCF\xFB\xCF\xA2\xBF\xF2\xA1\xA3\r\n"  // 静默卸载：不显示窗口和消息框。
    "/LOG=\xCE\xC4\xBC\xFE\r\n"  // /LOG=文件
    "    \xB0\xD1\xD0\xB6\xD4\xD8\xB9\xFD\xB3\xCC\xD7\xB7\xBC\xD3\xD0\xB4\xC8\xEB\xC8\xD5\xD6\xBE\xCE\xC4\xBC\xFE\xA3\xA8" "UTF-8\xA3\xA9\xA1\xA3\r\n"  // 把卸载过程追加写入日志文件（UTF-8）。
    "/?\r\n"
    "    \xCF\xD4\xCA\xBE\xB1\xBE\xCB\xB5\xC3\xF7\xA1\xA3\r\n"  // 显示本说明。
    "\r\n"
    // 退出代码：0 卸载成功；1603 卸载未完成；1620 卸载信息已损坏；1602 卸载被取消；87 参数错误。
    "\xCD\xCB\xB3\xF6\xB4\xFA\xC2\xEB\xA3\xBA" "0 \xD0\xB6\xD4\xD8\xB3\xC9\xB9\xA6\xA3\xBB"
    "1603 \xD0\xB6\xD4\xD8\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xBB" "1620 \xD0\xB6\xD4\xD8\xD0\xC5\xCF\xA2\xD2\xD1\xCB\xF0\xBB\xB5\xA3\xBB"
    "1602 \xD0\xB6\xD4\xD8\xB1\xBB\xC8\xA1\xCF\xFB\xA3\xBB" "87 \xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3\xA1\xA3";

// The message box's caption for a damaged record: 卸载信息已损坏
inline constexpr ByteView kDamagedRecordCaption = "\xD0\xB6\xD4\xD8\xD0\xC5\xCF\xA2\xD2\xD1\xCB\xF0\xBB\xB5";
// <uninstaller's file name>, a blank line, 卸载信息已损坏，无法卸载。
AnsiText DamagedRecordMessage(ByteView uninstallerName);

// The window's caption: 卸载 followed by the software's name.
AnsiText UninstallCaption(const UninstallRecord& record);
// 是否从 <folder> 中删除 <software>？
AnsiText UninstallQuestion(const UninstallRecord& record);

// The file name an uninstaller goes by: the original's when this process is
// its temporary copy (`originalPath` not empty), else `executableName`.
AnsiText UninstallerName(ByteView executableName, ByteView originalPath);

// <folder><SoftwareName>\uninstall.exe: where the installer put the uninstaller.
AnsiText UninstallerPathOf(const UninstallRecord& record);
// True when `path` names the uninstaller at `uninstaller` (an absolute path
// ending in \uninstall.exe) or the record file beside it, as Windows compares
// names: the two files the self-removal takes, by handle, not the plan.
bool IsUninstallerOrItsRecord(ByteView path, ByteView uninstaller);
// The program an UninstallString names: the text inside its leading
// quotes, or the whole text when it has none.
AnsiText UninstallerNamedBy(ByteView uninstallString);

// True only when `path` names the record's own uninstaller (as Windows
// compares names) and the plan would remove a file there: the one file a
// temporary copy may delete on its command line's say-so.
bool IsOwnUninstaller(const UninstallRecord& record, const std::vector<AnsiText>& guardFolders, ByteView path);

// What the original gives its temporary copy, first on the copy's command
// line: /SFXKIT-COPY=<process>,<pipe>,<token>,"<original's path>". The
// numbers are handle values the copy inherits, and nothing else: the
// original's process and the write end of the pipe that takes the exit code
// back. The token, 32 hex digits the original drew at random, goes back
// with the exit code, so the original takes a code only from its own copy.
struct UninstallHandOver {
    std::uint32_t originalProcess = 0;
    std::uint32_t exitCodePipe = 0;
    AnsiText token;
    AnsiText originalPath;
};

inline constexpr std::size_t kHandOverTokenLength = 32;

AnsiText HandOverSwitch(const UninstallHandOver& handOver);

enum class HandOverSwitchState { Absent, Valid, Malformed };
// Looks for the hidden switch right after the program's name. `rest` is the
// command line without it (the program's name kept), for the ordinary switches.
HandOverSwitchState TakeHandOverSwitch(ByteView commandLine, UninstallHandOver& handOver, AnsiText& rest);

}  // namespace sfx
