#include "stub/uninstall/temporary_copy.h"

#include "utils/cp936.h"

namespace sfx {
namespace {

// '#': a lower-case hex digit.
constexpr char kNameForm[] = "sfx############.tmp";
constexpr std::size_t kFirstDigit = 3, kDigits = 12;

}  // namespace

AnsiText TemporaryCopyName(ByteView token) {
    AnsiText name(kNameForm);
    token.substr(0, kDigits).copy(&name[kFirstDigit], kDigits);
    return name;
}

bool IsTemporaryCopyName(ByteView name) {
    if (name.size() != sizeof kNameForm - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (kNameForm[i] == '#' ? !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) : c != kNameForm[i]) return false;
    }
    return true;
}

bool IsLeftoverCopy(const CopyFolderEntry& entry, ByteView copyFolder) {
    if (entry.isDirectory || entry.isReparsePoint || entry.linkCount != 1 || !entry.ownedAsOwnCopy) return false;
    const ByteView path = entry.finalPath;
    const std::size_t separator = FindLastCharacter(path, '\\');
    if (EndsWithCharacter(copyFolder, '\\')) copyFolder.remove_suffix(1);
    return separator != ByteView::npos && !copyFolder.empty() && IsTemporaryCopyName(path.substr(separator + 1)) &&
           EqualIgnoringCase(path.substr(0, separator), copyFolder);
}

}  // namespace sfx
