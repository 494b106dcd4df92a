#include "plans/uninstall_entry.h"

#include <map>

#include "archive/archive_file_system.h"
#include "archive/entry_name_check.h"
#include "archive/zip_entries.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr ByteView kUninstallerName = "uninstall.exe";

// The text with ASCII letters in lower case, double-byte characters as they
// are: one key for every spelling Windows takes for the same name.
AnsiText FoldedCase(ByteView text) {
    AnsiText folded(text);
    for (std::size_t i = 0; i < folded.size(); i += IsLeadByte(folded[i]) ? 2 : 1)
        if (folded[i] >= 'A' && folded[i] <= 'Z') folded[i] = char(folded[i] - 'A' + 'a');
    return folded;
}

// The parts between "\\" separators, character-wise, without empty ones.
std::vector<ByteView> NonEmptyParts(ByteView path) {
    std::vector<ByteView> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = FindFirstCharacter(path, '\\', start);
        if (end == ByteView::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// `into` with the paths of `more` it lacks, each path once, letter case ignored.
std::vector<AnsiText> Merged(const std::vector<AnsiText>& into, const std::vector<AnsiText>& more) {
    std::vector<AnsiText> merged;
    // The map JudgeInstalledEntries uses, so the stub carries one such tree.
    std::map<AnsiText, std::uint64_t> seen;
    for (const std::vector<AnsiText>* list : {&into, &more})
        for (const AnsiText& path : *list)
            if (seen.emplace(FoldedCase(path), 0).second) merged.push_back(path);
    return merged;
}

AnsiText Quoted(ByteView path) { return "\"" + AnsiText(path) + "\""; }

RegistryValue Text(const char* name, ByteView text) { return {name, RegistryValue::Kind::Text, AnsiText(text), 0}; }
RegistryValue Number(const char* name, std::uint32_t number) { return {name, RegistryValue::Kind::Number, {}, number}; }
// An empty text is no value: one an earlier installation wrote goes.
RegistryValue TextOrAbsent(const char* name, ByteView text) {
    return {name, text.empty() ? RegistryValue::Kind::Absent : RegistryValue::Kind::Text, AnsiText(text), 0};
}

}  // namespace

bool ListArchiveEntries(const char* archivePath, std::vector<ArchiveEntry>& entries) {
    entries.clear();
    UniqueZipArchive archive(OpenZipArchive(archivePath));
    if (!archive) return false;
    ZipEntryInfo info;
    ReadZipEntryInfo(*archive, -1, info);
    const std::int32_t listed = info.index;
    for (std::int32_t index = 0; index < listed; ++index) {
        info = ZipEntryInfo();
        // A name cut short could not be judged as the extraction judged it.
        if (ReadZipEntryInfo(*archive, index, info) != kZipEntryOk || info.nameLength > kLongestEntryName) return false;
        entries.push_back({AnsiText(TextOf(info.name)), (info.attributes & archive_fs::kFolderAttribute) != 0,
                           info.fullSize});
    }
    return true;
}

InstalledEntries JudgeInstalledEntries(const std::vector<ArchiveEntry>& entries, ByteView leftOut) {
    InstalledEntries installed;
    // Each path listed, folded, with its size; folders end in "\\", files never do.
    std::map<AnsiText, std::uint64_t> seen;
    const AnsiText foldedLeftOut = FoldedCase(leftOut);
    AnsiText judged;
    for (const ArchiveEntry& entry : entries) {
        // Refused names failed the extraction; a folder entry for the target itself makes nothing.
        if (JudgeEntryName(entry.name, judged) != EntryNameVerdict::Path) continue;
        // Windows takes doubled separators as one: "a\\\\b" is written as "a\\b".
        const std::vector<ByteView> parts = NonEmptyParts(judged);
        AnsiText path;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            path.append(parts[i].data(), parts[i].size());
            const bool folder = entry.folder || i + 1 < parts.size();
            if (folder) path += '\\';
            // Every level of a folder entry, shortest first, as the extraction makes them.
            if (folder && !entry.folder) continue;
            const AnsiText folded = FoldedCase(path);
            if (!folder && folded == foldedLeftOut) continue;
            const auto [at, added] = seen.emplace(folded, entry.size);
            if (added) (folder ? installed.dirs : installed.files).push_back(path);
            at->second = entry.size;
        }
    }
    for (const auto& [path, size] : seen)
        if (!EndsWithCharacter(path, '\\'))
            installed.fileBytes = size > UINT64_MAX - installed.fileBytes ? UINT64_MAX : installed.fileBytes + size;
    return installed;
}

AnsiText RecordFolderOf(ByteView fullFolder) {
    AnsiText folder = WithBackslashes(fullFolder);
    if (!EndsWithCharacter(folder, '\\')) folder += '\\';
    return folder;
}

AnsiText RecordedProgramOf(ByteView targetPath, ByteView targetFolder, ByteView recordFolder) {
    if (targetPath.substr(0, targetFolder.size()) != targetFolder) return {};
    return AnsiText(recordFolder) + WithBackslashes(targetPath.substr(targetFolder.size()));
}

bool MergeEarlierRecord(UninstallRecord& record, const UninstallRecord& earlier) {
    if (!EqualIgnoringCase(record.softwareName, earlier.softwareName) ||
        !EqualIgnoringCase(record.folder, earlier.folder))
        return false;
    record.files = Merged(record.files, earlier.files);
    record.dirs = Merged(record.dirs, earlier.dirs);
    // The earlier link stays while it points at the program; its folder in this record's spelling.
    if (record.shortcut.empty() && !earlier.shortcut.empty()) {
        record.shortcut = earlier.shortcut;
        record.program = record.folder + earlier.program.substr(earlier.folder.size());
    }
    return true;
}

AnsiText SoftwareFolderName(ByteView softwareName) { return AnsiText(softwareName) + "\\"; }

AnsiText UninstallerRelativePath(ByteView softwareName) {
    return SoftwareFolderName(softwareName) + AnsiText(kUninstallerName);
}

std::uint32_t EstimatedSizeKiB(std::uint64_t bytes) {
    const std::uint64_t kib = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    return kib > UINT32_MAX ? UINT32_MAX : std::uint32_t(kib);
}

AnsiText InstallDateText(int year, int month, int day) {
    // Digits made here: snprintf would bring MinGW's whole printf into the stub.
    const unsigned number = unsigned(year) * 10000u + unsigned(month) * 100u + unsigned(day);
    AnsiText text(8, '0');
    for (unsigned rest = number, i = 8; i-- > 0; rest /= 10) text[i] = char('0' + rest % 10);
    return text;
}

std::vector<RegistryValue> UninstallEntryValues(const UninstallEntryFacts& facts) {
    const AnsiText uninstaller = Quoted(facts.uninstallerPath);
    return {
        Text("DisplayName", facts.softwareName),
        TextOrAbsent("DisplayVersion", facts.version),
        TextOrAbsent("Publisher", facts.publisher),
        Text("UninstallString", uninstaller),
        Text("QuietUninstallString", uninstaller + " /S"),
        Text("InstallLocation", facts.softwareFolder),
        Text("DisplayIcon", facts.program.empty() ? AnsiText(facts.uninstallerPath) : Quoted(facts.program)),
        Number("EstimatedSize", EstimatedSizeKiB(facts.installedBytes)),
        Text("InstallDate", facts.installDate),
        Number("NoModify", 1),
        Number("NoRepair", 1),
    };
}

}  // namespace sfx
