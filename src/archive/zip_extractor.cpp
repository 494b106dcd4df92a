// The run of ZIP压缩's ExtractZipToFolder over the whole archive.
#include <cstring>

#include "archive/archive_file_system.h"
#include "archive/entry_name_check.h"
#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr std::size_t kSignatureSize = 32;
constexpr ByteView kLocalHeaderSignature("PK\x03\x04", 4);

using FailureKind = ExtractionFailure::Kind;

// The state of one run.
class ZipExtractor final : private EntryWriteProgress {
public:
    // Keeps references to both arguments, so they must outlive the run.
    ZipExtractor(ZipArchiveComponent& component, ExtractionFailure& failure)
        : component_(component), failure_(failure) {}

    std::int32_t Run(const char* archivePath, const char* targetFolder);

private:
    std::int32_t End(std::int32_t value);
    std::int32_t Fail(FailureKind kind, std::int32_t value);
    bool FailEntry(FailureKind kind, const ZipEntryInfo& info, std::uint32_t code = 0);
    void RaiseProgress(std::int32_t current, std::int32_t total);
    bool HandleEntry(std::int32_t index, const ZipEntryInfo& info);
    bool OnEntryDataWritten(std::size_t size) override;
    // The handler's answer, taken only while the component's window exists.
    void TakeAnswer(ExtractionProgressHandler& handler, ProgressAnswer answer);

    ZipArchiveComponent& component_;
    ExtractionFailure& failure_;
    // Once set it stays set for the run; both OnExtractionProgress and OnDataWritten can cause it.
    bool stopRequested_ = false;
    // Entries readable from the first on, used as the total for percentages. It can be lower than
    // the directory's count, which bounds the loop in Run.
    std::int32_t entryCount_ = 0;
    std::int32_t currentIndex_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t totalBytes_ = 0;
    UniqueZipArchive archive_;
    AnsiText target_;
    AnsiText fullTarget_;
    AnsiText relativePath_;
    AnsiText entryPath_;
    AnsiText fullEntryPath_;
};

// Checks go from cheap to costly, and the target folder is made before the archive's signature is
// tested, so a file that is no ZIP can still leave a new empty folder. Failures here and in the
// loop end through End, which raises a closing event; a stop returns 1 directly, without one.
std::int32_t ZipExtractor::Run(const char* archivePath, const char* targetFolder) {
    target_ = targetFolder;
    if (!archive_fs::PathExists(archivePath)) return Fail(FailureKind::ArchiveMissing, -1);
    if (!archive_fs::PathExists(targetFolder) && !CreateFolderPath(targetFolder))
        return Fail(FailureKind::TargetFolder, 0);
    if (!CheckZipSignature(archivePath)) return Fail(FailureKind::Signature, 0);
    archive_.reset(OpenZipArchive(archivePath));
    if (!archive_) return Fail(FailureKind::Open, 0);
    entryCount_ = CountZipEntries(*archive_, &totalBytes_);
    if (entryCount_ == -1) {
        // Makes the closing event report 0 percent rather than work with -1.
        entryCount_ = 0;
        return Fail(FailureKind::Count, 0);
    }
    ZipEntryInfo info;
    // Index -1 puts the directory's own count into info.index.
    ReadZipEntryInfo(*archive_, -1, info);
    const std::int32_t listed = info.index;
    EnsureTrailingSeparator(target_);
    // An empty fullTarget_ makes HandleEntry refuse each entry that needs a path, rather than skip
    // the containment test.
    if (!archive_fs::FullPath(target_.c_str(), fullTarget_)) fullTarget_.clear();
    // The list is over at the directory's count, not at the first entry that
    // cannot be read: that one would be missing from a "successful" run.
    for (std::int32_t index = 0; index < listed; ++index) {
        // Reset on each round because a damaged directory leaves `info` untouched; the failure
        // then names this index and not the previous entry.
        info = ZipEntryInfo();
        info.index = index;
        if (const std::uint32_t code = ReadZipEntryInfo(*archive_, index, info); code != kZipEntryOk) {
            FailEntry(FailureKind::EntryUnreadable, info, code);
            return End(0);
        }
        if (!HandleEntry(index, info)) return End(0);
        // Stopped inside the entry: its file is gone and it gets no event.
        if (stopRequested_) {
            archive_.reset();
            return 1;
        }
        currentIndex_ = index;
        // The index counts from 0, so four entries raise 0, 25, 50 and 75, and End adds the 100.
        RaiseProgress(index, entryCount_);
        // After the last entry a stop comes too late: every file is in place.
        if (stopRequested_ && index + 1 < listed) {
            archive_.reset();
            return 1;
        }
    }
    return End(1);
}

// False means failure_ is filled in and the run must end. True also covers a stop during the data,
// which Run tells apart by stopRequested_.
bool ZipExtractor::HandleEntry(std::int32_t index, const ZipEntryInfo& info) {
    const bool folder = (info.attributes & archive_fs::kFolderAttribute) != 0;
    // A name that was cut is never judged, since the shortened text could pass as a different
    // path. For other names JudgeEntryName also fills relativePath_, used below.
    failure_.nameVerdict = info.nameLength > kLongestEntryName ? EntryNameVerdict::TooLong
                                                               : JudgeEntryName(TextOf(info.name), relativePath_);
    // A folder entry for the target itself ("./") has nothing to create; a
    // file cannot take the target folder's place.
    if (failure_.nameVerdict == EntryNameVerdict::TargetItself && folder) return true;
    if (failure_.nameVerdict != EntryNameVerdict::Path) return FailEntry(FailureKind::EntryName, info);
    entryPath_.assign(target_).append(relativePath_);
    // Whatever else the name holds, it must stay inside the target folder.
    if (fullTarget_.empty() || !archive_fs::FullPath(entryPath_.c_str(), fullEntryPath_))
        return FailEntry(FailureKind::EntryPathUnusable, info);
    if (!LiesInsideFolder(fullTarget_, fullEntryPath_)) return FailEntry(FailureKind::EntryOutside, info);
    const char* path = entryPath_.c_str();
    // FailEntry returns false, so the expression records the failure and passes it on in one step.
    if (folder) return CreateFoldersInside(target_, relativePath_) || FailEntry(FailureKind::FolderEntry, info);
    // An existing read-only, hidden or system file must not block the write.
    archive_fs::SetPathAttributes(path, archive_fs::kNormalAttribute);
    // Passing `this` brings each written piece to OnEntryDataWritten, which can stop the
    // extraction.
    const std::uint32_t code = ExtractZipEntryToFile(*archive_, index, path, this);
    if (code == kZipEntryStopped) return true;
    if (code != kZipEntryOk) return FailEntry(FailureKind::EntryFile, info, code);
    // The new file carries the attributes mapped from the archive, such as read-only; this puts it
    // back to normal.
    archive_fs::SetPathAttributes(path, archive_fs::kNormalAttribute);
    return true;
}

bool ZipExtractor::FailEntry(FailureKind kind, const ZipEntryInfo& info, std::uint32_t code) {
    failure_.kind = kind;
    failure_.entryIndex = info.index;
    failure_.entryName = TextOf(info.name);
    failure_.entryCode = code;
    return false;
}

std::int32_t ZipExtractor::Fail(FailureKind kind, std::int32_t value) {
    failure_.kind = kind;
    return End(value);
}

void ZipExtractor::RaiseProgress(std::int32_t current, std::int32_t total) {
    ExtractionProgressHandler* handler = component_.Handler();
    if (!handler || !handler->ComponentWindowExists()) return;
    TakeAnswer(*handler, handler->OnExtractionProgress(ProgressPercentage(current, total)));
}

// Bytes are counted even with no handler or window, so the total stays right if a window appears
// later. The sum runs over the whole run, not per entry.
bool ZipExtractor::OnEntryDataWritten(std::size_t size) {
    bytesWritten_ += size;
    ExtractionProgressHandler* handler = component_.Handler();
    if (!handler || !handler->ComponentWindowExists()) return true;
    TakeAnswer(*handler, handler->OnDataWritten(bytesWritten_, totalBytes_));
    return !stopRequested_;
}

void ZipExtractor::TakeAnswer(ExtractionProgressHandler& handler, ProgressAnswer answer) {
    // The window is asked for again because the handler may have closed it while answering; a stop
    // from then on is ignored.
    if (answer == ProgressAnswer::Stop && handler.ComponentWindowExists()) stopRequested_ = true;
}

// Raises a closing event for failures as well as success: 100 percent if any entry was counted,
// else 0. A Stop answered here changes nothing, as the value is already decided. The archive is
// closed only after the event.
std::int32_t ZipExtractor::End(std::int32_t value) {
    currentIndex_ = entryCount_;
    RaiseProgress(entryCount_, entryCount_);
    archive_.reset();
    return value;
}

}  // namespace

std::int32_t ZipArchiveComponent::ExtractZipToFolder(const char* archivePath, const char* targetFolder,
                                                     ExtractionFailure* failure) {
    ExtractionFailure ignored;
    ExtractionFailure& report = failure ? *failure : ignored;
    // Clears what an earlier run left in the caller's report.
    report = ExtractionFailure();
    if (!archivePath || !targetFolder) {
        report.kind = FailureKind::ArchiveMissing;
        return -1;
    }
    ZipExtractor run(*this, report);
    return run.Run(archivePath, targetFolder);
}

std::int32_t ProgressPercentage(std::int32_t current, std::int32_t total) {
    if (total == 0) return 0;
    // Cut, not rounded: 2 of 3 gives 66.
    return std::int32_t(double(current) / double(total) * 100.0);
}

std::int32_t WrittenPercentage(std::uint64_t written, std::uint64_t total) {
    // An entry may hold more than its directory record said (it then fails).
    if (total == 0) return 0;
    // This also keeps the result within range: 150 bytes written of 100 declared gives 100.
    if (written >= total) return 100;
    return std::int32_t(double(written) / double(total) * 100.0);
}

void EnsureTrailingSeparator(AnsiText& path) {
    // A double-byte character whose second byte equals a backslash does not count as a separator.
    // An empty path becomes "\".
    if (path.empty() || FindLastCharacter(path, '\\') != path.size() - 1) path += '\\';
}

bool CreateFolderPath(const char* path) {
    // A copy, because the loop cuts the text short in place at each level.
    AnsiText levels(path);
    EnsureTrailingSeparator(levels);
    // "\\server\share\" is no folder to make: the levels start below it.
    int shareSeparators = levels.compare(0, 2, "\\\\") == 0 ? 4 : 0;
    for (std::size_t i = 0; i < levels.size(); i += IsLeadByte(levels[i]) ? 2 : 1) {
        // The counter drops only at separators, so the four of "\\server\share\" are passed over
        // and the fifth is the first level tried. For "C:\a\b\" the prefixes are "C:\", "C:\a\"
        // and "C:\a\b\".
        if (levels[i] != '\\' || shareSeparators-- > 0) continue;
        // The prefix up to and with this separator.
        const char kept = levels[i + 1];
        levels[i + 1] = '\0';
        const bool ready = archive_fs::PathExists(levels.c_str()) || archive_fs::CreateFolder(levels.c_str());
        // Put back before the result is tested, so the next level sees the whole path. At the last
        // separator the byte is the string's own terminator.
        levels[i + 1] = kept;
        if (!ready) return false;
    }
    return true;
}

// The length test comes first, so the four bytes at offset 24 are present. They are compared as a
// signed number: zero and values with the top bit set are refused.
bool HasZipSignature(ByteView firstBytes) {
    return firstBytes.size() >= kSignatureSize && firstBytes.substr(0, 4) == kLocalHeaderSignature &&
           std::int32_t(ReadLittleEndian32(BytePointer(firstBytes) + 24)) >= 1;
}

bool CheckZipSignature(const char* archivePath) {
    archive_fs::ReadableFile file;
    char bytes[kSignatureSize];
    // A file shorter than 32 bytes gives a smaller read count and fails here.
    return file.Open(archivePath) && file.ReadAt(0, bytes, sizeof bytes) == std::int64_t(sizeof bytes) &&
           HasZipSignature(ByteView(bytes, sizeof bytes));
}

// Stops at the first code other than kZipEntryOk, whether that is the end of the list or a refused
// entry: if index 3 is refused the count is 3. An allocation failure looks the same in the loop,
// hence the separate question at the end. The byte total is stored even when the result is -1.
std::int32_t CountZipEntries(ZipArchive& archive, std::uint64_t* totalBytes) {
    ZipEntryInfo info;
    std::int32_t count = 0;
    std::uint64_t bytes = 0;
    while (ReadZipEntryInfo(archive, count, info) == kZipEntryOk) {
        // Saturated: declared sizes are the archive's word, not the truth.
        if (!(info.attributes & archive_fs::kFolderAttribute))
            bytes = info.fullSize > UINT64_MAX - bytes ? UINT64_MAX : bytes + info.fullSize;
        ++count;
    }
    if (totalBytes) *totalBytes = bytes;
    return ZipArchiveRanOutOfMemory(archive) ? -1 : count;
}

}  // namespace sfx
