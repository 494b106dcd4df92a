// The uninstaller's portable decisions: its texts, its own file, and the
// hidden switch by which the original hands the run to its temporary copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "installer/uninstall_record.h"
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
// 受保护，已保留：
inline constexpr ByteView kKeptGuarded = "\xCA\xDC\xB1\xA3\xBB\xA4\xA3\xAC\xD2\xD1\xB1\xA3\xC1\xF4\xA3\xBA";
inline constexpr ByteView kUninstalled = "\xD0\xB6\xD4\xD8\xCD\xEA\xB1\xCF\xA3\xA1";          // 卸载完毕！
inline constexpr ByteView kUninstallFailed = "\xD0\xB6\xD4\xD8\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xA1";  // 卸载未完成！
// 点击 [取消] 退出。
inline constexpr ByteView kClickCancel = "\xB5\xE3\xBB\xF7 [\xC8\xA1\xCF\xFB] \xCD\xCB\xB3\xF6\xA1\xA3";
}  // namespace uninstall_lines

// The window's caption: 卸载 followed by the software's name.
AnsiText UninstallCaption(const UninstallRecord& record);
// 是否从 <folder> 中删除 <software>？
AnsiText UninstallQuestion(const UninstallRecord& record);

// <folder><SoftwareName>\uninstall.exe: where the installer put the uninstaller.
AnsiText UninstallerPathOf(const UninstallRecord& record);
// True only when `path` names the record's own uninstaller (as Windows
// compares names) and the plan would remove a file there: the one file a
// temporary copy may delete on its command line's say-so.
bool IsOwnUninstaller(const UninstallRecord& record, const std::vector<AnsiText>& guardFolders, ByteView path);

// What the original gives its temporary copy, first on the copy's command
// line: /SFXKIT-COPY=<process>,<pipe>,"<original's path>". The numbers are
// inherited handle values: the original's process and the write end of the
// pipe that takes the exit code back.
struct UninstallHandOver {
    std::uint32_t originalProcess = 0;
    std::uint32_t exitCodePipe = 0;
    AnsiText originalPath;
};

AnsiText HandOverSwitch(const UninstallHandOver& handOver);

enum class HandOverSwitchState { Absent, Valid, Malformed };
// Looks for the hidden switch right after the program's name. `rest` is the
// command line without it (the program's name kept), for the ordinary switches.
HandOverSwitchState TakeHandOverSwitch(ByteView commandLine, UninstallHandOver& handOver, AnsiText& rest);

}  // namespace sfx
