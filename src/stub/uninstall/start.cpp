#include "stub/uninstall/start.h"

#include "stub/process/switches.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr ByteView kHandOverName = "/SFXKIT-COPY=";
constexpr ByteView kUninstallerName = "\\uninstall.exe";

// Decimal digits up to `end`, at most what 32 bits hold without doubt
// (handle values: Windows keeps them within 32 bits for 32-bit processes).
bool TakeNumber(ByteView text, std::size_t& at, char end, std::uint32_t& value) {
    value = 0;
    const std::size_t start = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + unsigned(text[at] - '0');
    // Nine digits at most: 999999999 fits 32 bits, while a ten-digit number might not. A longer
    // run may wrap `value` in the loop, but it is refused here.
    if (at == start || at - start > 9 || at >= text.size() || text[at] != end) return false;
    ++at;
    return true;
}

// kHandOverTokenLength hex digits and a comma.
bool TakeToken(ByteView text, std::size_t& at, AnsiText& token) {
    const ByteView digits = text.substr(at, kHandOverTokenLength);
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // The length test comes first: 32 characters found prove that the second substr starts no
    // further than the end of the text.
    if (digits.size() != kHandOverTokenLength || text.substr(at + kHandOverTokenLength, 1) != ",") return false;
    for (char c : digits)
        if (!isHex(c)) return false;
    token = AnsiText(digits);
    at += kHandOverTokenLength + 1;
    return true;
}

}  // namespace

AnsiText UninstallCaption(const UninstallRecord& record) {
    return AnsiText("\xD0\xB6\xD4\xD8 ") + record.softwareName;  // 卸载
}

AnsiText UninstallQuestion(const UninstallRecord& record) {
    return AnsiText("\xCA\xC7\xB7\xF1\xB4\xD3 ") + record.folder +  // 是否从
           " \xD6\xD0\xC9\xBE\xB3\xFD " + record.softwareName +     // 中删除
           "\xA3\xBF";                                               // ？
}

// Folder and name are joined with nothing between them, so the record's folder has to bring its
// own trailing backslash.
AnsiText UninstallerPathOf(const UninstallRecord& record) {
    return record.folder + record.softwareName + AnsiText(kUninstallerName);
}

bool IsUninstallerOrItsRecord(ByteView path, ByteView uninstaller) {
    // The folder with its "\", and the name after it.
    const std::size_t folderLength = uninstaller.size() - (kUninstallerName.size() - 1);
    return EqualIgnoringCase(path, uninstaller) ||
           (path.size() > folderLength && EqualIgnoringCase(path.substr(0, folderLength), uninstaller.substr(0, folderLength)) &&
            EqualIgnoringCase(path.substr(folderLength), kUninstallRecordFileName));
}

AnsiText DamagedRecordMessage(ByteView uninstallerName) {
    return AnsiText(uninstallerName) + "\r\n\r\n" + AnsiText(kDamagedRecordCaption) +
           "\xA3\xAC\xCE\xDE\xB7\xA8\xD0\xB6\xD4\xD8\xA1\xA3";  // ，无法卸载。
}

AnsiText UninstallerName(ByteView executableName, ByteView originalPath) {
    if (originalPath.empty()) return AnsiText(executableName);
    const std::size_t separator = FindLastCharacter(originalPath, '\\');
    return AnsiText(separator == ByteView::npos ? originalPath : originalPath.substr(separator + 1));
}

AnsiText UninstallerNamedBy(ByteView uninstallString) {
    if (uninstallString.substr(0, 1) != "\"") return AnsiText(uninstallString);
    const std::size_t closing = uninstallString.find('"', 1);
    return AnsiText(uninstallString.substr(1, closing == ByteView::npos ? ByteView::npos : closing - 1));
}

bool IsOwnUninstaller(const UninstallRecord& record, const std::vector<AnsiText>& guardFolders, ByteView path) {
    if (!EqualIgnoringCase(path, UninstallerPathOf(record))) return false;
    // As the plan would take a listed file there: the software's folder, a
    // direct sub-folder of the installation's, must not be a guarded one.
    const AnsiText softwareFolder = record.folder + record.softwareName;
    for (ByteView guard : guardFolders) {
        // `guard` is a view of its own, so trimming it leaves the caller's list alone;
        // softwareFolder has no trailing backslash to match.
        if (EndsWithCharacter(guard, '\\')) guard.remove_suffix(1);
        if (EqualIgnoringCase(guard, softwareFolder)) return false;
    }
    return true;
}

AnsiText HandOverSwitch(const UninstallHandOver& handOver) {
    AnsiText text(kHandOverName);
    for (std::uint32_t value : {handOver.originalProcess, handOver.exitCodePipe}) {
        char digits[20];
        std::size_t count = 0;
        // Digits come out lowest first and are then appended backwards: 308 is stored as 8, 0, 3.
        // The do loop gives zero its one digit, which TakeNumber requires.
        do digits[count++] = char('0' + value % 10);
        while ((value /= 10) != 0);
        while (count > 0) text += digits[--count];
        text += ',';
    }
    return text + handOver.token + ",\"" + handOver.originalPath + "\"";
}

// `rest` is written only for Valid. Absent leaves `handOver` untouched too, but Malformed may
// leave it partly filled.
HandOverSwitchState TakeHandOverSwitch(ByteView commandLine, UninstallHandOver& handOver, AnsiText& rest) {
    const std::size_t nameEnd = SkipProgramName(commandLine);
    std::size_t at = nameEnd;
    while (at < commandLine.size() && (commandLine[at] == ' ' || commandLine[at] == '\t')) ++at;
    if (!EqualIgnoringCase(commandLine.substr(at, kHandOverName.size()), kHandOverName))
        return HandOverSwitchState::Absent;
    at += kHandOverName.size();
    if (!TakeNumber(commandLine, at, ',', handOver.originalProcess) ||
        !TakeNumber(commandLine, at, ',', handOver.exitCodePipe) || !TakeToken(commandLine, at, handOver.token) ||
        commandLine.substr(at, 1) != "\"")
        return HandOverSwitchState::Malformed;
    const std::size_t closing = commandLine.find('"', at + 1);
    // The second test refuses an empty path, two quotes side by side.
    if (closing == ByteView::npos || closing == at + 1) return HandOverSwitchState::Malformed;
    handOver.originalPath = AnsiText(commandLine.substr(at + 1, closing - at - 1));
    const ByteView after = commandLine.substr(closing + 1);
    if (!after.empty() && after[0] != ' ' && after[0] != '\t') return HandOverSwitchState::Malformed;
    // `after` keeps its leading blank, so the program's name and the next ordinary switch stay
    // apart.
    rest = AnsiText(commandLine.substr(0, nameEnd)) + AnsiText(after);
    return HandOverSwitchState::Valid;
}

}  // namespace sfx
