/*
 * Packs a folder tree into a ZIP archive in two stages. CollectFolder walks the tree with a
 * Collector, which sorts items into entries to pack, things left out and problems, and hands the
 * entries over only if there are no problems and at least one entry. WriteFolderArchive then
 * passes that sorted list to minizip entry by entry, with time stamps and attributes worked out
 * from what was listed. Contents are packed only in the second stage, so a file can differ by then
 * from its listing.
 */
#include "zip/folder_archive.h"

#include <zip.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "archive/entry_name_check.h"
#include "checks/archive_check.h"
#include "checks/text_input.h"
#include "platform/platform.h"

namespace sfx::packer {
namespace {

constexpr std::uint32_t kVersionMadeByUnix = (3u << 8) | 30u;  // host Unix, APPNOTE 3.0
constexpr std::uint32_t kFolderAttributes = (0040755u << 16) | 0x10u;
constexpr std::uint32_t kFileMode = 0100644u;
constexpr std::uint32_t kReadOnlyFileMode = 0100444u;
constexpr std::uint32_t kDosReadOnly = 0x01, kDosHidden = 0x02, kDosArchive = 0x20;
constexpr std::size_t kLongestEntryName = 259;      // the installer's name buffer
constexpr std::uint64_t kLargest32BitSize = 0xFFFFFFFE;  // 0xFFFFFFFF itself says "in the ZIP64 field"
constexpr std::int64_t kFirstDosTime = 315532800;   // 1980-01-01 00:00:00
constexpr std::int64_t kLastDosTime = 4354819198;   // 2107-12-31 23:59:58

// Walks the tree depth first for CollectFolder. An item that cannot be packed goes into `problems`
// and the walk goes on; only a folder that cannot be listed stops it, with the reason in `error`.
class Collector {
public:
    Collector(const std::string& output, const ExcludePatterns& exclude)
        : exclude_(exclude), outputSize_(SizeOfFile(output)) {
        // Without a size for the output, output_ stays empty and IsOutput is false for every item.
        if (outputSize_) output_ = IdentityOf(output);
    }

    std::vector<SourceEntry> entries;
    std::vector<std::string> leftOut;
    std::size_t excludedFiles = 0, excludedFolders = 0;
    std::string error;                  // what stopped the listing
    std::vector<std::string> problems;  // every name that cannot be packed, in listing order

    // The two prefixes grow side by side: for a file "b" in folder "a", `shownPrefix` is "a/" in
    // UTF-8 and `zipPrefix` is its code page 936 form. Both are empty at the top, so names are
    // relative to the packed folder.
    bool Collect(const std::string& path, const std::string& shownPrefix, const AnsiText& zipPrefix) {
        std::vector<FolderItem> items;
        if (!ListFolder(path, items, error)) return false;
        for (const FolderItem& item : items)
            if (!Add(path, shownPrefix, zipPrefix, item)) return false;
        return true;
    }

private:
    const ExcludePatterns& exclude_;
    std::optional<std::uint64_t> outputSize_;
    std::optional<FileIdentity> output_;
    std::set<std::string> foldedNames_;

    // Sizes first: most files cannot be the output, and telling costs an open on Windows.
    bool IsOutput(const FolderItem& item, const std::string& path) const {
        return output_ && item.kind == ItemKind::File && item.size == *outputSize_ && IdentityOf(path) == output_;
    }

    bool Add(const std::string& path, const std::string& shownPrefix, const AnsiText& zipPrefix,
             const FolderItem& item) {
        SourceEntry entry;
        entry.shown = shownPrefix + item.name;
        // Before any check: what is left out need not be packable.
        if (exclude_.Excludes(entry.shown, item.kind == ItemKind::Folder)) {
            ++(item.kind == ItemKind::Folder ? excludedFolders : excludedFiles);
            return true;
        }
        if (IsOutput(item, path + "/" + item.name)) {
            leftOut.push_back(entry.shown);
            return true;
        }
        // Names in messages: escaped, so that none forges a line or reaches a terminal raw.
        const std::string shown = ShownText(entry.shown);
        if (item.kind == ItemKind::Other) {
            Problem(shown + " is " + item.otherKind + "; only files and folders can be packed");
            return true;
        }
        AnsiText ansiName;
        TextProblem problem;
        // Problem returns false, so `usable` becomes false in the same expression that records the
        // reason.
        bool usable = ConvertToCodePage936(item.name, ansiName, problem) ||
                      Problem("the name " + shown + ": " + problem.reason);
        // Judged as the installer judges the names it makes files of.
        if (const FileNameFault fault = FindFileNameFault(ansiName); usable && fault != FileNameFault::None)
            usable = Problem("the name '" + shown + "' " +
                             FileNameFaultReason(fault, ShownText(item.name), item.kind == ItemKind::Folder));
        entry.folder = item.kind == ItemKind::Folder;
        // The closing '/' marks a folder in the archive, serves in the prefix for its contents and
        // counts towards the length limit below.
        entry.zipName = zipPrefix + ansiName + (entry.folder ? "/" : "");
        entry.path = path + "/" + item.name;
        entry.modifiedTime = item.modifiedTime;
        entry.readOnly = item.readOnly;
        entry.hidden = item.hidden;
        entry.size = item.size;
        if (usable && entry.zipName.size() > kLongestEntryName)
            usable = Problem("the name " + shown + " is longer than the installer's 259 bytes");
        // The key is recorded even for a name already found unusable, so clashes with it still
        // show. Of two names with the same key the first stays and the second is reported.
        if (!foldedNames_.insert(FileNameCaseKey(entry.shown)).second)
            usable = Problem(shown +
                             " differs from another name only in letter case, which Windows does not tell apart");
        // Entries under a folder with an unusable name may still land here; the recorded problem
        // makes CollectFolder fail, so they are not packed.
        if (usable) entries.push_back(entry);
        // A folder whose name cannot be packed is still looked into: every problem is told at once.
        return !entry.folder || Collect(entry.path, entry.shown + "/", entry.zipName);
    }

    // Notes a name that cannot be packed; false, for the caller's own flag.
    bool Problem(std::string reason) {
        problems.push_back(std::move(reason));
        return false;
    }
};

// The Unix mode sits in the high half, the DOS bits in the low half. A hidden read-only file gives
// 0x8124 in the high half and 0x20, 0x01 and 0x02 in the low one, that is 0x81240023. A folder's
// read-only flag is not looked at.
std::uint32_t ExternalAttributes(const SourceEntry& entry) {
    std::uint32_t attributes = entry.folder     ? kFolderAttributes
                               : entry.readOnly ? (kReadOnlyFileMode << 16) | kDosArchive | kDosReadOnly
                                                : (kFileMode << 16) | kDosArchive;
    if (entry.hidden) attributes |= kDosHidden;
    return attributes;
}

// Extended timestamp block 'UT' holding the modification time only.
std::string ExtendedTimestamp(std::int64_t unixTime) {
    // The field is a signed 32-bit count, so moments too late for it, from January 2038 on, are
    // held at its largest value instead of wrapping.
    const std::int64_t clamped = std::clamp<std::int64_t>(unixTime, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max());
    const std::uint32_t value = std::uint32_t(std::int32_t(clamped));
    // Two identifier letters, the length 5 in two bytes, the flag byte 1, then four time bytes,
    // lowest first: 315532800 (0x12CEA600) is written as 00 A6 CE 12.
    std::string block = {'U', 'T', 5, 0, 1};
    for (int shift = 0; shift < 32; shift += 8) block += char((value >> shift) & 0xFF);
    return block;
}

// Whether deflating `size` bytes may give more than a 32-bit size field holds
// (zlib's deflateBound, with room to spare): only then does the entry get
// ZIP64 fields, so that other archives keep their bytes.
bool NeedsZip64(std::uint64_t size) {
    // A listed size of 4 GiB less 1 MiB already passes the limit once the allowance is added,
    // while 4 GiB less 2 MiB does not.
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 1024 > kLargest32BitSize;
}

// Opens the entry, feeds it the file piece by piece and closes it. If reading fails the entry is
// left open, and the caller's zipClose has to deal with it.
bool WriteEntry(zipFile zip, const SourceEntry& entry, std::int64_t modifiedTime, ProgressCounts& counts,
                const ProgressReport& progress, std::string& error) {
    zip_fileinfo info{};
    info.dosDate = DosDateTime(modifiedTime);
    info.external_fa = ExternalAttributes(entry);
    const std::string extra = ExtendedTimestamp(modifiedTime);
    const int method = entry.folder ? 0 : Z_DEFLATED;
    const int level = entry.folder ? 0 : 9;
    int status = zipOpenNewFileInZip4_64(zip, entry.zipName.c_str(), &info, extra.data(), uInt(extra.size()),
                                         extra.data(), uInt(extra.size()), nullptr, method, level, 0, -MAX_WBITS,
                                         DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeByUnix, 0,
                                         NeedsZip64(entry.size) ? 1 : 0);
    if (status == ZIP_OK && !entry.folder &&
        !ReadFileInPieces(
            entry.path,
            [&](ByteView piece) {
                status = zipWriteInFileInZip(zip, piece.data(), unsigned(piece.size()));
                counts.bytesDone += piece.size();
                if (progress) progress(counts);
                return status == ZIP_OK;
            },
            error))
        return false;
    if (status == ZIP_OK) status = zipCloseFileInZip(zip);
    if (status != ZIP_OK) error = "cannot compress " + entry.shown + " (minizip error " + std::to_string(status) + ")";
    return status == ZIP_OK;
}

}  // namespace

std::uint32_t DosDateTime(std::int64_t unixTime) {
    // Clamping first keeps the year offset within its seven bits (0 to 127) and both parts below
    // non-negative.
    const std::int64_t time = std::clamp(unixTime, kFirstDosTime, kLastDosTime);
    const std::int64_t days = time / 86400, seconds = time % 86400;
    // Civil date from a day count (days since 1970-01-01; eras of 400 years).
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = shifted / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    // The corrections take out leap days so that dividing by 365 lands in the right year. Years
    // here begin on 1 March, which puts the leap day last. For 1980-01-01, day 3652, dayOfEra is
    // 138732, yearOfEra 379 and dayOfYear 306.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 = March
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before, hence the added one: 379 + 1600
    // + 1 = 1980.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const std::uint32_t date = std::uint32_t(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored halved, so an odd one is rounded down: 59 becomes 29, which reads back as
    // 58.
    const std::uint32_t clock =
        std::uint32_t(((seconds / 3600) << 11) | ((seconds / 60 % 60) << 5) | (seconds % 60 / 2));
    return (date << 16) | clock;
}

// `contents` is changed only on success. A listing failure is reported alone, without the problems
// noted before it.
bool CollectFolder(const std::string& folder, const std::string& output, const ExcludePatterns& exclude,
                   FolderContents& contents, std::string& error) {
    Collector collector(output, exclude);
    if (!collector.Collect(folder, "", "")) {
        error = collector.error;
        return false;
    }
    if (!collector.problems.empty()) {
        for (const std::string& problem : collector.problems) error += (error.empty() ? "" : "\n") + problem;
        return false;
    }
    if (collector.entries.empty()) {
        error = folder +
                (collector.excludedFiles + collector.excludedFolders > 0 ? " holds nothing that --exclude leaves in"
                 : collector.leftOut.empty()                               ? " is empty"
                                                                           : " holds nothing but the output") +
                "; the installer needs at least one entry";
        return false;
    }
    contents.entries = std::move(collector.entries);
    contents.leftOut = std::move(collector.leftOut);
    contents.excludedFiles = collector.excludedFiles;
    contents.excludedFolders = collector.excludedFolders;
    // Byte order puts "a/" before "a/x" and anything else starting "a/".
    std::sort(contents.entries.begin(), contents.entries.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.zipName < b.zipName; });
    return true;
}

bool WriteFolderArchive(const FolderContents& contents, std::optional<std::int64_t> fixedTime,
                        zlib_filefunc64_def output, std::size_t& entryCount, std::string& error,
                        const ProgressReport& progress) {
    zipFile zip = zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &output);
    if (!zip) {
        error = "cannot start the archive";
        return false;
    }
    ProgressCounts counts;
    for (const SourceEntry& entry : contents.entries) {
        counts.bytesTotal += entry.folder ? 0 : entry.size;
        counts.filesTotal += entry.folder ? 0 : 1;
    }
    bool ok = true;
    for (const SourceEntry& entry : contents.entries) {
        if (!(ok = WriteEntry(zip, entry, fixedTime.value_or(entry.modifiedTime), counts, progress, error))) break;
        if (entry.folder) continue;
        // A file may have grown since it was listed.
        counts.bytesTotal = std::max(counts.bytesTotal, counts.bytesDone);
        // Counted only once the entry is closed, so the last file's report has filesDone equal to
        // filesTotal. A tree of folders alone makes no report.
        ++counts.filesDone;
        if (progress) progress(counts);
    }
    // Runs even after a failure, because it releases minizip's state; the `ok` test then keeps the
    // message of the first error.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        error = "cannot finish the archive";
        ok = false;
    }
    if (ok) entryCount = contents.entries.size();
    return ok;
}

}  // namespace sfx::packer
