// Reading an archive's directory in memory, and telling whether the
// installer could install everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/entry_name_check.h"
#include "archive/entry_name_decoding.h"
#include "utils/bytes.h"

namespace sfx::packer {

struct ZipEntry {
    ByteBuffer storedName;  // the name's bytes as stored
    AnsiText name;          // code page 936, '/' separators; the UTF-8 itself when !nameReadable
    bool nameReadable = true;
    EntryNameSource nameSource = EntryNameSource::Stored;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t internalAttributes = 0;
    std::uint32_t versionMadeBy = 0;
    std::uint32_t dosDateTime = 0;  // date in the high half, time in the low half
    std::uint32_t method = 0;
    std::uint32_t flags = 0;
    ByteBuffer centralExtra;
    ByteBuffer localExtra;
    bool localHeaderMatches = false;  // minizip accepts the entry's local header
    std::uint64_t localHeaderOffset = 0;  // where it starts in the bytes listed
    std::uint64_t dataOffset = 0;         // where the compressed data starts
};

struct ZipListing {
    std::vector<ZipEntry> entries;  // in directory order
    std::uint64_t leadingBytes = 0;  // before the first local header
    std::uint32_t commentLength = 0;
};

// The installer's own test of a folder entry: the MS-DOS folder bit or a
// folder file type in the Unix mode. A trailing '/' does not count.
bool IsFolderEntry(std::uint32_t externalAttributes);

// Every entry of the archive; false (with a reason) when minizip cannot read
// the central directory or it disagrees with its end record.
bool ListZipEntries(ByteView archive, ZipListing& listing, std::string& error);
bool ListZipEntries(ByteView archive, std::vector<ZipEntry>& entries, std::string& error);

// Unix tools (Info-ZIP zip among them) store the locale's UTF-8 bytes and
// mark nothing. When every unmarked non-ASCII name from a Unix host is valid
// UTF-8, those names are read as UTF-8 (a code page 936 name seldom is valid
// UTF-8, and a whole archive of them hardly ever). True when any was.
bool ReadUnmarkedNamesAsUtf8(ZipListing& listing);

// The first reason the installer would fail on this archive as it is (UTF-8,
// one line, naming the entry), or an empty string when it would install
// every entry.
std::string FindInstallProblem(ByteView archive, const std::vector<ZipEntry>& entries);

// The first entry whose data the installer's reader would refuse (a CRC-32
// or size that does not match, data that does not inflate), read through the
// same code, or an empty string. `entries` are the archive's, in order.
std::string FindDamagedEntryData(ByteView archive, const std::vector<ZipEntry>& entries);

// One line for each entry that no rewriting of the archive could make
// installable, with the reason.
std::vector<std::string> FindEntryProblems(const std::vector<ZipEntry>& entries);

// The first entry that no rewriting of the archive could make installable,
// with the reason, or an empty string.
std::string FindUnfixableProblem(const std::vector<ZipEntry>& entries);

// An entry name that looks like UTF-8 although nothing marks it so (non-ASCII
// bytes that form valid UTF-8) and that is taken as stored, or an empty string. The installer reads such
// names as code page 936 and would show them garbled.
AnsiText FindUtf8LookingName(const std::vector<ZipEntry>& entries);

bool EndsWithSlash(const AnsiText& name);
// A folder entry, or a name ending in '/' with no data, which unzip takes
// for a folder whatever its attributes.
bool IsFolderLike(const ZipEntry& entry);

// The parts of a path that JudgeEntryName gave, without empty ones.
std::vector<std::string> SplitJudgedPath(const AnsiText& path);
// The first `count` parts as a key that ignores ASCII letter case.
std::string FolderKey(const std::vector<std::string>& components, std::size_t count);

// Why Windows would not keep `name` (UTF-8) of a file or a folder, as the
// end of a sentence; empty for FileNameFault::None.
std::string FileNameFaultReason(FileNameFault fault, std::string_view name, bool folder);

// One line for each entry with a part that Windows would change silently
// (a trailing dot or blank) or refuse (a character it does not allow): the
// installer would write such a file under another name, or not at all.
std::vector<std::string> FindNamesWindowsCannotKeep(const std::vector<ZipEntry>& entries);

// Why the installer refuses a name with this verdict; empty for a path.
std::string NameVerdictReason(EntryNameVerdict verdict);

// The entry's name for messages, as UTF-8; Shown puts it in quotes.
std::string DisplayName(const ZipEntry& entry);
std::string Shown(const ZipEntry& entry);

}  // namespace sfx::packer
