// The portable decisions of the install run and the finish: folder and
// file names, status lines, the shortcut items and the program to start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "archive/entry_name_check.h"
#include "utils/bytes.h"

namespace sfx {

namespace status_lines {
inline constexpr ByteView kPreparing = "\xd5\xfd\xd4\xda\xd7\xbc\xb1\xb8\xb0\xb2\xd7\xb0\xa1\xa3\xa1\xa3\xa1\xa3";  // 正在准备安装。。。
inline constexpr ByteView kStaging = "\xd5\xfd\xd4\xda\xcc\xe1\xc8\xa1\xce\xc4\xbc\xfe\xa1\xa3\xa1\xa3\xa1\xa3";    // 正在提取文件。。。
inline constexpr ByteView kExtracting = "\xd5\xfd\xd4\xda\xbd\xe2\xd1\xb9\xce\xc4\xbc\xfe\xa1\xa3\xa1\xa3\xa1\xa3"; // 正在解压文件。。。
inline constexpr ByteView kExtracted = "\xd5\xfd\xd4\xda\xbd\xe2\xd1\xb9\xcd\xea\xb1\xcf\xa3\xa1";                  // 正在解压完毕！
// 正在解压文件失败！错误代码： followed by the result
inline constexpr ByteView kExtractionFailed =
    "\xd5\xfd\xd4\xda\xbd\xe2\xd1\xb9\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc\xa3\xa1\xb4\xed\xce\xf3\xb4\xfa\xc2\xeb\xa3\xba";
inline constexpr ByteView kStagingFailed = "\xd5\xfd\xd4\xda\xcc\xe1\xc8\xa1\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc\xa3\xa1";  // 正在提取文件失败！
inline constexpr ByteView kNoRights = "\xbf\xc9\xc4\xdc\xc3\xbb\xd3\xd0\xcf\xe0\xd3\xa6\xcf\xb5\xcd\xb3\xc8\xa8\xcf\xde\xa3\xa1";  // 可能没有相应系统权限！
// 请尝试 [以管理员身份运行] 安装： followed by the help page address
inline constexpr ByteView kTryAsAdministrator =
    "\xc7\xeb\xb3\xa2\xca\xd4\x20\x5b\xd2\xd4\xb9\xdc\xc0\xed\xd4\xb1\xc9\xed\xb7\xdd\xd4\xcb\xd0\xd0\x5d\x20\xb0\xb2\xd7\xb0\xa3\xba";
// 点击 [取消] 退出本次安装。
inline constexpr ByteView kClickCancel =
    "\xb5\xe3\xbb\xf7\x20\x5b\xc8\xa1\xcf\xfb\x5d\x20\xcd\xcb\xb3\xf6\xb1\xbe\xb4\xce\xb0\xb2\xd7\xb0\xa1\xa3";
// 正在创建桌面快捷方式图标！
inline constexpr ByteView kCreatingShortcut =
    "\xd5\xfd\xd4\xda\xb4\xb4\xbd\xa8\xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xb7\xbd\xca\xbd\xcd\xbc\xb1\xea\xa3\xa1";
// 创建桌面快捷方式失败！
inline constexpr ByteView kShortcutFailed =
    "\xb4\xb4\xbd\xa8\xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xb7\xbd\xca\xbd\xca\xa7\xb0\xdc\xa3\xa1";
// 安装成功！正在打开软件主程序！
inline constexpr ByteView kInstalled =
    "\xb0\xb2\xd7\xb0\xb3\xc9\xb9\xa6\xa3\xa1\xd5\xfd\xd4\xda\xb4\xf2\xbf\xaa\xc8\xed\xbc\xfe\xd6\xf7\xb3\xcc\xd0\xf2\xa3\xa1";
// A silent run starts no program: 安装成功！
inline constexpr ByteView kInstalledSilently = "\xb0\xb2\xd7\xb0\xb3\xc9\xb9\xa6\xa3\xa1";
// 无法创建安装文件夹： followed by the target folder
inline constexpr ByteView kFolderNotMade =
    "\xce\xde\xb7\xa8\xb4\xb4\xbd\xa8\xb0\xb2\xd7\xb0\xce\xc4\xbc\xfe\xbc\xd0\xa3\xba";
// Only for packages that ask for an uninstall entry.
// 正在创建卸载程序。。。
inline constexpr ByteView kCreatingUninstaller =
    "\xd5\xfd\xd4\xda\xb4\xb4\xbd\xa8\xd0\xb6\xd4\xd8\xb3\xcc\xd0\xf2\xa1\xa3\xa1\xa3\xa1\xa3";
// 创建卸载程序失败！
inline constexpr ByteView kUninstallerFailed =
    "\xb4\xb4\xbd\xa8\xd0\xb6\xd4\xd8\xb3\xcc\xd0\xf2\xca\xa7\xb0\xdc\xa3\xa1";
// 写入卸载信息失败！
inline constexpr ByteView kUninstallKeyFailed =
    "\xd0\xb4\xc8\xeb\xd0\xb6\xd4\xd8\xd0\xc5\xcf\xa2\xca\xa7\xb0\xdc\xa3\xa1";
// 卸载记录无法读回，未创建卸载程序和卸载信息！
inline constexpr ByteView kUninstallRecordUnreadable =
    "\xd0\xb6\xd4\xd8\xbc\xc7\xc2\xbc\xce\xde\xb7\xa8\xb6\xc1\xbb\xd8\xa3\xac\xce\xb4\xb4\xb4\xbd\xa8"
    "\xd0\xb6\xd4\xd8\xb3\xcc\xd0\xf2\xba\xcd\xd0\xb6\xd4\xd8\xd0\xc5\xcf\xa2\xa3\xa1";
// For the /LOG= file only: how the program was started.
// 已请桌面外壳以当前用户身份启动程序: the shell took the request, which is
// all that is known of the start.
inline constexpr ByteView kStartedAsDesktopUser =
    "\xd2\xd1\xc7\xeb\xd7\xc0\xc3\xe6\xcd\xe2\xbf\xc7\xd2\xd4\xb5\xb1\xc7\xb0\xd3\xc3\xbb\xa7\xc9\xed\xb7\xdd"
    "\xc6\xf4\xb6\xaf\xb3\xcc\xd0\xf2";
// 程序直接启动
inline constexpr ByteView kStartedDirectly = "\xb3\xcc\xd0\xf2\xd6\xb1\xbd\xd3\xc6\xf4\xb6\xaf";
}  // namespace status_lines

// How long after one pass over the window's events (and the bar's repaint)
// the next is due while the archive is written and extracted: 30 ms, or
// longer when a pass itself is slow (an emulated or overloaded system), so
// that passes take about a twentieth of the time at most; never more than
// 150 ms, so the window still answers within a fifth of a second.
std::uint32_t EventPassInterval(std::uint64_t passMicroseconds);

// Whether the progress bar, showing `shown` (-1: nothing yet), moves to
// `position` now, `sinceMove` ms after it last moved. A repaint of the bar
// costs more than the rest of a pass, so the bar moves ten times a second at
// most while the events are still handled at every pass; its first position
// and the end (100) are shown at once.
bool BarMoveDue(std::int32_t shown, std::int32_t position, std::uint32_t sinceMove);

// The folder text with "\" appended unless its last byte already is one.
AnsiText TargetFolderOf(ByteView folderText);
// TargetFolder + SoftwareName + 安装包文件.zip
AnsiText StagedArchivePathOf(ByteView targetFolder, ByteView softwareName);

// Every item of a "|"-separated spec, split character-wise: an empty spec
// gives none, a separator at the very end adds none.
std::vector<AnsiText> SplitShortcutItems(ByteView spec);
// The items the installer uses: the first three.
std::vector<AnsiText> SplitShortcutSpec(ByteView spec);

// Why an item of the processes-to-end list (as SplitProcessNameList gives
// it) can never name a running program, or None. The installer (and the
// uninstaller) compares each whole item, exactly, with a process's file
// name, the name of a file Windows kept: a plain file name, so an item with
// a folder, quotes, wildcards, a control character or nothing at all
// matches none.
FileNameFault FindProcessNameFault(ByteView item);

// A software name the installer takes: none, or a plain file name (it names
// the staged archive, the link and the default program).
bool IsUsableSoftwareName(ByteView softwareName);
// The spec's items stay where they belong: its target a plain path inside the
// target folder, its link name a plain file name in the desktop folder
// itself. Empty items take their defaults.
bool IsConfinedShortcutSpec(ByteView spec);

struct ShortcutPlan {
    AnsiText linkFile;    // desktop folder + link name + ".lnk"
    AnsiText targetPath;  // TargetFolder + target item
    AnsiText description;
};
ShortcutPlan PlanShortcut(ByteView spec, ByteView softwareName, ByteView targetFolder, ByteView desktopFolder);

struct LaunchPlan {
    AnsiText program;      // the file that is started
    AnsiText commandLine;  // the program quoted, then the rest of the text as arguments
    AnsiText arguments;    // that rest without the blank that ends the program's name
};

// The program that RunAfterInstall names inside the target folder. The text
// is unquoted, so it is read the way Windows reads an unquoted command line
// (prefixes that end before a blank, shortest first, each also with ".exe"
// when it has no extension), but only files that `isProgramInTarget` accepts
// (an existing file inside the target folder) are taken. Nothing when none is.
std::optional<LaunchPlan> PlanLaunch(ByteView targetFolder, ByteView runAfterInstall,
                                     const std::function<bool(const AnsiText& path)>& isProgramInTarget);

}  // namespace sfx
