/*
 * Reads ZIP entries by index through minizip and writes their data to files. One ZipArchive holds
 * the stream, the minizip reader, the number of the entry it stands on, the last record read and
 * the buffers, so calls on the same archive share state and must not overlap. ReadZipEntryInfo
 * moves the reader, reads the directory record, has the local header tested and caches the result.
 * ExtractZipEntryToFile starts from that record and streams the data through ReadOpenEntryData
 * into a part file, which takes the destination's place only after the whole entry came out.
 */
#include "archive/zip_entries.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "archive/archive_file_system.h"
#include "archive/entry_name_decoding.h"
#include "archive/zip_directory_check.h"
#include "archive/zip_file_stream.h"
#include "utils/cp936.h"
#include "utils/scope_exit.h"
#include "utils/wide_text.h"

namespace sfx {

using archive_fs::kArchiveAttribute;
using archive_fs::kFolderAttribute;
using archive_fs::kHiddenAttribute;
using archive_fs::kNormalAttribute;
using archive_fs::kReadOnlyAttribute;
using archive_fs::kSystemAttribute;

constexpr std::size_t kCopyBufferSize = 16384;
constexpr std::size_t kLongestField = 65535;  // names and extra fields have 16-bit lengths
constexpr std::size_t kLongestAnsiPath = 259;  // UTF-16 units, as Windows counts a path

// The destructor closes the reader while the stream is still alive, since members are destroyed
// only after its body has run; minizip reads through that stream until then. The buffers add up to
// more than 200 KB, so an archive belongs on the heap, where OpenZipArchive puts it.
struct ZipArchive {
    explicit ZipArchive(const char* path) : stream(path) {}
    ~ZipArchive() {
        if (reader) unzClose(reader);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    ZipFileStream stream;
    unzFile reader = nullptr;
    std::int32_t entryCount = 0;
    std::int32_t currentNumber = -1;  // the entry the reader stands on; -1 when unknown
    // Valid for lookup only while cachedIndex names its entry; a refused entry leaves its partial
    // record here with cachedIndex at -1.
    ZipEntryInfo cached;
    std::int32_t cachedIndex = -1;
    std::uint64_t cachedFullSize = 0;  // the uncompressed size before it was cut to 32 bits
    // Never cleared once set, so a caller can ask after a whole series of reads.
    bool outOfMemory = false;
    AnsiText baseFolder;
    AnsiText name;  // the current entry's, decoded
    char storedName[kLongestField];
    char centralExtra[kLongestField];
    char localExtra[kLongestField];
    char copyBuffer[kCopyBufferSize];
};

namespace {

constexpr std::uint32_t kUnixFolderBit = 0x40000000;
constexpr std::uint32_t kUnixOwnerWriteBit = 0x00800000;
constexpr std::uint32_t kDosReadOnlyBit = 0x01, kDosHiddenBit = 0x02, kDosSystemBit = 0x04;
constexpr std::uint32_t kDosFolderBit = 0x10, kDosArchiveBit = 0x20;
constexpr std::uint32_t kStored = 0, kDeflated = 8;
constexpr std::uint32_t kEncryptedFlag = 0x01;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

bool IsSeparator(char byte) { return byte == '/' || byte == '\\'; }

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's method);
// out-of-range fields just carry over.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The year is taken to start in March, so January and February belong to the year before and a
    // leap day comes last. For 1980-01-01 that gives year 1979, era 4, year of era 379, day of
    // year 306 and day of era 138732.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years of 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // The example continues as 4 * 146097 + 138732 - 719468 = 3652.
    return era * 146097 + dayOfEra - 719468;
}

// Position of the last '/' or '\' character, or npos.
std::size_t LastSeparator(ByteView path) {
    const std::size_t slash = FindLastCharacter(path, '/');
    const std::size_t backslash = FindLastCharacter(path, '\\');
    if (slash == ByteView::npos) return backslash;
    if (backslash == ByteView::npos) return slash;
    return slash > backslash ? slash : backslash;
}

// Only plainly relative folder paths are completed against the base folder.
bool IsRelativeFolderPath(ByteView folder) {
    // The search for ".." followed by a separator matches anywhere, so "a..\b" is refused as well.
    // A path that merely ends in ".." passes here; the folder branch of ExtractZipEntryToFile
    // tests for that itself.
    return !folder.empty() && !IsSeparator(folder[0]) && !(folder.size() >= 2 && folder[1] == ':') &&
           folder.find("..\\") == ByteView::npos && folder.find("../") == ByteView::npos;
}

// A new file in `folder` (empty or ending with a separator) under a short name
// that fits wherever a folder can be made; an existing file is never taken.
bool CreatePartFile(ByteView folder, std::uint32_t attributes, archive_fs::WritableFile& file, AnsiText& path) {
    // Tries ~sfx0.tmp to ~sfxf.tmp. When none of the sixteen can be created, for whatever reason,
    // the extraction fails before any data is read.
    for (const char digit : ByteView("0123456789abcdef")) {
        path.assign(folder).append("~sfx").append(1, digit).append(".tmp");
        if (file.CreateNew(path.c_str(), attributes)) return true;
    }
    return false;
}

// minizip steps only forward through the directory, so a lower index means starting again from the
// first entry. Reading in ascending order costs one step per entry, while going backwards costs a
// walk from the start. The caller has checked the index against entryCount.
bool GoToEntry(ZipArchive& archive, std::int32_t index) {
    if (archive.currentNumber < 0 || index < archive.currentNumber) {
        archive.currentNumber = -1;
        if (unzGoToFirstFile(archive.reader) != UNZ_OK) return false;
        archive.currentNumber = 0;
    }
    while (archive.currentNumber < index) {
        if (unzGoToNextFile(archive.reader) != UNZ_OK) {
            // After a failed step the reader's place is not known; -1 makes the next call start
            // over instead of counting from a wrong entry.
            archive.currentNumber = -1;
            return false;
        }
        ++archive.currentNumber;
    }
    return true;
}

// Has minizip test the local header, then copies the local extra field.
std::uint32_t ReadLocalExtraField(ZipArchive& archive, std::size_t& size) {
    int method = 0, level = 0;
    // The last argument asks for raw mode: only the header is wanted here, so no decompression is
    // set up.
    const int opened = unzOpenCurrentFile2(archive.reader, &method, &level, 1);
    // minizip gives UNZ_INTERNALERROR when it cannot allocate its read state. The flag keeps that
    // apart from a bad header, as both return the same code here.
    archive.outOfMemory = archive.outOfMemory || opened == UNZ_INTERNALERROR;
    if (opened != UNZ_OK) return kZipEntryLocalHeaderRefused;
    ScopeExit closeData([&] { unzCloseCurrentFile(archive.reader); });
    // With a null buffer minizip returns the field's length, which is checked against the buffer
    // before the real read.
    const int length = unzGetLocalExtrafield(archive.reader, nullptr, 0);
    if (length < 0 || std::size_t(length) > sizeof archive.localExtra) return kZipEntryLocalExtraUnreadable;
    if (length > 0 && unzGetLocalExtrafield(archive.reader, archive.localExtra, unsigned(length)) != length)
        return kZipEntryLocalExtraUnreadable;
    size = std::size_t(length);
    return kZipEntryOk;
}

}  // namespace

// Encryption is judged first: an encrypted entry with method 12 gives kZipEntryEncrypted, the same
// method without the flag kZipEntryMethodUnsupported.
ZipEntryResult RefusalOfMethod(std::uint32_t method, std::uint32_t flags) {
    if (flags & kEncryptedFlag) return kZipEntryEncrypted;
    if (method != kStored && method != kDeflated) return kZipEntryMethodUnsupported;
    return kZipEntryOk;
}

// The low byte carries DOS attributes, the high 16 bits a Unix mode. An entry counts as writable
// only with the owner's write bit set, so one without a Unix mode comes out read-only: 0x20 gives
// archive and read-only, while 0x81A40000 (mode 0644) adds nothing to the normal attribute.
std::uint32_t MapExternalAttributes(std::uint32_t external) {
    std::uint32_t attributes = kNormalAttribute;
    if (external & (kUnixFolderBit | kDosFolderBit)) attributes |= kFolderAttribute;
    if (external & kDosArchiveBit) attributes |= kArchiveAttribute;
    if (external & kDosHiddenBit) attributes |= kHiddenAttribute;
    if (!(external & kUnixOwnerWriteBit) || (external & kDosReadOnlyBit)) attributes |= kReadOnlyAttribute;
    if (external & kDosSystemBit) attributes |= kSystemAttribute;
    return attributes;
}

// FILETIME counts 100-nanosecond ticks from 1601, so second 0 of 1970 becomes 116444736000000000.
std::uint64_t FileTimeOfUnixSeconds(std::int64_t seconds) {
    return std::uint64_t((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
}

// Date bits are 7 for years since 1980, 4 for the month and 5 for the day; seconds are stored
// halved. 0x00210000 is 1980-01-01 00:00, day 3652. An all-zero value has month 0 and day 0, which
// carry back to 1979-11-30.
std::uint64_t FileTimeOfDosDateTime(std::uint32_t dosDateTime) {
    const std::uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    const std::int64_t days = DaysFromCivil(1980 + (date >> 9), (date >> 5) & 15, date & 31);
    const std::int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
    return FileTimeOfUnixSeconds(seconds);
}

void ApplyExtendedTimestamp(ByteView extra, ZipEntryInfo& info) {
    const unsigned char* bytes = BytePointer(extra);
    // Each block has a two-byte id, a two-byte size and its data. The condition requires one byte
    // beyond the header, so the flags byte can be read; a size running past the field simply ends
    // the loop.
    for (std::size_t offset = 0; offset + 4 < extra.size();) {
        const std::size_t dataSize = ReadLittleEndian16(bytes + offset + 2);
        if (bytes[offset] != 0x55 || bytes[offset + 1] != 0x54) {
            offset += 4 + dataSize;
            continue;
        }
        // The block ends where its size says, or with the field if sooner.
        const std::size_t blockEnd = std::min(offset + 4 + dataSize, extra.size());
        std::size_t position = offset + 4;
        const unsigned flags = dataSize > 0 ? bytes[position++] : 0;
        std::uint64_t* times[] = {&info.modificationTime, &info.accessTime, &info.creationTime};
        for (int kind = 0; kind < 3; ++kind) {
            // Times are stored only for the flags set, in the order of `times`. With flags 5 and
            // nine data bytes, the modification time follows the flags byte directly and the
            // creation time comes right after it; the access time stays as it was.
            if (!(flags & (1u << kind))) continue;
            // A time cut off by the block's end is left at the value the caller put in; those
            // already read stay replaced.
            if (position + 4 > blockEnd) break;
            *times[kind] = FileTimeOfUnixSeconds(std::int32_t(ReadLittleEndian32(bytes + position)));
            position += 4;
        }
        // Only the first such block counts.
        return;
    }
}

// The caller owns the result and gives it to CloseZipArchive. Until the release at the end, the
// unique pointer closes everything on each early return.
ZipArchive* OpenZipArchive(const char* path) {
    if (!path) return nullptr;
    UniqueZipArchive archive(new (std::nothrow) ZipArchive(path));
    // The current folder is recorded once, at opening, so relative folders created later do not
    // depend on a change of it in between.
    if (!archive || !archive->stream.IsOpen() || !archive_fs::CurrentFolder(archive->baseFolder)) return nullptr;
    archive->baseFolder += '\\';
    zlib_filefunc64_def functions = ZipStreamFunctions(archive->stream);
    archive->reader = unzOpen2_64(path, &functions);
    // The stream is asked to leave out the comment only after a plain open has failed, and a
    // second open is tried only if it agrees.
    if (!archive->reader && archive->stream.LeaveOutComment()) archive->reader = unzOpen2_64(path, &functions);
    if (!archive->reader) return nullptr;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive->reader, &global) != UNZ_OK) return nullptr;
    const std::uint64_t count = global.number_entry;
    // Indexes are signed 32-bit numbers, so a larger count from the directory is capped at their
    // maximum.
    archive->entryCount = std::int32_t(std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max()));
    // Opening leaves minizip on the first entry, so the first GoToEntry for index 0 needs no move.
    archive->currentNumber = archive->entryCount > 0 ? 0 : -1;
    archive->cachedIndex = -1;
    return archive.release();
}

void CloseZipArchive(ZipArchive* archive) { delete archive; }

std::uint64_t ZipArchiveReadCount(const ZipArchive& archive) { return archive.stream.ReadCount(); }

bool ZipArchiveRanOutOfMemory(const ZipArchive& archive) { return archive.outOfMemory; }

// A cached entry is answered without moving the reader, so callers that go on to the data must
// call GoToEntry themselves. Only fully accepted entries are cached; a refused one is read again
// each time. When the directory record itself cannot be read, `info` stays untouched.
std::uint32_t ReadZipEntryInfo(ZipArchive& archive, std::int32_t index, ZipEntryInfo& info) {
    if (index < -1 || index >= archive.entryCount) return kZipEntryIndexOutOfRange;
    if (index == -1) {
        info = ZipEntryInfo();
        info.index = archive.entryCount;
        return kZipEntryOk;
    }
    if (index == archive.cachedIndex) {
        info = archive.cached;
        return kZipEntryOk;
    }
    unz_file_info64 stored;
    ZipEntryInfo& record = archive.cached;
    // Cleared before the record is overwritten, so that no early return leaves a half-filled
    // record that a later call would take as good.
    archive.cachedIndex = -1;
    // The entry list ends only at the directory's count: an entry before it
    // that cannot be stepped to or read is damage, not the end.
    if (!GoToEntry(archive, index) ||
        unzGetCurrentFileInfo64(archive.reader, &stored, archive.storedName, sizeof archive.storedName,
                                archive.centralExtra, sizeof archive.centralExtra, nullptr, 0) != UNZ_OK)
        return kZipEntryDirectoryDamaged;
    // minizip reports the full stored lengths, so both views are held to what the buffers can
    // contain.
    const ByteView storedName(archive.storedName,
                              std::min<std::size_t>(stored.size_filename, sizeof archive.storedName));
    const ByteView centralExtra(archive.centralExtra,
                                std::min<std::size_t>(stored.size_file_extra, sizeof archive.centralExtra));
    const bool nameReadable = DecodeEntryName(storedName, std::uint32_t(stored.flag), centralExtra, archive.name);
    record = ZipEntryInfo();
    record.index = archive.currentNumber;
    record.nameLength = std::uint32_t(archive.name.size());
    // The record was just zeroed, so the copied name ends with a zero byte. A 300-byte name leaves
    // 259 bytes here and 300 in nameLength, which tells callers that it was cut.
    std::memcpy(record.name, archive.name.data(), std::min(archive.name.size(), kLongestEntryName));
    const auto refuse = [&](std::uint32_t code) {
        info = record;
        return code;
    };
    if (!nameReadable) return refuse(kZipEntryNameUnreadable);
    // minizip itself would hand out other methods' bytes undecoded, and
    // encrypted ones as they are.
    const std::uint32_t refusal = RefusalOfMethod(std::uint32_t(stored.compression_method), std::uint32_t(stored.flag));
    if (refusal != kZipEntryOk) return refuse(refusal);
    std::size_t extraSize = 0;
    if (const std::uint32_t result = ReadLocalExtraField(archive, extraSize); result != kZipEntryOk)
        return refuse(result);
    // Asked only for the last counted entry, while the reader still stands on it. The check moves
    // the reader and puts it back.
    if (index == archive.entryCount - 1 && ZipDirectoryGoesOnAfter(archive.reader, stored))
        return refuse(kZipEntryDirectoryDamaged);

    record.attributes = MapExternalAttributes(std::uint32_t(stored.external_fa));
    record.modificationTime = FileTimeOfDosDateTime(std::uint32_t(stored.dosDate));
    // DOS time is the fallback for all three times, so these must be set before
    // ApplyExtendedTimestamp replaces the ones it finds.
    record.accessTime = record.creationTime = record.modificationTime;
    // Sizes above 2,147,483,647 turn negative in these two fields: 3,000,000,000 shows as
    // -1294967296. Code that needs the true size uses fullSize.
    record.compressedSize = std::int32_t(std::uint32_t(stored.compressed_size));
    record.uncompressedSize = std::int32_t(std::uint32_t(stored.uncompressed_size));
    record.fullSize = stored.uncompressed_size;
    ApplyExtendedTimestamp(ByteView(archive.localExtra, extraSize), record);
    archive.cachedFullSize = stored.uncompressed_size;
    archive.cachedIndex = index;
    info = record;
    return kZipEntryOk;
}

// For base "C:\out\" and path "a/b" the levels are "C:\out\a" and "C:\out\a/b". The loop runs to i
// == size so that a last level without a separator is made too. It steps over double-byte
// characters whole, because their second byte can equal a backslash. Levels made before a failure
// stay.
bool CreateFoldersInside(ByteView base, ByteView folderPath) {
    AnsiText fullBase, level(base), fullLevel;
    if (folderPath.empty() || !archive_fs::FullPath(level.c_str(), fullBase)) return false;
    // Each level, shortest first: a separator ends the prefix before it. A
    // level is judged on its own, so one that resolves outside the base is
    // never made, whatever the whole path resolves to.
    for (std::size_t i = 0; i <= folderPath.size(); i += i < folderPath.size() && IsLeadByte(folderPath[i]) ? 2 : 1) {
        if (i < folderPath.size() && (i == 0 || !IsSeparator(folderPath[i]))) continue;
        level.assign(base.data(), base.size()).append(folderPath.data(), std::min(i, folderPath.size()));
        if (!archive_fs::FullPath(level.c_str(), fullLevel) || !LiesInsideFolder(fullBase, fullLevel)) return false;
        if (!archive_fs::PathExists(level.c_str()) && !archive_fs::CreateFolder(level.c_str())) return false;
    }
    return true;
}

void EnsureRelativeFolders(ByteView base, ByteView folderPath) { CreateFoldersInside(base, folderPath); }

std::uint32_t ExtractZipEntryToFile(ZipArchive& archive, std::int32_t index, const char* destination,
                                    EntryWriteProgress* progress) {
    if (index < 0 || index >= archive.entryCount) return kZipEntryIndexOutOfRange;
    ZipEntryInfo info;
    // Needed even when the record is cached, because the data is read from wherever the reader
    // stands.
    if (!GoToEntry(archive, index)) return kZipEntryDirectoryDamaged;
    if (const std::uint32_t result = ReadZipEntryInfo(archive, index, info); result != kZipEntryOk) return result;
    const ByteView name = TextOf(info.name);
    if (info.attributes & kFolderAttribute) {
        // A folder name is completed against the base folder only when it
        // cannot climb out of it.
        if (IsRelativeFolderPath(name) && !(name.size() >= 2 && name.substr(name.size() - 2) == ".."))
            EnsureRelativeFolders(archive.baseFolder, name);
        return kZipEntryOk;
    }
    // Checked after the folder branch: a folder entry needs no destination.
    if (!destination) return kZipEntryCannotCreateFile;
    const ByteView path(destination);
    const std::size_t separator = LastSeparator(path);
    if (separator != ByteView::npos && IsRelativeFolderPath(path.substr(0, separator)))
        EnsureRelativeFolders(archive.baseFolder, path.substr(0, separator));

    // Written beside its final name and put in its place only once whole: a
    // stop or a failure leaves an earlier file of that name as it was.
    archive_fs::WritableFile file;
    AnsiText partPath;
    // The final path is measured up front, since the part file's short name may fit where the
    // destination's does not. The part goes into the destination's own folder, or the current one
    // when the path has no separator.
    if (WideLength(path) > kLongestAnsiPath ||
        !CreatePartFile(path.substr(0, separator == ByteView::npos ? 0 : separator + 1), info.attributes, file,
                        partPath))
        return kZipEntryCannotCreateFile;
    struct FileSink final : EntryDataSink {
        FileSink(archive_fs::WritableFile& file, EntryWriteProgress* progress) : file(file), progress(progress) {}
        bool Write(const char* data, std::size_t size) override {
            if (!file.Write(data, size)) return false;
            // Progress hears of bytes only after they are in the file. `stopped` tells the
            // caller's stop from a failed write, as both return false and end the reading.
            stopped = progress && !progress->OnEntryDataWritten(size);
            return !stopped;
        }
        archive_fs::WritableFile& file;
        EntryWriteProgress* progress;
        bool stopped = false;
    } sink(file, progress);
    // cachedFullSize belongs to this entry because ReadZipEntryInfo has just succeeded for it. An
    // empty entry never reaches the sink and is whole with 0 bytes.
    const bool whole = unzOpenCurrentFile(archive.reader) == UNZ_OK &&
                       ReadOpenEntryData(archive.reader, archive.cachedFullSize, archive.copyBuffer,
                                         kCopyBufferSize, sink);
    if (whole && !sink.stopped) {
        // Times are set after the last write, which would otherwise change the modification time
        // again.
        file.SetTimes(archive_fs::FileTimes{info.creationTime, info.accessTime, info.modificationTime});
        const bool kept = file.Keep();
        file.Close();
        if (kept && archive_fs::ReplaceFileAt(partPath.c_str(), destination)) return kZipEntryOk;
    }
    // Whatever attributes the part was given, it goes (if closing did not take it).
    file.Close();
    // Windows refuses to delete a read-only file, and the part may have been created with that
    // attribute.
    archive_fs::SetPathAttributes(partPath.c_str(), kNormalAttribute);
    archive_fs::DeleteFileAt(partPath.c_str());
    // Tested first, because a stop also makes `whole` false and would otherwise be reported as
    // failed data.
    if (sink.stopped) return kZipEntryStopped;
    return whole ? kZipEntryCannotCreateFile : kZipEntryDataFailed;
}

bool ReadOpenEntryData(unzFile reader, std::uint64_t fullSize, char* buffer, std::size_t bufferSize,
                       EntryDataSink& sink) {
    std::uint64_t written = 0;
    bool failed = false;
    while (!failed) {
        // A positive result is a byte count, 0 the end of the data and a negative value an error.
        // A sink that returns false ends the loop in the same way as an error.
        const int got = unzReadCurrentFile(reader, buffer, unsigned(bufferSize));
        if (got == 0) break;
        failed = got < 0 || !sink.Write(buffer, std::size_t(got));
        if (!failed) written += std::uint64_t(got);
    }
    // Data that does not match its CRC-32 or its size is a failure too.
    if (unzCloseCurrentFile(reader) == UNZ_CRCERROR) failed = true;
    // The byte count catches data that ends short of the directory's size or runs past it, even
    // where closing reports no CRC error.
    return !failed && written == fullSize;
}

}  // namespace sfx
