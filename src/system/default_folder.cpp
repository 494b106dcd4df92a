/*
 * Works out a fallback folder first, then looks for an uninstall entry that can replace it.
 * FindDefaultInstallFolder takes the entry's UninstallString, has TextBetween cut out what stands
 * before the software's own folder, and returns that part if the folder is still there; otherwise
 * the fallback is returned. System access goes through the FolderProbe passed in, so the code
 * itself keeps no state.
 */
#include "system/default_folder.h"

#include "system/registry_view.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr ByteView kProgramFiles = "C:\\Program Files";
constexpr ByteView kProgramFilesX86 = kProgramFilesX86Folder;
constexpr ByteView kDriveRoot = "C:\\";
constexpr ByteView kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr ByteView kStartMarker = "===";

AnsiText ProgramFilesProposal(FolderProbe& probe, const ProposalContext& context) {
    if (!context.elevated && !context.userPrograms.empty()) return context.userPrograms;
    AnsiText proposal;
    if (probe.PathExists(AnsiText(kProgramFiles))) proposal = kProgramFiles;
    // Checked after the plain folder so that it wins when both exist; a native run skips it.
    if (!context.nativeProgramFiles && probe.PathExists(AnsiText(kProgramFilesX86))) proposal = kProgramFilesX86;
    if (proposal.empty()) proposal = kDriveRoot;
    return proposal;
}

}  // namespace

AnsiText TextBetween(ByteView text, ByteView startMarker, ByteView endMarker, int startPosition, bool ignoreCase,
                     int& position) {
    position = -1;
    const std::size_t from = std::size_t(startPosition < 1 ? 0 : startPosition - 1);
    const std::size_t start = FindCharacterwise(text, startMarker, from, ignoreCase);
    if (start == ByteView::npos) return {};
    const std::size_t valueStart = start + startMarker.size();
    const std::size_t end = FindCharacterwise(text, endMarker, valueStart, ignoreCase);
    if (end == ByteView::npos) return {};
    // 1-based: with a three-byte marker at offset 0 the value starts at offset 3, and position
    // becomes 4.
    position = int(valueStart + 1);
    return AnsiText(text.substr(valueStart, end - valueStart));
}

AnsiText FindDefaultInstallFolder(ByteView softwareName, FolderProbe& probe, const ProposalContext& context) {
    AnsiText proposal = ProgramFilesProposal(probe, context);
    const AnsiText softwareKey = AnsiText(kUninstallKey) + AnsiText(softwareName);
    // An installation made without administrator rights is in the user's list.
    int root = kLocalMachineCode;
    // The trailing "\" makes SplitRegistryPath take the whole path as a key; without it the
    // software name would be looked up as a value.
    if (probe.RegistryItemExists(root, softwareKey + "\\") != 1) {
        root = kCurrentUserCode;
        if (context.elevated || probe.RegistryItemExists(root, softwareKey + "\\") != 1) return proposal;
    }
    AnsiText uninstallText = probe.ReadRegistryText(root, softwareKey + "\\UninstallString");
    // Windows documents a quoted path for values with blanks: the folder starts behind the quote.
    if (!uninstallText.empty() && uninstallText.front() == '"') uninstallText.erase(0, 1);

    int position = 0;
    AnsiText prefix = TextBetween(AnsiText(kStartMarker) + uninstallText, kStartMarker,
                                  "\\" + AnsiText(softwareName), kFromFirstByte, false, position);
    // A double-byte character ending in 0x5C is not a separator.
    if (!EndsWithCharacter(prefix, '\\')) prefix += '\\';
    return probe.PathExists(prefix + AnsiText(softwareName)) ? prefix : proposal;
}

}  // namespace sfx
