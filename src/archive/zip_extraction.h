// Extracting a whole ZIP archive into a folder, with progress: what the
// installer window uses.
#pragma once

#include <cstdint>

#include "archive/entry_name_check.h"
#include "utils/bytes.h"

namespace sfx {

// What a handler may answer to an ExtractionProgress event.
enum class ProgressAnswer { Nothing, Continue, Stop };

// Receives ExtractionProgress for the window that carries the component.
class ExtractionProgressHandler {
public:
    // Events go out only while the component's window exists.
    virtual bool ComponentWindowExists() const { return true; }
    // The percentage of the entry just handled; Stop ends the run after it.
    virtual ProgressAnswer OnExtractionProgress(std::int32_t percentage) = 0;
    // After each piece of an entry's data: the bytes written so far out of
    // all file entries' uncompressed bytes, so a large entry shows its own
    // progress. Stop ends the run there: the entry's partly written file is
    // removed, the run gives 1 and raises no further event.
    virtual ProgressAnswer OnDataWritten(std::uint64_t written, std::uint64_t total) {
        (void)written;
        (void)total;
        return ProgressAnswer::Nothing;
    }

protected:
    ~ExtractionProgressHandler() = default;
};

// Why a run ended with 0 (or -1), for callers that explain it; the installer
// shows only the result.
struct ExtractionFailure {
    enum class Kind {
        None,
        ArchiveMissing,
        TargetFolder,    // cannot be created
        Signature,       // no local header at the start of the file
        Open,            // no readable central directory
        Count,           // ran out of memory while counting
        EntryUnreadable, // entryCode says why
        EntryName,       // nameVerdict says why
        EntryPathUnusable,  // the system makes no full path of it (too long, not code page 936)
        EntryOutside,    // the name resolves outside the target folder
        FolderEntry,     // its folders cannot be created
        EntryFile,       // entryCode says why
    };
    Kind kind = Kind::None;
    std::int32_t entryIndex = -1;
    AnsiText entryName;  // code page 936, or the UTF-8 that would not convert
    std::uint32_t entryCode = 0;
    EntryNameVerdict nameVerdict = EntryNameVerdict::Path;
};

// The archive component ZIP压缩. It keeps nothing from one run to the next.
class ZipArchiveComponent {
public:
    explicit ZipArchiveComponent(ExtractionProgressHandler* handler = nullptr) : handler_(handler) {}

    // 1: every entry handled or the handler stopped the run; 0: a failure
    // after the arguments were accepted; -1: an argument is null or nothing
    // is at the archive path. The archive file is closed on return.
    // `failure`, when given, says why a run did not give 1.
    std::int32_t ExtractZipToFolder(const char* archivePath, const char* targetFolder,
                                    ExtractionFailure* failure = nullptr);

    ExtractionProgressHandler* Handler() const { return handler_; }

private:
    ExtractionProgressHandler* handler_;
};

struct ZipArchive;

// Helpers of the run, open for the packer and the tests.
// Entries readable from the first on; -1 when listing ran out of memory.
// `totalBytes`, when given, gets the uncompressed bytes of the file entries counted.
std::int32_t CountZipEntries(ZipArchive& archive, std::uint64_t* totalBytes = nullptr);
std::int32_t ProgressPercentage(std::int32_t current, std::int32_t total);
// The same truncated percentage for byte counts (0 when total is 0, at most 100).
std::int32_t WrittenPercentage(std::uint64_t written, std::uint64_t total);
// Appends '\' unless the last character (double-byte ones counted whole) is one.
void EnsureTrailingSeparator(AnsiText& path);
// Creates each missing level of the path; false at the first that fails.
bool CreateFolderPath(const char* path);
// The test of an archive file's first 32 bytes.
bool CheckZipSignature(const char* archivePath);
bool HasZipSignature(ByteView firstBytes);

}  // namespace sfx
