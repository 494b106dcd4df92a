#include "plans/install_plan.h"

#include <algorithm>

#include "archive/entry_name_check.h"

#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr ByteView kStagedArchiveName = "\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip";  // 安装包文件.zip
constexpr ByteView kShortcutDescriptionSuffix = " - \xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xcd\xbc\xb1\xea";  // " - 桌面快捷图标"
constexpr std::size_t kShortcutItems = 3;

// A missing item and an empty one both give the fallback.
AnsiText ItemOr(const std::vector<AnsiText>& items, std::size_t index, const AnsiText& fallback) {
    return index < items.size() && !items[index].empty() ? items[index] : fallback;
}

// Looks for a dot after the last backslash only: "v1.2\tool" has no extension, "tool.v2" has one.
bool HasExtension(ByteView path) {
    const std::size_t separator = FindLastCharacter(path, '\\');
    const ByteView name = separator == ByteView::npos ? path : path.substr(separator + 1);
    return FindFirstCharacter(name, '.') != ByteView::npos;
}

constexpr std::uint32_t kShortestEventPassInterval = 30;
constexpr std::uint32_t kLongestEventPassInterval = 150;
constexpr std::uint64_t kEventPassShare = 20;  // the interval is this many passes long
constexpr std::uint32_t kShortestBarMoveInterval = 100;

}  // namespace

std::uint32_t EventPassInterval(std::uint64_t passMicroseconds) {
    // Dividing first drops part milliseconds: a pass of 4,900 microseconds counts as 4 ms and
    // gives 80 ms, one under 1,000 gives 0, which the clamp raises to 30.
    const std::uint64_t milliseconds = passMicroseconds / 1000 * kEventPassShare;
    return std::uint32_t(std::clamp<std::uint64_t>(milliseconds, kShortestEventPassInterval,
                                                   kLongestEventPassInterval));
}

bool BarMoveDue(std::int32_t shown, std::int32_t position, std::uint32_t sinceMove) {
    if (position == shown) return false;
    return shown < 0 || position >= 100 || sinceMove >= kShortestBarMoveInterval;
}

AnsiText TargetFolderOf(ByteView folderText) {
    AnsiText folder(folderText);
    // Character-wise: a double-byte character may end in the byte 0x5C.
    if (!EndsWithCharacter(folder, '\\')) folder += '\\';
    return folder;
}

// Nothing is put between the parts, so the folder must already end in a backslash, as
// TargetFolderOf leaves it.
AnsiText StagedArchivePathOf(ByteView targetFolder, ByteView softwareName) {
    return AnsiText(targetFolder) + AnsiText(softwareName) + AnsiText(kStagedArchiveName);
}

std::vector<AnsiText> SplitShortcutItems(ByteView spec) {
    std::vector<AnsiText> items;
    if (spec.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t separator = FindFirstCharacter(spec, '|', start);
        if (separator == ByteView::npos) {
            if (start < spec.size()) items.emplace_back(spec.substr(start));
            break;
        }
        // Empty items are kept so that later ones hold their position: "a||b|" gives "a", "" and
        // "b".
        items.emplace_back(spec.substr(start, separator - start));
        start = separator + 1;
    }
    return items;
}

std::vector<AnsiText> SplitShortcutSpec(ByteView spec) {
    std::vector<AnsiText> items = SplitShortcutItems(spec);
    if (items.size() > kShortcutItems) items.resize(kShortcutItems);
    return items;
}

FileNameFault FindProcessNameFault(ByteView item) { return FindFileNameFault(item); }

bool IsUsableSoftwareName(ByteView softwareName) { return softwareName.empty() || IsPlainFileName(softwareName); }

// The third item is free text that enters no path, so it is not checked.
bool IsConfinedShortcutSpec(ByteView spec) {
    const std::vector<AnsiText> items = SplitShortcutSpec(spec);
    return (items.size() < 1 || items[0].empty() || IsPlainRelativePath(items[0])) &&
           (items.size() < 2 || items[1].empty() || IsPlainFileName(items[1]));
}

// With the spec "|Tool", the name "Foo" and the folder "D:\Apps\", the target is
// "D:\Apps\Foo\Foo.exe" and the link file "Tool.lnk" in the desktop folder.
ShortcutPlan PlanShortcut(ByteView spec, ByteView softwareName, ByteView targetFolder, ByteView desktopFolder) {
    const std::vector<AnsiText> items = SplitShortcutSpec(spec);
    const AnsiText name(softwareName);
    const AnsiText target = ItemOr(items, 0, name + "\\" + name + ".exe");
    const AnsiText linkName = ItemOr(items, 1, name);
    const AnsiText description = ItemOr(items, 2, name + AnsiText(kShortcutDescriptionSuffix));
    return {AnsiText(desktopFolder) + linkName + ".lnk", AnsiText(targetFolder) + target, description};
}

std::optional<LaunchPlan> PlanLaunch(ByteView targetFolder, ByteView runAfterInstall,
                                     const std::function<bool(const AnsiText& path)>& isProgramInTarget) {
    if (runAfterInstall.empty()) return std::nullopt;
    std::size_t end = 0;
    for (;;) {
        const std::size_t blank = FindFirstCharacter(runAfterInstall, ' ', end);
        end = blank == ByteView::npos ? runAfterInstall.size() : blank;
        const ByteView candidate = runAfterInstall.substr(0, end);
        for (const bool addExtension : {false, true}) {
            // A leading blank gives an empty candidate, which would name the folder itself.
            if (candidate.empty() || (addExtension && HasExtension(candidate))) continue;
            const AnsiText program = AnsiText(targetFolder) + AnsiText(candidate) + (addExtension ? ".exe" : "");
            // For "my tool -x" with "my tool.exe" accepted, the command line keeps the blank
            // before "-x" and the arguments are "-x". The min keeps substr from throwing when the
            // program's name takes up the whole text.
            if (isProgramInTarget(program))
                return LaunchPlan{program, "\"" + program + "\"" + AnsiText(runAfterInstall.substr(end)),
                                  AnsiText(runAfterInstall.substr(std::min(end + 1, runAfterInstall.size())))};
        }
        if (blank == ByteView::npos) return std::nullopt;
        end = blank + 1;
    }
}

}  // namespace sfx
