/*
 * Reads a ZIP archive's directory from memory through minizip and judges whether the installer
 * could install its entries. ListZipEntries walks the directory and has ReadEntry turn each
 * record, with its local header, into a ZipEntry; the checks then work on those records, and only
 * FindDamagedEntryData opens the archive again to read the data. EntryProblem holds the rules for
 * a single entry and is shared by the functions that report problems, while FindInstallProblem
 * adds the rules that depend on the order of entries. ReadUnmarkedNamesAsUtf8 changes names in the
 * listing, so it belongs before any judgement of them.
 */
#include "checks/archive_check.h"

#include <unzip.h>

#include <algorithm>
#include <set>

#include "archive/entry_name_check.h"
#include "archive/zip_directory_check.h"
#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"
#include "archive/zip_memory.h"
#include "checks/text_input.h"
#include "platform/platform.h"
#include "utils/cp936.h"

namespace sfx::packer {
namespace {

constexpr std::uint32_t kDosFolderBit = 0x10;
constexpr std::uint32_t kUnixFolderBit = 0x40000000;  // 040000 in the high half
constexpr std::uint64_t kLocalHeaderSize = 30;         // before the name and extra field
constexpr std::uint32_t kHostUnix = 3;                 // in the high byte of "version made by"

// The leading blank lets the result follow the number directly, as in "compression method 12
// (bzip2)". For a method not listed here the number stands alone.
std::string MethodName(std::uint32_t method) {
    switch (method) {
        case 12: return " (bzip2)";
        case 14: return " (LZMA)";
        case 93: return " (Zstandard)";
        case 95: return " (XZ)";
        case 98: return " (PPMd)";
        case 99: return " (AES encryption)";
        default: return "";
    }
}

// Meant for entries whose nameReadable is false. A UTF-8 name is converted once more just to learn
// the converter's reason; the converted text is thrown away.
std::string UnreadableNameReason(const ZipEntry& entry) {
    if (entry.nameSource == EntryNameSource::Stored)
        return "has a name whose bytes are not code page 936 text (a NUL, a byte 0xFF or a broken "
               "double-byte character); the installer refuses it";
    AnsiText ignored;
    TextProblem problem;
    if (!ConvertToCodePage936(entry.name, ignored, problem))
        return "has a UTF-8 name that the installer cannot use: " + problem.reason;
    return "has a UTF-8 name that code page 936 cannot hold";
}

// What the installer would refuse in this entry whatever the archive around it.
std::string EntryProblem(const ZipEntry& entry) {
    // The order decides which reason is given. The name comes first because JudgeEntryName below
    // needs a decoded one, and the method comes before the local header so that an unsupported
    // method is named as such.
    const std::string prefix = "entry " + Shown(entry) + " ";
    if (!entry.nameReadable) return prefix + UnreadableNameReason(entry);
    if (RefusalOfMethod(entry.method, entry.flags) == kZipEntryEncrypted)
        return prefix + "is encrypted; the installer cannot decrypt it";
    if (RefusalOfMethod(entry.method, entry.flags) == kZipEntryMethodUnsupported)
        return prefix + "uses compression method " + std::to_string(entry.method) + MethodName(entry.method) +
               "; the installer reads only stored and deflated entries";
    if (!entry.localHeaderMatches) return prefix + "has a local header that does not match the central directory";
    AnsiText path;
    const EntryNameVerdict verdict = JudgeEntryName(entry.name, path);
    // A name for the target folder itself is harmless as a folder but cannot be written as a file,
    // so that verdict passes only for folder-like entries.
    const bool folder = IsFolderLike(entry);
    if (verdict != EntryNameVerdict::Path && !(verdict == EntryNameVerdict::TargetItself && folder))
        return prefix + NameVerdictReason(verdict);
    // Such as "data/" with 5 bytes and no folder attribute. With 0 bytes it counts as folder-like
    // and passes here, and FindInstallProblem refuses it later.
    if (EndsWithSlash(entry.name) && !folder)
        return prefix + "ends with '/' but holds data, so it is neither a folder nor a file";
    return {};
}

// Reads the directory record the reader stands on, and its local header.
bool ReadEntry(unzFile zip, ByteView archive, ZipEntry& entry, unz_file_info64& info) {
    // The first call has no buffers and only fetches the lengths; the second fills buffers of that
    // size. False means the directory record is unreadable. A bad local header still returns true
    // and is recorded in localHeaderMatches, so that listing can go on.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // One spare byte: minizip ends the name with a NUL when there is room.
    std::string name(info.size_filename + 1, '\0');
    std::string extra(info.size_file_extra + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), extra.data(), uLong(extra.size()),
                                nullptr, 0) != UNZ_OK)
        return false;
    entry.storedName = name.substr(0, info.size_filename);
    entry.centralExtra = extra.substr(0, info.size_file_extra);
    entry.size = info.uncompressed_size;
    entry.compressedSize = info.compressed_size;
    entry.crc = std::uint32_t(info.crc);
    entry.externalAttributes = std::uint32_t(info.external_fa);
    entry.internalAttributes = std::uint32_t(info.internal_fa);
    entry.versionMadeBy = std::uint32_t(info.version);
    entry.dosDateTime = std::uint32_t(info.dosDate);
    entry.method = std::uint32_t(info.compression_method);
    entry.flags = std::uint32_t(info.flag);
    // The name as the installer's reader takes it: decoded, then up to a NUL.
    ByteView text;
    entry.nameSource = FindEntryNameSource(entry.storedName, entry.flags, entry.centralExtra, text);
    entry.nameReadable = DecodeEntryName(entry.storedName, entry.flags, entry.centralExtra, entry.name);
    // DecodeEntryName's text is cut at its first NUL here, so later checks see the same name as
    // the installer. storedName keeps the raw bytes.
    if (entry.nameReadable) entry.name = AnsiText(TextOf(entry.name));
    int method = 0, level = 0;
    // The last argument asks for raw access: minizip checks the local header against the directory
    // but does not set up decompression. This says nothing about whether the data itself is
    // intact.
    if (unzOpenCurrentFile2(zip, &method, &level, 1) == UNZ_OK) {
        entry.localHeaderMatches = true;
        // Without a buffer the call returns the length of the local extra field, which may differ
        // from the central one.
        const int extraSize = unzGetLocalExtrafield(zip, nullptr, 0);
        if (extraSize > 0) {
            entry.localExtra.resize(std::size_t(extraSize));
            if (unzGetLocalExtrafield(zip, entry.localExtra.data(), unsigned(extraSize)) != extraSize)
                entry.localHeaderMatches = false;
        }
        entry.dataOffset = unzGetCurrentFileZStreamPos64(zip);
        // minizip has already matched the local name's length with the central one, so storedName
        // gives the right size. With a 9-byte name and 28 bytes of extra field the header takes 67
        // bytes, so data at offset 167 puts the header at 100.
        const std::uint64_t headerSize = kLocalHeaderSize + entry.storedName.size() + entry.localExtra.size();
        // The data offset is compared with the archive's size before it is subtracted from it, so
        // the subtraction cannot wrap, and a huge compressedSize is never added to anything.
        if (entry.dataOffset < headerSize || entry.dataOffset > archive.size() ||
            entry.compressedSize > archive.size() - entry.dataOffset)
            entry.localHeaderMatches = false;
        else
            entry.localHeaderOffset = entry.dataOffset - headerSize;
        unzCloseCurrentFile(zip);
    }
    return true;
}

}  // namespace

// The second byte of a code page 936 character may be 0x5C, the code of a backslash, so the last
// byte alone does not settle the question.
bool EndsWithSlash(const AnsiText& name) { return EndsWithCharacter(name, '/') || EndsWithCharacter(name, '\\'); }

// Wider than IsFolderEntry: an empty entry named "data/" counts even when its attributes say
// nothing. The installer goes by the attributes, so FindInstallProblem uses the stricter test.
bool IsFolderLike(const ZipEntry& entry) {
    return IsFolderEntry(entry.externalAttributes) || (EndsWithSlash(entry.name) && entry.size == 0);
}

// Expects a path from JudgeEntryName, with backslashes as separators. Empty components are
// dropped, so a doubled or trailing separator adds nothing, and an empty path gives an empty list.
std::vector<std::string> SplitJudgedPath(const AnsiText& path) {
    std::vector<std::string> components;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = FindFirstCharacter(path, '\\', start);
        if (end == AnsiText::npos) end = path.size();
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Makes folder names comparable without regard to ASCII case: two components "Data" and "Sub" give
// "data/sub/". A count of 0 gives an empty key, which stands for the target folder, and count must
// not exceed the number of components.
std::string FolderKey(const std::vector<std::string>& components, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) key += components[i] + "/";
    // Steps over double-byte characters whole, because their second byte can fall in the range 'A'
    // to 'Z'. Lowering it would turn the character into another one.
    for (std::size_t i = 0; i < key.size(); i += IsLeadByte(key[i]) ? 2 : 1)
        if (key[i] >= 'A' && key[i] <= 'Z') key[i] = char(key[i] + ('a' - 'A'));
    return key;
}

// Returns the rest of a sentence that begins with the entry's name; a usable path gives an empty
// string.
std::string NameVerdictReason(EntryNameVerdict verdict) {
    switch (verdict) {
        case EntryNameVerdict::TooLong: return "has a name longer than 259 bytes";
        case EntryNameVerdict::ParentComponent: return "has a '..' component, which the installer refuses";
        case EntryNameVerdict::Unsafe:
            return "names a device, a drive or a stream, or has a part of only dots and blanks, which the installer "
                   "refuses";
        case EntryNameVerdict::TargetItself: return "names the target folder itself, not a file";
        case EntryNameVerdict::Path: break;
    }
    return {};
}

// Continues a sentence that begins with the quoted name. `folder` only affects the wording for
// trailing dots and blanks.
std::string FileNameFaultReason(FileNameFault fault, std::string_view name, bool folder) {
    switch (fault) {
        case FileNameFault::Empty: return "is empty";
        case FileNameFault::NotCodePage936: return "is not code page 936 text";
        case FileNameFault::ForbiddenCharacter:
            return "holds a character that Windows does not allow in names (\\ / : * ? \" < > | or a control "
                   "character)";
        case FileNameFault::TrailingDotOrBlank: {
            std::size_t kept = name.size();
            while (kept > 0 && (name[kept - 1] == '.' || name[kept - 1] == ' ')) --kept;
            // For "notes. ." five bytes are kept and the end is ". .", described as "dots and
            // blanks"; for "a.." it is "dots", and for a single trailing blank "a blank".
            const std::string_view end = name.substr(kept);
            const bool dots = end.find('.') != std::string_view::npos, blanks = end.find(' ') != std::string_view::npos;
            const std::string what = dots && blanks ? "dots and blanks"
                                     : end.size() > 1 ? (dots ? "dots" : "blanks")
                                                      : (dots ? "a dot" : "a blank");
            return "ends with " + what + ", and Windows drops dots and blanks from the end of a name: the " +
                   (folder ? "folder" : "file") + " would be made as '" + std::string(name.substr(0, kept)) +
                   "'; rename it";
        }
        case FileNameFault::Device:
            return "is a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any "
                   "extension), which no file can have";
        case FileNameFault::None: break;
    }
    return {};
}

// Looks only at entries whose name is a usable path, since EntryProblem reports the others. Each
// entry gives at most one message, for its first faulty part.
std::vector<std::string> FindNamesWindowsCannotKeep(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> problems;
    for (const ZipEntry& entry : entries) {
        AnsiText path;
        if (!entry.nameReadable || JudgeEntryName(entry.name, path) != EntryNameVerdict::Path) continue;
        const std::vector<std::string> parts = SplitJudgedPath(path);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const FileNameFault fault = FindFileNameFault(parts[i]);
            if (fault == FileNameFault::ForbiddenCharacter || fault == FileNameFault::TrailingDotOrBlank) {
                const std::string part = DecodeCodePage936(parts[i]);
                // A part with another one after it must be a folder; only the last part depends on
                // the entry itself.
                const bool folder = i + 1 < parts.size() || IsFolderLike(entry);
                problems.push_back("entry " + Shown(entry) + ": the part '" + ShownText(part) + "' " +
                                   FileNameFaultReason(fault, part, folder));
                break;
            }
        }
    }
    return problems;
}

// A name that could not be brought into code page 936 may still be UTF-8, and decoding it again
// would garble it in the message.
std::string DisplayName(const ZipEntry& entry) {
    return !entry.nameReadable && IsValidUtf8(entry.name) ? entry.name : DecodeCodePage936(entry.name);
}

std::string Shown(const ZipEntry& entry) { return "'" + ShownText(DisplayName(entry)) + "'"; }

// The archive as minizip can open it: without a comment long enough to hide
// the end record (the comment is dropped anyway).
ByteView ReachableArchive(ByteView archive) {
    // Only the tail is searched, but its offset is passed along, so the length returned counts
    // from the start of the archive. A length of 0 means there is nothing to cut.
    const std::size_t tailStart = archive.size() > kLongestEndRecord ? archive.size() - kLongestEndRecord : 0;
    const std::uint64_t length = LengthWithoutHidingComment(archive.substr(tailStart), tailStart);
    return length != 0 ? archive.substr(0, std::size_t(length)) : archive;
}

bool IsFolderEntry(std::uint32_t externalAttributes) {
    // Either bit is enough, whichever system made the entry. Attributes 0x41ED0010 (Unix mode
    // 040755) pass, while 0x81A40020 (mode 0100644) do not.
    return (externalAttributes & (kDosFolderBit | kUnixFolderBit)) != 0;
}

bool ListZipEntries(ByteView archive, ZipListing& listing, std::string& error) {
    MemoryStream stream(ReachableArchive(archive));
    zlib_filefunc64_def functions = ZipStreamFunctions(stream);
    unzFile zip = unzOpen2_64("archive in memory", &functions);
    if (!zip) {
        // minizip (the installer's too) cannot open an archive that is only an end record.
        const bool empty = archive.substr(0, 4) == ByteView("PK\x05\x06", 4);
        error = empty ? "the archive holds no entries" : "it is not a ZIP archive (no readable central directory)";
        return false;
    }
    // Cleared only after the archive has opened, so a failed open leaves the caller's listing
    // alone. A failure further on leaves the entries read so far.
    listing = ZipListing();
    unz_global_info64 global{};
    // If this call fails, the zeroed count never equals the size of a list that has just grown,
    // and the walk simply relies on minizip to report the end.
    if (unzGetGlobalInfo64(zip, &global) == UNZ_OK) listing.commentLength = std::uint32_t(global.size_comment);
    unz_file_info64 last;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        ZipEntry entry;
        if (!ReadEntry(zip, archive, entry, last)) {
            status = UNZ_BADZIPFILE;
            break;
        }
        listing.entries.push_back(std::move(entry));
        // minizip would step on past exactly 65,535 entries (its count for
        // "see the ZIP64 record") into the end record: stop at the count.
        status = listing.entries.size() == global.number_entry ? UNZ_END_OF_LIST_OF_FILE : unzGoToNextFile(zip);
    }
    // `last` is filled only by ReadEntry, hence the test for an empty list, and the reader must
    // still be open for the look past the last record.
    const bool goesOn = status == UNZ_END_OF_LIST_OF_FILE && !listing.entries.empty() &&
                        ZipDirectoryGoesOnAfter(zip, last);
    unzClose(zip);
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        error = "its central directory is damaged at entry " + std::to_string(listing.entries.size() + 1);
        return false;
    }
    // If the end record says 3 and the directory holds 5, the walk stops after 3 in good order.
    // Refusing here keeps the other two from being lost silently.
    if (goesOn) {
        error = "its end record counts " + std::to_string(listing.entries.size()) +
                " entries, but the central directory holds more (the end record is damaged)";
        return false;
    }
    // The archive's size serves as "none found", since a valid header starts before the end. The
    // smallest offset is needed because entries may lie in another order than the directory lists
    // them: headers at 900 and 512 give 512 leading bytes.
    listing.leadingBytes = archive.size();
    for (const ZipEntry& entry : listing.entries)
        if (entry.localHeaderMatches) listing.leadingBytes = std::min(listing.leadingBytes, entry.localHeaderOffset);
    if (listing.leadingBytes == archive.size()) listing.leadingBytes = 0;
    return true;
}

bool ListZipEntries(ByteView archive, std::vector<ZipEntry>& entries, std::string& error) {
    ZipListing listing;
    if (!ListZipEntries(archive, listing, error)) return false;
    entries = std::move(listing.entries);
    return true;
}

// All or nothing: names are collected first and changed only if every unmarked non-ASCII name came
// from a Unix host and is valid UTF-8. One exception returns false with the listing unchanged.
// True means that at least one name was reinterpreted.
bool ReadUnmarkedNamesAsUtf8(ZipListing& listing) {
    std::vector<ZipEntry*> unmarked;
    for (ZipEntry& entry : listing.entries) {
        const bool nonAscii =
            std::any_of(entry.storedName.begin(), entry.storedName.end(), [](char c) { return c & 0x80; });
        // ASCII names read the same either way, and names already known to be UTF-8 need no guess.
        if (entry.nameSource != EntryNameSource::Stored || !nonAscii) continue;
        // The host is the high byte, so a versionMadeBy of 0x031E gives 3, Unix.
        if (entry.versionMadeBy >> 8 != kHostUnix || !IsValidUtf8(entry.storedName)) return false;
        unmarked.push_back(&entry);
    }
    for (ZipEntry* entry : unmarked) {
        entry->nameSource = EntryNameSource::UnmarkedUtf8;
        // The UTF-8 flag is added only for this decoding; entry.flags still shows what the archive
        // says. A name that cannot be decoded this way becomes unreadable, and EntryProblem will
        // refuse it.
        entry->nameReadable =
            DecodeEntryName(entry->storedName, entry->flags | kUtf8NameFlag, entry->centralExtra, entry->name);
        if (entry->nameReadable) entry->name = AnsiText(TextOf(entry->name));
    }
    return !unmarked.empty();
}

// Reads the data of each entry that is not folder-like, up to the first fault. `entries` must be
// the listing of this same archive in directory order, because the index and minizip's position
// advance together.
std::string FindDamagedEntryData(ByteView archive, const std::vector<ZipEntry>& entries) {
    MemoryStream stream(ReachableArchive(archive));
    zlib_filefunc64_def functions = ZipStreamFunctions(stream);
    unzFile zip = unzOpen2_64("archive in memory", &functions);
    if (!zip) return "it is not a ZIP archive (no readable central directory)";
    // The data is read only to be checked, so whatever arrives is dropped and reported as written.
    struct Discard final : EntryDataSink {
        bool Write(const char*, std::size_t) override { return true; }
    } discard;
    std::vector<char> buffer(1 << 16);
    std::string problem;
    int status = unzGoToFirstFile(zip);
    for (std::size_t index = 0; index < entries.size() && status == UNZ_OK && problem.empty(); ++index) {
        const ZipEntry& entry = entries[index];
        if (!IsFolderLike(entry) && (unzOpenCurrentFile(zip) != UNZ_OK ||
                                     !ReadOpenEntryData(zip, entry.size, buffer.data(), buffer.size(), discard)))
            problem = "entry " + Shown(entry) +
                      " has data that does not match its CRC-32 or its size (the archive is damaged); the "
                      "installer would fail on it";
        // No step is taken after the last entry, as the end-of-list status would look like a
        // damaged directory below.
        if (index + 1 < entries.size()) status = unzGoToNextFile(zip);
    }
    unzClose(zip);
    if (problem.empty() && status != UNZ_OK) problem = "its central directory is damaged";
    return problem;
}

// Gathers at most one problem for each entry, in directory order, for a caller that wants them all
// rather than the first.
std::vector<std::string> FindEntryProblems(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> problems;
    for (const ZipEntry& entry : entries)
        if (std::string problem = EntryProblem(entry); !problem.empty()) problems.push_back(std::move(problem));
    return problems;
}

// Covers only an empty archive and faults of single entries. An empty result does not mean the
// installer would take the archive: a missing folder entry, for one, is left to
// FindInstallProblem.
std::string FindUnfixableProblem(const std::vector<ZipEntry>& entries) {
    if (entries.empty()) return "the archive holds no entries";
    for (const ZipEntry& entry : entries)
        if (std::string problem = EntryProblem(entry); !problem.empty()) return problem;
    return {};
}

std::string FindInstallProblem(ByteView archive, const std::vector<ZipEntry>& entries) {
    if (entries.empty()) return "the archive holds no entries";
    if (!HasZipSignature(archive))
        return "the archive does not begin with a ZIP entry whose name is 1 to 32767 bytes long, "
               "which the installer checks first";
    // The walk below follows the installer through the directory, and this set holds the keys of
    // the folders that exist by then.
    std::set<std::string> madeFolders;
    for (const ZipEntry& entry : entries) {
        if (std::string problem = EntryProblem(entry); !problem.empty()) return problem;
        AnsiText path;
        // The verdict can be ignored because EntryProblem has already accepted it; only the path
        // is wanted.
        JudgeEntryName(entry.name, path);
        const std::vector<std::string> components = SplitJudgedPath(path);
        // A folder entry also accounts for its parents: "a/b/c/" adds "a/", "a/b/" and "a/b/c/".
        if (IsFolderEntry(entry.externalAttributes)) {
            for (std::size_t count = 1; count <= components.size(); ++count)
                madeFolders.insert(FolderKey(components, count));
            continue;
        }
        // Also guards the subtraction below. A name for the target folder itself gets this far
        // only with a trailing slash, so it returns here before an empty component list could make
        // the count wrap.
        if (EndsWithSlash(entry.name))
            return "entry " + Shown(entry) +
                   " ends with '/' but its attributes do not mark it as a folder, so the installer "
                   "would try to write it as a file";
        // For "Data/x.txt" the key is "data/", which an earlier folder entry "DATA/" satisfies but
        // a later one does not. A file directly in the target folder has an empty key and needs no
        // folder.
        const std::string folder = FolderKey(components, components.size() - 1);
        if (!folder.empty() && madeFolders.count(folder) == 0)
            return "entry " + Shown(entry) +
                   " lies in a folder that has no folder entry before it; the "
                   "installer creates folders only from folder entries";
    }
    return {};
}

// Returns the first match. Valid UTF-8 can also be valid code page 936 text, so a match is a hint
// and not proof. Names that ReadUnmarkedNamesAsUtf8 has reinterpreted no longer count as stored
// and are passed over.
AnsiText FindUtf8LookingName(const std::vector<ZipEntry>& entries) {
    for (const ZipEntry& entry : entries) {
        const bool nonAscii = std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return c & 0x80; });
        if (entry.nameSource == EntryNameSource::Stored && nonAscii && IsValidUtf8(entry.name)) return entry.name;
    }
    return {};
}

}  // namespace sfx::packer
