#include "checks/package_value_check.h"

#include <algorithm>

#include "archive/entry_name_check.h"
#include "checks/text_input.h"
#include "plans/install_plan.h"
#include "plans/uninstall_entry.h"
#include "platform/platform.h"
#include "system/default_folder.h"
#include "system/process_ending.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"

namespace sfx::packer {
namespace {

// The expected forms are kept apart from the messages that end with them, so that several findings
// about one value describe the same syntax.
constexpr const char* kShortcutForm = "expected TARGET|NAME|DESCRIPTION";
constexpr const char* kKillForm = "expected NAME.exe,NAME.exe with no blanks around the commas";
constexpr std::size_t kLongestFileName = 255;   // UTF-16 units of one name
constexpr std::size_t kWindowsPathLimit = 260;  // MAX_PATH, the final NUL included
constexpr const char* kRunForm = "expected PROGRAM [ARGUMENTS], PROGRAM a file of the archive, unquoted";

// Takes the raw code page 936 bytes and decodes them itself, so text that is already UTF-8, such
// as a label, must not be passed through it.
std::string Quoted(ByteView text) { return "'" + ShownText(DecodeCodePage936(text)) + "'"; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// In code page 936 no second byte of a character is a blank.
bool HasBlankAround(ByteView item) { return !item.empty() && (IsBlank(item.front()) || IsBlank(item.back())); }

// The entry that puts something at `item` under the target folder, as
// Windows finds it there (names without case): an entry of that path, and,
// unless `filesOnly`, a folder entry or an entry inside that folder; or null.
const ZipEntry* HeldEntry(const std::vector<ZipEntry>& entries, ByteView item, bool filesOnly) {
    // Both sides go through JudgeEntryName, so they are compared in the form it gives, with '\'
    // between the parts. An item it does not accept as a path is held by nothing.
    AnsiText wanted;
    if (JudgeEntryName(item, wanted) != EntryNameVerdict::Path) return nullptr;
    for (const ZipEntry& entry : entries) {
        AnsiText path;
        if (!entry.nameReadable || JudgeEntryName(entry.name, path) != EntryNameVerdict::Path) continue;
        // A folder entry "App/" has to equal a wanted "App", so its final separator goes before
        // the lengths are compared.
        if (EndsWithCharacter(path, '\\')) path.pop_back();
        // Both are well-formed code page 936, so an equal prefix ends on a character.
        if (path.size() < wanted.size() || !EqualIgnoringCase(ByteView(path).substr(0, wanted.size()), wanted))
            continue;
        // An equal prefix is not enough. For a wanted "App\bin" (7 bytes), "App\bin\a.exe" has '\'
        // at index 7 and counts as inside that folder, while "App\binary.txt" has 'a' there and
        // does not. The index is read only when the path is longer than the wanted one: shorter
        // paths were skipped above and equal lengths are settled first.
        if (filesOnly ? path.size() == wanted.size() && !IsFolderLike(entry)
                      : path.size() == wanted.size() || path[wanted.size()] == '\\')
            return &entry;
    }
    return nullptr;
}

bool ArchiveHolds(const std::vector<ZipEntry>& entries, ByteView item, bool filesOnly) {
    return HeldEntry(entries, item, filesOnly) != nullptr;
}

// The installer writes its uninstaller and the record beside it over
// whatever the archive put there, and the uninstaller could not list them.
void CheckUninstallerPlace(const PackageValues& values, const std::vector<ZipEntry>& entries,
                           const std::string& label, ValueProblems& problems) {
    const ByteView name = values[PackageField::SoftwareName];
    UninstallSettings settings;
    if (name.empty() || !ParseUninstallSettings(values[PackageField::UninstallSettings], settings) ||
        !settings.requested)
        return;
    const std::pair<AnsiText, const char*> places[] = {
        {UninstallerRelativePath(name), "the uninstaller"},
        {SoftwareFolderName(name) + AnsiText(kUninstallRecordFileName), "the uninstaller's record"},
    };
    for (const auto& [place, what] : places)
        if (const ZipEntry* entry = HeldEntry(entries, place, false))
            problems.errors.push_back(label + ": the archive's " + Quoted(entry->name) + " is where the installer writes " +
                                      what + ", " + Quoted(place) +
                                      " (letter case aside), which would replace it; leave it out or rename it");
}

// What the installer proposes on a 64-bit Windows, for the examples of where files go.
constexpr const char* kExampleInstallFolder = "C:\\Program Files (x86)\\";

// Fits nouns whose plural only adds an "s": 1 gives "1 file", 2 gives "2 files".
std::string CountOf(std::size_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The installer extracts the archive into the folder the user picks, so
// anything beside the software's own folder lands loose in, say, Program
// Files. One folder at the top, whatever its name, keeps the files together.
void CheckArchiveLayout(const PackageValues& values, const std::vector<ZipEntry>& entries, const std::string& label,
                        ValueProblems& problems) {
    // For "App/a.exe", "app/b.dll" and "readme.txt" this ends with one loose file and one top
    // folder, "App\", and the warning says "1 file and 1 folder".
    std::vector<AnsiText> looseFiles, topFolders;  // top-level paths as the installer writes them
    for (const ZipEntry& entry : entries) {
        AnsiText path;
        if (!entry.nameReadable || JudgeEntryName(entry.name, path) != EntryNameVerdict::Path) continue;
        // The search goes by character because in code page 936 the byte of '\' can also be the
        // second byte of a character, which must not split the name.
        const std::size_t separator = FindFirstCharacter(path, '\\');
        const bool loose = separator == ByteView::npos;
        if (loose && !IsFolderLike(entry)) {
            looseFiles.push_back(path);
            continue;
        }
        // A folder entry may be stored without its slash.
        const AnsiText folder = loose ? path + "\\" : path.substr(0, separator + 1);
        // Folders are compared without letter case because Windows would put "App\" and "app\" in
        // the same place. The spelling met first is the one kept for the message.
        const auto same = [&](const AnsiText& known) { return EqualIgnoringCase(known, folder); };
        if (std::none_of(topFolders.begin(), topFolders.end(), same)) topFolders.push_back(folder);
    }
    // A single top folder passes even when its name differs from the software's. An archive
    // without entries passes as well.
    if (looseFiles.empty() && topFolders.size() <= 1) return;
    const ByteView name = values[PackageField::SoftwareName];
    const AnsiText ownFolder = (name.empty() ? AnsiText("NAME") : AnsiText(name)) + "\\";
    // With no loose file there are at least two folders here, because of the return above, so both
    // front() and topFolders[1] exist.
    AnsiText example = looseFiles.empty() ? topFolders.front() : looseFiles.front();
    // The software's own folder would be a misleading example of something out of place. The list
    // holds no two folders that differ only in case, so the second one cannot be that folder too.
    // Both names end in '\', which the comparison relies on.
    if (looseFiles.empty() && EqualIgnoringCase(example, ownFolder)) example = topFolders[1];
    std::string found = looseFiles.empty() ? "" : CountOf(looseFiles.size(), "file");
    if (!looseFiles.empty() && topFolders.size() > 0) found += " and ";
    if (topFolders.size() > 0) found += CountOf(topFolders.size(), "folder");
    problems.warnings.push_back(label + ": files will be placed directly in the install folder, e.g. " +
                                kExampleInstallFolder + DecodeCodePage936(example) +
                                ": the installer extracts the archive into the folder the user picks, and the "
                                "archive has " + found + " at its top level; put everything under one folder "
                                "named after the software, " + DecodeCodePage936(ownFolder));
}

void CheckShortcutForm(ByteView spec, const std::string& label, ValueProblems& problems) {
    // One split gives the items as written, the other those the installer uses; a difference in
    // their counts means that some text would be dropped.
    const std::vector<AnsiText> items = SplitShortcutItems(spec);
    const std::size_t used = SplitShortcutSpec(spec).size();
    if (items.size() > used)
        problems.errors.push_back(label + ": " + Quoted(spec) + " has " + std::to_string(items.size()) +
                                  " items, and the installer ignores all after the third; " + kShortcutForm +
                                  " (a description cannot hold '|')");
    bool blanks = false;
    // Only the target and the link name become file names, so blanks around the description are
    // left alone. In "App\a.exe |App| text" the first item is reported and the third is not.
    for (std::size_t i = 0; i < used && i < 2; ++i) {
        if (!HasBlankAround(items[i])) continue;
        blanks = true;
        problems.errors.push_back(label + ": the " + (i == 0 ? "target " : "link name ") + Quoted(items[i]) +
                                  " has a blank at its start or end, which the installer keeps in the file name; " +
                                  kShortcutForm + " with no blanks around the '|'");
    }
    // Skipped after a blank was reported: a link name ending in one also breaks the general rule,
    // and the same cause would be reported twice.
    if (!blanks && !IsConfinedShortcutSpec(spec))
        problems.errors.push_back(label + ": " + kShortcutForm +
                                  ", TARGET a path inside the installation folder (no '..', drive or device) and "
                                  "NAME a plain file name for the desktop (no \\ / : * ? \" < > |, no trailing dot "
                                  "or blank)");
}

// The part of a path after its last '\', '/' or ':'.
ByteView LastPathPart(ByteView path) {
    // Steps over both bytes of a double-byte character, since the second may have the value of
    // '\'. "C:\bin\a.exe" leaves `start` at 7 and gives "a.exe"; a path ending in a separator
    // gives an empty view.
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); i += IsLeadByte(path[i]) ? 2 : 1)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') start = i + 1;
    return path.substr(std::min(start, path.size()));
}

// Why an item names no program, as the end of a sentence; empty when it may.
std::string ProcessNameFaultReason(ByteView item) {
    // FindProcessNameFault decides whether there is a fault; the loop only looks for the character
    // to blame. The first one listed wins, so "C:\a*.exe" is explained as a path, because of its
    // ':', and not as a wildcard.
    const FileNameFault fault = FindProcessNameFault(item);
    if (fault == FileNameFault::ForbiddenCharacter) {
        for (std::size_t i = 0; i < item.size(); i += IsLeadByte(item[i]) ? 2 : 1) {
            const char c = item[i];
            if (c == '\\' || c == '/' || c == ':') {
                const ByteView name = LastPathPart(item);
                // A replacement is proposed only when the last part is itself a plain file name;
                // otherwise following the advice would lead to the next error.
                return "is a path, and the installer compares each item with a program's file name alone" +
                       (IsPlainFileName(name) ? ": give " + Quoted(name) : std::string());
            }
            if (c == '"') return "is quoted, and the installer compares names as they are: give it without quotes";
            if (c == '*' || c == '?')
                return std::string("holds the wildcard '") + c + "', and the installer compares names exactly";
            if (static_cast<unsigned char>(c) < 0x20)
                return "holds a control character, which no file name has";
            if (c == '<' || c == '>' || c == '|') return std::string("holds '") + c + "', which no file name has";
        }
    }
    switch (fault) {
        case FileNameFault::Empty: return "is empty (two commas in a row, or one first)";
        case FileNameFault::NotCodePage936: return "is not code page 936 text";
        // Speaks only of a dot because CheckKillForm catches items with a blank at either end
        // before it asks for a reason.
        case FileNameFault::TrailingDotOrBlank: return "ends with a dot, which no file name keeps";
        case FileNameFault::Device: return "is a device name (CON, NUL, COM1, ...), which no program file has";
        case FileNameFault::ForbiddenCharacter:
        case FileNameFault::None: break;
    }
    return {};
}

void CheckKillForm(ByteView list, const std::string& label, ValueProblems& problems) {
    // The blank test comes first so that "a.exe, b.exe" is explained by the blank before "b.exe".
    // Each faulty item gets its own error.
    for (const ByteView item : SplitProcessNameList(list)) {
        if (HasBlankAround(item)) {
            problems.errors.push_back(label + ": " + Quoted(item) +
                                      " has a blank at its start or end; the installer compares names exactly, so "
                                      "it would end no program; " + kKillForm);
        } else if (const std::string reason = ProcessNameFaultReason(item); !reason.empty()) {
            // An empty item would show only as '', so the whole list is quoted with it to let the
            // reader find the spot, as in "a.exe,,b.exe".
            const std::string where = item.empty() ? " of " + Quoted(list) : std::string();
            problems.errors.push_back(label + ": the item " + Quoted(item) + where + " " + reason +
                                      ", so it would end no program; " + kKillForm);
        }
    }
}

void CheckRunForm(ByteView run, const std::string& label, ValueProblems& problems) {
    // An empty value asks for no program, and front() below needs at least one byte.
    if (run.empty()) return;
    // Neither ever names a file: Windows allows no '"' in names, and the
    // installer puts the program's path right after the target folder.
    if (run.front() == '"')
        problems.errors.push_back(label + ": " + Quoted(run) + " is quoted; the installer quotes the program " +
                                  "itself, so it would start nothing; " + kRunForm);
    else if (IsBlank(run.front()))
        problems.errors.push_back(label + ": " + Quoted(run) + " starts with a blank, so the installer would " +
                                  "start nothing; " + kRunForm);
}

// The fields a spec writes out: one more than its separators.
std::size_t WrittenShortcutFields(ByteView spec) {
    // Zero means that no spec was given, which CheckShortcutTarget must tell from a spec with one
    // item. The split yields no item after a final '|', hence the added one: "a.exe" counts 1,
    // "a.exe|" 2 and "a.exe||" 3.
    if (spec.empty()) return 0;
    return SplitShortcutItems(spec).size() + (EndsWithCharacter(spec, '|') ? 1 : 0);
}

void CheckShortcutTarget(const PackageValues& values, const std::vector<ZipEntry>& entries,
                         const std::string& label, ValueProblems& problems) {
    const ByteView name = values[PackageField::SoftwareName];
    const ByteView spec = values[PackageField::ShortcutSpec];
    const std::vector<AnsiText> items = SplitShortcutSpec(spec);
    // A spec may be written and still give no target: "|Link" has two fields, the first of them
    // empty.
    const bool targetGiven = !items.empty() && !items[0].empty();
    const std::size_t written = WrittenShortcutFields(spec);
    if (!targetGiven && name.empty()) return;  // the missing name is warned about
    // The folders are passed as empty strings so that the planned target stays relative and can be
    // looked up among the archive's entries.
    const ShortcutPlan plan = PlanShortcut(spec, name, "", "");
    if (ArchiveHolds(entries, plan.targetPath, false)) {
        // Three written fields, even empty ones, count as a deliberate choice, so "App\a.exe||"
        // draws no warning where "App\a.exe" does. No spec at all draws none either.
        if (written == 1 || written == 2)
            problems.warnings.push_back(
                label + ": " + Quoted(spec) + " gives no " + (written == 1 ? "link name or " : "") +
                "description, so the installer uses " +
                (written == 1 ? "the link name " + Quoted(name) + " and " : std::string()) + "the description " +
                Quoted(plan.description) + "; " + kShortcutForm + " (an empty item keeps the installer's choice)");
        return;
    }
    // Tested only after the lookup failed, because a comma is allowed in file names: a target
    // "a,b.exe" that the archive holds has been accepted above.
    if (written == 1 && FindFirstCharacter(spec, ',') != ByteView::npos) {
        problems.errors.push_back(label + ": " + Quoted(spec) +
                                  " is one item, a target the archive does not hold; the items are separated by "
                                  "'|': " + kShortcutForm);
        return;
    }
    problems.warnings.push_back(label + ": the desktop link's target " + Quoted(plan.targetPath) +
                                (targetGiven ? "" : " (NAME\\NAME.exe when --shortcut gives none)") +
                                " is not in the archive: the link will point at nothing unless an earlier "
                                "installation left it there");
}

}  // namespace

// The staged archive is NAME安装包文件.zip in the target folder: a name too
// long for a file name fails every installation; one whose archive path
// passes MAX_PATH under the folder the installer proposes fails there (the
// stub's manifest declares no long-path awareness). Windows counts UTF-16
// units.
void CheckNameLength(ByteView name, const std::string& label, ValueProblems& problems) {
    const std::size_t nameLength = WideLength(name);
    const std::size_t stagedName = WideLength(StagedArchivePathOf("", name));
    // The length of what is added to the name is measured, not written down, so the advice follows
    // StagedArchivePathOf. With the 9 units of "安装包文件.zip", a name of 247 stages as 256 and is
    // refused, and the message allows 246.
    const std::size_t suffix = stagedName - nameLength;
    if (stagedName > kLongestFileName) {
        problems.errors.push_back(label + ": the name is " + std::to_string(nameLength) +
                                  " characters long; the installer stages its archive as NAME" +
                                  DecodeCodePage936(StagedArchivePathOf("", "")) + ", " +
                                  std::to_string(stagedName) + " characters, and a file name holds at most " +
                                  std::to_string(kLongestFileName) + ", so every installation would fail: give at "
                                  "most " + std::to_string(kLongestFileName - suffix) + " characters");
        return;
    }
    const AnsiText folder = TargetFolderOf(kProgramFilesX86Folder);
    const std::size_t stagedPath = WideLength(StagedArchivePathOf(folder, name));
    // Reaching the limit is already too long, since it counts the final NUL, whereas a file name
    // may fill its own limit. If folder and suffix took 32 units, a name of 227 would make 259 and
    // pass, and one of 228 would make 260 and be warned about. It is only a warning because
    // another folder can be picked.
    if (stagedPath >= kWindowsPathLimit)
        problems.warnings.push_back(label + ": the name is " + std::to_string(nameLength) +
                                    " characters long; in the folder the installer proposes, " +
                                    DecodeCodePage936(folder) + ", its staged archive's path would be " +
                                    std::to_string(stagedPath) + " characters, and Windows takes at most " +
                                    std::to_string(kWindowsPathLimit - 1) + " there, so installing fails unless "
                                    "the user picks a shorter folder; a name of at most " +
                                    std::to_string(kWindowsPathLimit - 1 - (stagedPath - nameLength)) +
                                    " characters fits");
}

void CheckValueForms(const PackageValues& values, const FieldLabel& label, ValueProblems& problems) {
    // The length is judged only for a usable name, so an unusable one gets a single error about
    // its form.
    if (!IsUsableSoftwareName(values[PackageField::SoftwareName]))
        problems.errors.push_back(label(PackageField::SoftwareName) +
                                  ": the name becomes file names on Windows (the link, the default program), so it "
                                  "must be a plain file name: no \\ / : * ? \" < > |, no trailing dot or blank, no "
                                  "device name such as CON");
    else
        CheckNameLength(values[PackageField::SoftwareName], label(PackageField::SoftwareName), problems);
    UninstallSettings settings;
    if (values[PackageField::SoftwareName].empty() &&
        ParseUninstallSettings(values[PackageField::UninstallSettings], settings) && settings.requested)
        problems.errors.push_back(label(PackageField::UninstallSettings) + ": the uninstall entry needs a software " +
                                  "name (" + label(PackageField::SoftwareName) + "): its key and the uninstaller, " +
                                  "NAME\\uninstall.exe, are named after it, so every install would fail to write them");
    CheckRunForm(values[PackageField::RunAfterInstall], label(PackageField::RunAfterInstall), problems);
    CheckKillForm(values[PackageField::ProcessesToEnd], label(PackageField::ProcessesToEnd), problems);
    CheckShortcutForm(values[PackageField::ShortcutSpec], label(PackageField::ShortcutSpec), problems);
}

void CheckValuesAgainstArchive(const PackageValues& values, const std::vector<ZipEntry>& entries,
                               const FieldLabel& label, ValueProblems& problems) {
    // This has to be said here because CheckShortcutTarget returns silently when both the name and
    // the target are missing.
    if (values[PackageField::SoftwareName].empty())
        problems.warnings.push_back(label(PackageField::SoftwareName) +
                                    " is not given: the installer names its staged archive and the desktop link "
                                    "after the software, so the link is called '.lnk' and points at '\\.exe' unless "
                                    "--shortcut gives its target and name");
    CheckShortcutTarget(values, entries, label(PackageField::ShortcutSpec), problems);
    CheckUninstallerPlace(values, entries, label(PackageField::UninstallSettings), problems);
    const ByteView run = values[PackageField::RunAfterInstall];
    // Stands in for the installer's test of whether a file exists. PlanLaunch gets an empty
    // folder, so the paths it tries are relative like the entries, and `filesOnly` is true because
    // a folder cannot be started.
    const auto inArchive = [&](const AnsiText& path) { return ArchiveHolds(entries, path, true); };
    if (!run.empty() && !PlanLaunch("", run, inArchive))
        problems.warnings.push_back(label(PackageField::RunAfterInstall) + ": the archive holds no program that " +
                                    Quoted(run) +
                                    " names (the installer tries each part before a blank, also with .exe), so "
                                    "nothing will start after installing unless an earlier installation left it; " +
                                    kRunForm);
    CheckArchiveLayout(values, entries, label(PackageField::ArchiveBytes), problems);
}

}  // namespace sfx::packer
