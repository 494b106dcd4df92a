/*
 * Rebuilds a listed ZIP archive entry by entry in a form meant for the installer, without
 * recompressing data. NormaliseZip splits each entry's name into path components, has ZipRewriter
 * write the parent folders that have not appeared yet, then copies the entry's compressed bytes
 * under the rejoined name. A set of folder keys keeps a folder from being written twice. Changes
 * are counted in NormaliseReport, and Describe makes a sentence of them.
 */
#include "zip/zip_normaliser.h"

#include <zip.h>

#include <set>

#include "archive/entry_name_check.h"

namespace sfx::packer {
namespace {

constexpr std::uint32_t kAddedFolderAttributes = (0040755u << 16) | 0x10u;
constexpr std::uint32_t kDosFolderBit = 0x10;
constexpr std::uint32_t kVersionMadeByUnix = (3u << 8) | 30u;  // host Unix, APPNOTE 3.0
constexpr std::uint32_t kDeflateOptionFlags = 0x06;            // the only flags kept
constexpr std::uint32_t kDeflated = 8;
constexpr std::uint64_t kLargest32BitSize = 0xFFFFFFFE;  // 0xFFFFFFFF itself says "in the ZIP64 field"
constexpr std::size_t kWriteChunk = 1u << 20;
// Blocks that would contradict the rewritten entry: the Unicode Path and
// Unicode Comment fields (the name is code page 936 now) and ZIP64 fields
// (minizip writes its own where an entry needs them).
constexpr std::uint16_t kDroppedExtraBlocks[] = {0x7075, 0x6375, 0x0001};

// Each block is a two-byte identifier, a two-byte size and that many bytes. When a complete 9-byte
// block is followed by one that claims 10 bytes but has only 6, just the first block can be kept.
ByteBuffer KeptExtraBlocks(ByteView extra) {
    ByteBuffer kept;
    const unsigned char* bytes = BytePointer(extra);
    for (std::size_t offset = 0; offset + 4 <= extra.size();) {
        const std::size_t size = ReadLittleEndian16(bytes + offset + 2);
        if (offset + 4 + size > extra.size()) break;  // a torn last block goes
        const std::uint16_t id = ReadLittleEndian16(bytes + offset);
        bool dropped = false;
        for (std::uint16_t droppedId : kDroppedExtraBlocks) dropped = dropped || id == droppedId;
        if (!dropped) kept.append(extra.substr(offset, 4 + size));
        offset += 4 + size;
    }
    return kept;
}

// Joins the first `count` components: "a", "b", "c" with count 2 and `folder` set give "a/b/".
std::string JoinedName(const std::vector<std::string>& components, std::size_t count, bool folder) {
    std::string name;
    for (std::size_t i = 0; i < count; ++i) name += (i ? "/" : "") + components[i];
    return folder ? name + "/" : name;
}

// minizip's writer; closes the archive however it ends.
class ZipRewriter {
public:
    explicit ZipRewriter(zlib_filefunc64_def output)
        : functions_(output), zip_(zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &functions_)) {}
    ~ZipRewriter() {
        if (zip_) zipClose(zip_, nullptr);
    }
    ZipRewriter(const ZipRewriter&) = delete;
    ZipRewriter& operator=(const ZipRewriter&) = delete;

    bool AddFolder(const AnsiText& name, std::uint32_t dosDateTime) {
        ZipEntry folder;
        folder.dosDateTime = dosDateTime;
        folder.externalAttributes = kAddedFolderAttributes;
        folder.versionMadeBy = kVersionMadeByUnix;
        return Add(name, folder, kAddedFolderAttributes, ByteView());
    }

    // Copies the entry's compressed data as it is, under `name`.
    bool Add(const AnsiText& name, const ZipEntry& entry, std::uint32_t externalAttributes, ByteView data) {
        // A failed open shows up here, at the first entry, as the constructor reports nothing.
        if (!zip_) return false;
        zip_fileinfo info{};
        info.dosDate = entry.dosDateTime;
        info.internal_fa = entry.internalAttributes;
        info.external_fa = externalAttributes;
        const ByteBuffer localExtra = KeptExtraBlocks(entry.localExtra);
        const ByteBuffer centralExtra = KeptExtraBlocks(entry.centralExtra);
        // Flags 0x080E on a deflated entry become 0x06: the UTF-8 name bit must go because the
        // name is now code page 936. The two kept bits mean something else for other methods, so
        // those get 0.
        const std::uint32_t flags = entry.method == kDeflated ? entry.flags & kDeflateOptionFlags : 0;
        const bool zip64 = entry.size > kLargest32BitSize || entry.compressedSize > kLargest32BitSize;
        int status = zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, localExtra.data(), uInt(localExtra.size()),
                                             centralExtra.data(), uInt(centralExtra.size()), nullptr, int(entry.method),
                                             0, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                             uLong(entry.versionMadeBy), uLong(flags), zip64 ? 1 : 0);
        for (std::size_t at = 0; status == ZIP_OK && at < data.size(); at += kWriteChunk) {
            const std::size_t chunk = std::min(kWriteChunk, data.size() - at);
            status = zipWriteInFileInZip(zip_, data.data() + at, unsigned(chunk));
        }
        // The data went in raw, so minizip cannot work out the original size and checksum; they
        // come from the listed entry.
        if (status == ZIP_OK) status = zipCloseFileInZipRaw64(zip_, entry.size, entry.crc);
        return status == ZIP_OK;
    }

    // The handle is cleared even on failure, so that the destructor does not close it a second
    // time. Callers need this for the status, which the destructor drops.
    bool Finish() {
        const int status = zip_ ? zipClose(zip_, nullptr) : ZIP_ERRNO;
        zip_ = nullptr;
        return status == ZIP_OK;
    }

private:
    // Must stay declared before zip_: members are initialised in this order, and opening the
    // archive reads these functions.
    zlib_filefunc64_def functions_;
    zipFile zip_;
};

}  // namespace

std::string NormaliseReport::Describe() const {
    std::vector<std::string> changes;
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (addedFolders) changes.push_back("added " + count(addedFolders, "folder entry", "folder entries"));
    if (markedFolders)
        changes.push_back("marked " + count(markedFolders, "name ending in '/'", "names ending in '/'") +
                          " as folders");
    if (convertedNames)
        changes.push_back("stored " + count(convertedNames, "UTF-8 name", "UTF-8 names") + " as code page 936");
    if (droppedLeadingBytes)
        changes.push_back("dropped " + std::to_string(droppedLeadingBytes) + " bytes in front of the archive");
    if (droppedComment) changes.push_back("dropped the archive comment");
    std::string line = "rewrote the archive for the installer (compressed data copied as it is)";
    // Two added folders and a dropped comment end the line with ": added 2 folder entries, dropped
    // the archive comment"; with no changes there is no colon.
    for (std::size_t i = 0; i < changes.size(); ++i) line += (i ? ", " : ": ") + changes[i];
    return line;
}

// Only whether `installProblem` is empty matters: any text in it asks for a rewrite, even when
// nothing else does.
bool NeedsNormalising(const ZipListing& listing, const std::string& installProblem) {
    if (listing.commentLength > 0 || listing.leadingBytes > 0) return true;
    for (const ZipEntry& entry : listing.entries)
        if (entry.nameSource != EntryNameSource::Stored) return true;
    return !installProblem.empty();
}

bool NormaliseZip(ByteView archive, const ZipListing& listing, zlib_filefunc64_def output, NormaliseReport& report,
                  std::string& error) {
    report = NormaliseReport();
    report.droppedLeadingBytes = listing.leadingBytes;
    report.droppedComment = listing.commentLength > 0;
    ZipRewriter rewriter(output);
    std::set<std::string> madeFolders;  // keys of FolderKey
    for (const ZipEntry& entry : listing.entries) {
        AnsiText path;
        if (JudgeEntryName(entry.name, path) == EntryNameVerdict::TargetItself) continue;  // "./": nothing to make
        const std::vector<std::string> components = SplitJudgedPath(path);
        const bool folder = IsFolderLike(entry);
        // For "a/b/c.txt", levels 1 and 2 ask for "a/" and "a/b/"; the entry's own level is
        // handled further down. An added folder takes the date of the entry that first needs it.
        for (std::size_t level = 1; level < components.size(); ++level) {
            if (!madeFolders.insert(FolderKey(components, level)).second) continue;
            if (!rewriter.AddFolder(JoinedName(components, level, true), entry.dosDateTime)) {
                error = "cannot add a folder entry for " + Shown(entry) + " to the rewritten archive";
                return false;
            }
            ++report.addedFolders;
            ++report.entryCount;
        }
        // A folder listed after its contents, such as "a/" after "a/x", was already added above,
        // so its own entry is dropped, along with its date and attributes. Files do not enter the
        // set.
        if (folder && !madeFolders.insert(FolderKey(components, components.size())).second) continue;
        std::uint32_t attributes = entry.externalAttributes;
        if (folder && !IsFolderEntry(attributes)) {
            attributes |= kDosFolderBit;
            ++report.markedFolders;
        }
        if (entry.nameSource != EntryNameSource::Stored) ++report.convertedNames;
        // `listing` must describe this very `archive`, as its offsets and sizes are used as they
        // stand.
        const ByteView data = archive.substr(std::size_t(entry.dataOffset), std::size_t(entry.compressedSize));
        if (!rewriter.Add(JoinedName(components, components.size(), folder), entry, attributes, data)) {
            error = "cannot copy entry " + Shown(entry) + " into the rewritten archive";
            return false;
        }
        ++report.entryCount;
    }
    if (report.entryCount == 0) {
        error = "the archive holds nothing but entries for the folder itself ('./')";
        return false;
    }
    // Called explicitly to learn whether closing worked. The returns before this leave closing to
    // the destructor, so a failed run may leave a partial archive in the output.
    if (!rewriter.Finish()) {
        error = "cannot finish the rewritten archive";
        return false;
    }
    return true;
}

}  // namespace sfx::packer
