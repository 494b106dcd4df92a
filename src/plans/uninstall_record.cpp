#include "plans/uninstall_record.h"

#include "archive/entry_name_check.h"
#include "plans/install_plan.h"
#include "package/installer_image.h"
#include "package/package_scan.h"
#include "package/package_writer.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr ByteView kUninstallList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr ByteView kLinkExtension = ".lnk";

// The parts of `path` between "\" separators, character-wise.
std::vector<ByteView> SplitComponents(ByteView path) {
    // Empty parts are kept, which the callers rely on to refuse doubled separators: "a\\b" gives
    // "a", "" and "b", and "a\" gives "a" and "". An empty path gives one empty part.
    std::vector<ByteView> components;
    for (std::size_t start = 0;;) {
        const std::size_t end = FindFirstCharacter(path, '\\', start);
        components.push_back(path.substr(start, end == ByteView::npos ? ByteView::npos : end - start));
        if (end == ByteView::npos) return components;
        start = end + 1;
    }
}

// Each part a plain name: none empty (no "\\" inside), no "." or "..", no
// drive, stream or device.
bool AllPlainComponents(ByteView path) {
    for (ByteView component : SplitComponents(path))
        if (!IsPlainFileName(component) || component == "." || component == "..") return false;
    return true;
}

// "X:\" or "\\server\share\", and the rest of `path` after it; false when
// `path` starts with neither.
bool SplitAbsoluteRoot(ByteView path, ByteView& rest) {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The separator after the colon is required: "C:App" is relative to the drive's current
    // folder, so it falls through and is refused below.
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
        rest = path.substr(3);
        return true;
    }
    if (path.substr(0, 2) != "\\\\") return false;
    const std::size_t serverEnd = FindFirstCharacter(path, '\\', 2);
    if (serverEnd == ByteView::npos) return false;
    const std::size_t shareEnd = FindFirstCharacter(path, '\\', serverEnd + 1);
    // For "\\srv\share\dir" serverEnd is 5 and shareEnd is 11, so the nine bytes "srv\share" are
    // checked here and `rest` becomes "dir". A share without a closing separator is refused.
    if (shareEnd == ByteView::npos || !AllPlainComponents(path.substr(2, shareEnd - 2))) return false;
    rest = path.substr(shareEnd + 1);
    return true;
}

// An absolute folder ending in "\" (a drive root or share itself too).
bool IsAbsoluteFolder(ByteView path) {
    ByteView rest;
    if (!SplitAbsoluteRoot(path, rest)) return false;
    // A bare root leaves nothing to split, and the test for a trailing separator below would
    // refuse it.
    if (rest.empty()) return true;
    // The closing separator is cut off first, or the split would end in an empty part and fail
    // every folder.
    return EndsWithCharacter(rest, '\\') && AllPlainComponents(rest.substr(0, rest.size() - 1));
}

// An absolute path of a file (no trailing "\").
bool IsAbsoluteFile(ByteView path) {
    ByteView rest;
    return SplitAbsoluteRoot(path, rest) && !rest.empty() && AllPlainComponents(rest);
}

// A path relative to the folder exactly as the extraction writes an entry:
// JudgeEntryName takes it as a path and changes nothing ("\" separators, no
// "." part), and no part is empty. Folders end in "\", files do not.
bool IsRecordedPath(ByteView path, bool folder) {
    AnsiText judged;
    // Comparing the judged path with the original refuses a path that the judging would have to
    // alter, so the text listed is the text used.
    if (JudgeEntryName(path, judged) != EntryNameVerdict::Path || judged != path) return false;
    if (EndsWithCharacter(path, '\\') != folder) return false;
    const ByteView parts = folder ? path.substr(0, path.size() - 1) : path;
    for (ByteView component : SplitComponents(parts))
        if (component.empty()) return false;
    return true;
}

// The strict size comparison keeps the subtraction from wrapping on short paths and refuses a bare
// ".lnk". Letter case is ignored, so "App.LNK" passes.
bool EndsWithLinkExtension(ByteView path) {
    return path.size() > kLinkExtension.size() &&
           EqualIgnoringCase(path.substr(path.size() - kLinkExtension.size()), kLinkExtension);
}

// Builds the whole expected value for each root and compares it byte for byte, so a key that
// differs even in letter case is refused. `root` changes only on a match.
bool ParseKeyLine(ByteView value, ByteView softwareName, UninstallKeyRoot& root) {
    for (UninstallKeyRoot candidate : {UninstallKeyRoot::Machine, UninstallKeyRoot::User}) {
        if (value == AnsiText(UninstallKeyRootName(candidate)) + "\\" + UninstallKeyPath(softwareName)) {
            root = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

AnsiText UninstallKeyPath(ByteView softwareName) { return AnsiText(kUninstallList) + AnsiText(softwareName); }

ByteView UninstallKeyRootName(UninstallKeyRoot root) { return root == UninstallKeyRoot::User ? "HKCU" : "HKLM"; }

// The order of lines here is the one ParseUninstallRecordText demands; change both together. An
// empty link or program gets no line at all.
AnsiText UninstallRecordText(const UninstallRecord& record) {
    AnsiText text;
    AppendKeyValueLine(text, "folder", record.folder);
    AppendKeyValueLine(text, "key",
                       AnsiText(UninstallKeyRootName(record.keyRoot)) + "\\" + UninstallKeyPath(record.softwareName));
    if (!record.shortcut.empty()) AppendKeyValueLine(text, "shortcut", record.shortcut);
    if (!record.program.empty()) AppendKeyValueLine(text, "program", record.program);
    for (const AnsiText& file : record.files) AppendKeyValueLine(text, "file", file);
    for (const AnsiText& dir : record.dirs) AppendKeyValueLine(text, "dir", dir);
    return text;
}

bool ParseUninstallRecordText(ByteView text, UninstallRecord& record) {
    std::vector<KeyValueLine> lines;
    // Needing two lines here is what makes the fixed reads of lines[0] and lines[1] below valid.
    if (!IsWellFormedCp936(text) || !SplitKeyValueLines(text, lines) || lines.size() < 2) return false;
    if (lines[0].first != "folder" || !IsAbsoluteFolder(lines[0].second)) return false;
    if (lines[1].first != "key" || !ParseKeyLine(lines[1].second, record.softwareName, record.keyRoot)) return false;
    record.folder = AnsiText(lines[0].second);
    // Cleared so that parsing into a used record replaces its link and lists instead of adding to
    // them.
    record.shortcut.clear();
    record.program.clear();
    record.files.clear();
    record.dirs.clear();
    std::size_t next = 2;
    // `next` moves on only when the optional line is there. With program before shortcut, only
    // program is taken, and the pair test below refuses the record.
    if (next < lines.size() && lines[next].first == "shortcut") record.shortcut = AnsiText(lines[next++].second);
    if (next < lines.size() && lines[next].first == "program") record.program = AnsiText(lines[next++].second);
    // The link is removed only while it points at the program: one without the other is no record.
    if (record.shortcut.empty() != record.program.empty()) return false;
    // The program must begin with the folder's exact bytes, and what follows must be a recorded
    // file path: with folder "C:\Program Files\" (17 bytes), "C:\Program Files\App\App.exe" leaves
    // "App\App.exe".
    if (!record.shortcut.empty() &&
        (!IsAbsoluteFile(record.shortcut) || !EndsWithLinkExtension(record.shortcut) ||
         !IsAbsoluteFile(record.program) || record.program.compare(0, record.folder.size(), record.folder) != 0 ||
         !IsRecordedPath(ByteView(record.program).substr(record.folder.size()), false)))
        return false;
    // File and dir lines may be mixed; each list keeps its own order. A late shortcut or program
    // line, or an unknown key, fails here.
    for (; next < lines.size(); ++next) {
        const auto& [key, value] = lines[next];
        const bool folder = key == "dir";
        if ((!folder && key != "file") || !IsRecordedPath(value, folder)) return false;
        (folder ? record.dirs : record.files).emplace_back(value);
    }
    return true;
}

AnsiText PathOfFinalName(ByteView finalName) {
    if (finalName.substr(0, 8) == "\\\\?\\UNC\\") return "\\" + AnsiText(finalName.substr(7));
    if (finalName.substr(0, 4) == "\\\\?\\") return AnsiText(finalName.substr(4));
    return AnsiText(finalName);
}

bool IsUsableRecordFile(const RecordFileFacts& facts, ByteView folder) {
    if (facts.isDirectory || facts.isReparsePoint || facts.linkCount != 1 || facts.size > kLargestRecordPackage)
        return false;
    if (EndsWithCharacter(folder, '\\')) folder.remove_suffix(1);
    const ByteView path = facts.finalPath;
    const std::size_t separator = FindLastCharacter(path, '\\');
    return separator != ByteView::npos && !folder.empty() &&
           EqualIgnoringCase(path.substr(separator + 1), kUninstallRecordFileName) &&
           EqualIgnoringCase(path.substr(0, separator), folder);
}

AnsiText WithBackslashes(ByteView path) {
    AnsiText spelled;
    bool afterSeparator = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The second byte of a double-byte character can have the value of "\", so both bytes are
        // copied together and `i` skips the pair. A lead byte at the very end is copied alone.
        if (IsLeadByte(path[i]) && i + 1 < path.size()) {
            spelled.append(path.data() + i++, 2);
            afterSeparator = false;
            continue;
        }
        const bool separator = path[i] == '\\' || path[i] == '/';
        // Only a separator at index 1 may follow another one: "//srv//share" becomes
        // "\\srv\share", and "C:\\App//x" becomes "C:\App\x".
        if (separator && afterSeparator && i != 1) continue;
        spelled += separator ? '\\' : path[i];
        afterSeparator = separator;
    }
    return spelled;
}

// The settings go in as settingsText; the parsed `settings` member is not written, so a change
// made only there is lost.
ByteBuffer BuildUninstallRecordPackage(const UninstallRecord& record, ByteView salt) {
    PackageValues values;
    values[PackageField::SoftwareName] = record.softwareName;
    values[PackageField::ProcessesToEnd] = record.processesToEnd;
    values[PackageField::UninstallSettings] = record.settingsText;
    values[PackageField::UninstallRecord] = UninstallRecordText(record);
    return BuildInstallPackage(values, salt);
}

ByteBuffer BuildUninstallerPackage(ByteView salt) {
    PackageValues values;
    values[PackageField::UninstallRecordFile] = AnsiText(kUninstallRecordFileName);
    return BuildInstallPackage(values, salt);
}

bool BuildUninstallerImage(ByteView stub, ByteView salt, std::string& image, std::string& error) {
    return AssembleInstallerImage(stub, BuildUninstallerPackage(salt), image, error);
}

bool BuildReadableRecordPackage(const UninstallRecord& record, ByteView salt, ByteBuffer& package) {
    package = BuildUninstallRecordPackage(record, salt);
    // The record texts stand for the folder, key root, link and both lists at once. `package` is
    // filled even when the answer is false, so the result must be checked before it is used.
    UninstallRecord read;
    return LoadUninstallRecord(package, salt, read) == PackageLoadResult::Loaded &&
           read.softwareName == record.softwareName && read.processesToEnd == record.processesToEnd &&
           read.settingsText == record.settingsText && UninstallRecordText(read) == UninstallRecordText(record);
}

PackageLoadResult LoadUninstallRecord(ByteView package, ByteView salt, UninstallRecord& record) {
    if (package.size() > kLargestRecordPackage) return PackageLoadResult::Damaged;
    MemoryByteSource source(package);
    return LoadUninstallRecordFromScan(source, ScanInstallPackage(source, {0, package.size()}), salt, record);
}

PackageLoadResult LoadUninstallRecord(ByteSource& image, ByteView salt, UninstallRecord& record) {
    // Judged by its size before a byte of it is read.
    const ByteRange package = LocateInstallPackage(image);
    if (package.length > kLargestRecordPackage) return PackageLoadResult::Damaged;
    return LoadUninstallRecordFromScan(image, ScanInstallPackage(image, package), salt, record);
}

PackageLoadResult LoadUninstallRecordFromScan(ByteSource& image, const PackageScan& scan, ByteView salt,
                                              UninstallRecord& record) {
    if (scan.package.length > kLargestRecordPackage) return PackageLoadResult::Damaged;
    if (!ScannedCheckHolds(image, scan, salt)) return PackageLoadResult::Incomplete;
    // The four fields a record has are copied, each up to its first NUL; the
    // rest of the package stays where it is.
    const auto copyText = [&](PackageField field, AnsiText& text) {
        if (!CopyRange(image, scan.Field(field), text)) return false;
        text.resize(TextOf(text).size());
        return true;
    };
    UninstallRecord read;
    AnsiText recordText;
    if (!copyText(PackageField::SoftwareName, read.softwareName) ||
        !copyText(PackageField::ProcessesToEnd, read.processesToEnd) ||
        !copyText(PackageField::UninstallSettings, read.settingsText) ||
        !copyText(PackageField::UninstallRecord, recordText))
        return PackageLoadResult::Incomplete;
    // The name names the key and the software's folder: an empty one is no record.
    const bool loaded = !read.softwareName.empty() && IsUsableSoftwareName(read.softwareName) &&
                        (read.processesToEnd.empty() || IsWellFormedCp936(read.processesToEnd)) &&
                        ParseUninstallSettings(read.settingsText, read.settings) && read.settings.requested &&
                        ParseUninstallRecordText(recordText, read);
    record = loaded ? std::move(read) : UninstallRecord{};
    return loaded ? PackageLoadResult::Loaded : PackageLoadResult::Damaged;
}

}  // namespace sfx
