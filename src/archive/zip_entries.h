// Index-based access to the entries of a ZIP archive file, over minizip.
#pragma once

#include <unzip.h>

#include <cstdint>
#include <memory>

#include "archive/entry_name_check.h"
#include "utils/bytes.h"

namespace sfx {

// Result codes of ReadZipEntryInfo and ExtractZipEntryToFile.
enum ZipEntryResult : std::uint32_t {
    kZipEntryOk = 0,
    kZipEntryCannotCreateFile = 0x200,
    kZipEntryDataFailed = 0x400,
    kZipEntryLocalHeaderRefused = 0x700,
    kZipEntryLocalExtraUnreadable = 0x800,
    kZipEntryMethodUnsupported = 0x900,  // neither stored nor deflated
    kZipEntryEncrypted = 0xA00,
    kZipEntryNameUnreadable = 0xB00,     // not code page 936, or UTF-8 that code page 936 cannot hold
    kZipEntryDirectoryDamaged = 0xC00,   // the central directory disagrees with its end record
    kZipEntryIndexOutOfRange = 0x10000,
    kZipEntryStopped = 0x20000,          // the caller stopped the write; the file is removed
};

struct ZipEntryInfo {
    std::int32_t index = 0;
    char name[kLongestEntryName + 1] = {};  // code page 936, cut to 259 bytes
    std::uint32_t attributes = 0;           // Win32 attribute bits
    std::uint64_t accessTime = 0;           // FILETIME counts
    std::uint64_t creationTime = 0;
    std::uint64_t modificationTime = 0;
    std::int32_t compressedSize = 0;
    std::int32_t uncompressedSize = 0;
    std::uint64_t fullSize = 0;             // uncompressedSize before the cut to 32 bits
    // The length of the name; above 259 the name field is cut short.
    std::uint32_t nameLength = 0;
};

struct ZipArchive;

// Null when the file cannot be opened or its central directory not read.
ZipArchive* OpenZipArchive(const char* path);
// Index -1 gives the number of entries in info.index. An entry that exists
// but cannot be extracted gives a non-zero code; info.index and info.name
// then still name it (its UTF-8 bytes when the name is what failed).
std::uint32_t ReadZipEntryInfo(ZipArchive& archive, std::int32_t index, ZipEntryInfo& info);
// Told of each piece of an entry's data once it is written.
class EntryWriteProgress {
public:
    // False stops the entry there: its file is removed, and the extraction
    // gives kZipEntryStopped.
    virtual bool OnEntryDataWritten(std::size_t size) = 0;

protected:
    ~EntryWriteProgress() = default;
};

std::uint32_t ExtractZipEntryToFile(ZipArchive& archive, std::int32_t index, const char* destination,
                                    EntryWriteProgress* progress = nullptr);
void CloseZipArchive(ZipArchive* archive);
// Creates base + each level of `folderPath` ('/' or '\\' separators),
// shortest first, where missing; `base` ends with a separator. False at the
// first level that resolves outside `base` or cannot be made.
bool CreateFoldersInside(ByteView base, ByteView folderPath);
// The same, ignoring failures.
void EnsureRelativeFolders(ByteView base, ByteView folderPath);

// Where an entry's data goes as it is read.
class EntryDataSink {
public:
    virtual bool Write(const char* data, std::size_t size) = 0;

protected:
    ~EntryDataSink() = default;
};

// Reads the entry `reader` has open (unzOpenCurrentFile) to its end into
// `sink` and closes it. True only when every byte was taken, the CRC-32
// matched and `fullSize` bytes came out: what extraction calls whole. The
// packer judges archives with this too.
bool ReadOpenEntryData(unzFile reader, std::uint64_t fullSize, char* buffer, std::size_t bufferSize,
                       EntryDataSink& sink);

// minizip could not allocate what an entry needed.
bool ZipArchiveRanOutOfMemory(const ZipArchive& archive);
// How many reads minizip has asked of the archive file so far.
std::uint64_t ZipArchiveReadCount(const ZipArchive& archive);

struct ZipArchiveCloser {
    void operator()(ZipArchive* archive) const { CloseZipArchive(archive); }
};
using UniqueZipArchive = std::unique_ptr<ZipArchive, ZipArchiveCloser>;

// Why an entry with these method and flags cannot be extracted, or kZipEntryOk.
ZipEntryResult RefusalOfMethod(std::uint32_t method, std::uint32_t flags);

// Win32 attribute bits of an entry's external attributes.
std::uint32_t MapExternalAttributes(std::uint32_t externalAttributes);
// FILETIME of an MS-DOS date (high half) and time (low half), taken as UTC.
std::uint64_t FileTimeOfDosDateTime(std::uint32_t dosDateTime);
std::uint64_t FileTimeOfUnixSeconds(std::int64_t seconds);
// Replaces the times that an extended timestamp block ("UT") carries.
void ApplyExtendedTimestamp(ByteView localExtraField, ZipEntryInfo& info);

}  // namespace sfx
