/*
 * Reads the entries of a ZIP archive held in memory and looks for the first thing that would stop
 * the installer from unpacking it. ListZipEntries walks the central directory through minizip and
 * opens each entry to compare its local header; FindInstallProblem then judges the resulting
 * records in archive order, which matters because a folder must come before the files in it.
 * Problems are returned as text, and an empty text means none was found. FindUtf8LookingName is a
 * separate question about name encoding and does not affect that verdict.
 */
#include "archive_check.h"

#include <unzip.h>

#include <algorithm>
#include <set>

#include "archive/entry_name_check.h"
#include "archive/zip_extraction.h"
#include "platform.h"
#include "text_input.h"
#include "zip_memory.h"

namespace sfx::packer {
namespace {

constexpr std::uint32_t kDosFolderBit = 0x10;
constexpr std::uint32_t kUnixFolderBit = 0x40000000;  // 040000 in the high half
constexpr std::size_t kLongestEntryName = 259;        // the installer's name buffer
constexpr std::uint32_t kEncryptedFlag = 1;
constexpr std::uint32_t kUtf8NameFlag = 0x800;
constexpr std::uint32_t kStored = 0;
constexpr std::uint32_t kDeflated = 8;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The second byte of such a pair can have the value of '\' or of an ASCII letter, so a pair has to
// be taken as a whole.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Path components of a code page 936 name, split at '/' and '\' but never at
// the second byte of a double-byte character. ASCII letters are folded, as
// Windows file names ignore their case.
std::vector<std::string> FoldedComponents(const AnsiText& name) {
    // Starting with one component keeps the result from ever being empty, so callers may use
    // back(). "a/b/" gives "a", "b" and "", the empty last one showing the trailing separator.
    std::vector<std::string> components(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte that ends the name has no partner and is added alone below. Pairs are copied
        // unfolded, as changing their second byte would make another character.
        if (IsLeadByte(c) && i + 1 < name.size()) {
            components.back() += name.substr(i, 2);
            ++i;
        } else if (IsSeparator(name[i])) {
            components.emplace_back();
        } else {
            components.back() += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    return components;
}

// The first count components, each closed by '/': "a" and "b" give "a/" for 1 and "a/b/" for 2. A
// count of 0 gives an empty key, the target folder itself.
std::string FolderKey(const std::vector<std::string>& components, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) key += components[i] + "/";
    return key;
}

std::string Shown(const AnsiText& name) { return "'" + DecodeCodePage936(name) + "'"; }

// Checks what one entry's record can tell by itself. The local header comes last, so an entry that
// is also encrypted or uses another method is reported for that more telling cause.
std::string EntryProblem(const ZipEntry& entry) {
    if (entry.name.empty()) return "an entry has an empty name";
    // Counted in bytes, not characters: 130 double-byte characters make 260 bytes and are refused.
    if (entry.name.size() > kLongestEntryName)
        return "entry " + Shown(entry.name) + " has a name longer than 259 bytes";
    if (entry.flags & kEncryptedFlag) return "entry " + Shown(entry.name) + " is encrypted";
    if (entry.method != kStored && entry.method != kDeflated)
        return "entry " + Shown(entry.name) + " uses compression method " + std::to_string(entry.method) +
               "; the installer reads only stored and deflated entries";
    if (!entry.localHeaderMatches)
        return "entry " + Shown(entry.name) + " has a local header that does not match the central directory";
    return {};
}

}  // namespace

// Either bit is enough, whatever system made the archive.
bool IsFolderEntry(std::uint32_t externalAttributes) {
    return (externalAttributes & (kDosFolderBit | kUnixFolderBit)) != 0;
}

// On failure error is set and entries must not be relied on: they may hold just the ones before
// the damage, or their former content if the archive did not open.
bool ListZipEntries(ByteView archive, std::vector<ZipEntry>& entries, std::string& error) {
    MemoryStream stream{archive};
    zlib_filefunc64_def functions = MemoryFileFunctions(stream);
    unzFile zip = unzOpen2_64("archive in memory", &functions);
    if (!zip) {
        // minizip (the installer's too) cannot open an archive that is only an end record.
        const bool empty = archive.substr(0, 4) == ByteView("PK\x05\x06", 4);
        error = empty ? "the archive holds no entries" : "it is not a ZIP archive (no readable central directory)";
        return false;
    }
    entries.clear();
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info;
        ZipEntry entry;
        // Asked twice: first without buffers for the lengths, then with buffers of those lengths.
        status = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (status != UNZ_OK) break;
        // One spare byte: minizip ends the name with a NUL when there is room.
        std::string name(info.size_filename + 1, '\0');
        std::string extra(info.size_file_extra + 1, '\0');
        status = unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), extra.data(), uLong(extra.size()),
                                         nullptr, 0);
        if (status != UNZ_OK) break;
        // Cut at the stated length, not at the first NUL, so the spare byte goes and a NUL inside
        // the name stays.
        entry.name = name.substr(0, info.size_filename);
        entry.centralExtra = extra.substr(0, info.size_file_extra);
        entry.size = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        entry.externalAttributes = std::uint32_t(info.external_fa);
        entry.versionMadeBy = std::uint32_t(info.version);
        entry.dosDateTime = std::uint32_t(info.dosDate);
        entry.method = std::uint32_t(info.compression_method);
        entry.crc32 = std::uint32_t(info.crc);
        entry.flags = std::uint32_t(info.flag);
        int method = 0, level = 0;
        // The last argument asks for raw access, so nothing is decompressed; opening still
        // compares the local header with the central directory. A failure here does not end the
        // listing, it is left for EntryProblem to report.
        if (unzOpenCurrentFile2(zip, &method, &level, 1) == UNZ_OK) {
            entry.localHeaderMatches = true;
            const int extraSize = unzGetLocalExtrafield(zip, nullptr, 0);
            if (extraSize > 0) {
                entry.localExtra.resize(std::size_t(extraSize));
                // The call without a buffer gave the size; reading fewer bytes than that counts as
                // a mismatch.
                if (unzGetLocalExtrafield(zip, entry.localExtra.data(), unsigned(extraSize)) != extraSize)
                    entry.localHeaderMatches = false;
            }
            unzCloseCurrentFile(zip);
        }
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(zip);
    }
    unzClose(zip);
    // A complete walk ends with this status, and the breaks above leave another. With three
    // entries listed, the damage is reported at entry 4.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        error = "its central directory is damaged at entry " + std::to_string(entries.size() + 1);
        return false;
    }
    return true;
}

std::string FindInstallProblem(ByteView archive, const std::vector<ZipEntry>& entries) {
    if (entries.empty()) return "the archive holds no entries";
    if (!HasZipSignature(archive))
        return "the archive does not begin with a ZIP entry whose name is 1 to 32767 bytes long, "
               "which the installer checks first";
    // Keys are folded, so a folder entry "Docs/" also serves "docs/readme.txt".
    std::set<std::string> madeFolders;
    for (const ZipEntry& entry : entries) {
        if (std::string problem = EntryProblem(entry); !problem.empty()) return problem;
        std::vector<std::string> components = FoldedComponents(entry.name);
        for (const std::string& component : components)
            if (component == "..")
                return "entry " + Shown(entry.name) + " has a '..' component, which the installer refuses";
        AnsiText windowsName = entry.name;
        // Replacing single bytes is sound here, since '/' is below the range of second bytes in
        // code page 936.
        std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
        if (HasUnsafeComponent(windowsName))
            return "entry " + Shown(entry.name) +
                   " names a device, a drive or a stream, or has a part of only dots and blanks, "
                   "which the installer refuses";
        if (IsFolderEntry(entry.externalAttributes)) {
            // Folder entries may come with or without the trailing separator. "a/b/" and "a/b"
            // both add "a/" and "a/b/", so the parent needs no entry of its own.
            if (components.back().empty()) components.pop_back();
            for (std::size_t count = 1; count <= components.size(); ++count)
                madeFolders.insert(FolderKey(components, count));
            continue;
        }
        if (components.back().empty())
            return "entry " + Shown(entry.name) +
                   " ends with '/' but its attributes do not mark it as a folder, so the installer "
                   "would try to write it as a file";
        // "a/b/c.txt" needs "a/b/" from an earlier entry; "c.txt" gives an empty key and needs
        // none.
        const std::string folder = FolderKey(components, components.size() - 1);
        if (!folder.empty() && madeFolders.count(folder) == 0)
            return "entry " + Shown(entry.name) +
                   " lies in a folder that has no folder entry before it; the "
                   "installer creates folders only from folder entries";
    }
    return {};
}

// Returns the first name flagged as UTF-8, or unflagged but with non-ASCII bytes that form valid
// UTF-8; empty if there is none. Plain ASCII is valid UTF-8 too, hence the nonAscii condition.
AnsiText FindUtf8LookingName(const std::vector<ZipEntry>& entries) {
    for (const ZipEntry& entry : entries) {
        const bool nonAscii = std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return c & 0x80; });
        if ((entry.flags & kUtf8NameFlag) || (nonAscii && IsValidUtf8(entry.name))) return entry.name;
    }
    return {};
}

}  // namespace sfx::packer
