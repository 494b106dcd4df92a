/*
 * Builds zip archives for tests and handles the scratch folders and files around them.
 * WriteZipFixture normally lets minizip write the entries, but hands the whole list to
 * WriteArchiveWithForeignMethods when one entry is beyond that writer; that function and
 * WriteArchiveListingNothing join the headers as strings from LittleEndian fields. The remaining
 * helpers make extra field blocks, create and clear folders, and list or copy bytes so that
 * results can be compared.
 */
#include "archive_test_support.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

namespace sfx::test {
namespace {

// Keeps the low `bytes` bytes, lowest first, and drops the rest without notice: LittleEndian(20,
// 2) gives 14 00. `bytes` must not exceed 4, the width of the value.
std::string LittleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace

FixtureEntry FolderEntry(const std::string& name) {
    FixtureEntry entry;
    entry.name = name;
    entry.externalAttributes = kDosFolder;
    entry.method = 0;
    return entry;
}

FixtureEntry FileEntry(const std::string& name, const std::string& data) {
    FixtureEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

// minizip's writer knows only stored and deflated data: an archive with any
// other method number is laid out here, each entry's bytes stored as given.
void WriteArchiveWithForeignMethods(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
    // The directory is collected apart from the entries because it has to follow the last of them.
    std::string bytes, directory;
    for (const FixtureEntry& entry : entries) {
        const std::uint32_t crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size())));
        // The 22 bytes that both headers share, from the flags to the name length. The size
        // appears twice because stored data has equal compressed and uncompressed sizes.
        const std::string common = LittleEndian(entry.flags, 2) + LittleEndian(std::uint32_t(entry.method), 2) +
                                   LittleEndian(kDosDateTime, 4) + LittleEndian(crc, 4) +
                                   LittleEndian(std::uint32_t(entry.data.size()), 4) +
                                   LittleEndian(std::uint32_t(entry.data.size()), 4) +
                                   LittleEndian(std::uint32_t(entry.name.size()), 2);
        // This must come before the entry is added to `bytes`, whose size at this moment is the
        // offset of the entry's local header. The first entry gets 0; with a 5-byte name and 3
        // bytes of data it takes 30 + 5 + 3, so the second gets 38. The extra field lengths are 0
        // in both headers, so the entries' extra blocks do not appear on this path.
        directory += "PK\x01\x02" + LittleEndian(20, 2) + LittleEndian(20, 2) + common + LittleEndian(0, 2) +
                     LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0, 2) +
                     LittleEndian(entry.externalAttributes, 4) + LittleEndian(std::uint32_t(bytes.size()), 4) +
                     entry.name;
        bytes += "PK\x03\x04" + LittleEndian(20, 2) + common + LittleEndian(0, 2) + entry.name + entry.data;
    }
    const std::uint32_t directoryOffset = std::uint32_t(bytes.size());
    const std::uint32_t count = std::uint32_t(entries.size());
    // The end record: two 2-byte disk numbers as one 4-byte zero, the entry count for this disk
    // and in total, the directory's size and offset, and an empty comment.
    bytes += directory + "PK\x05\x06" + LittleEndian(0, 4) + LittleEndian(count, 2) + LittleEndian(count, 2) +
             LittleEndian(std::uint32_t(directory.size()), 4) + LittleEndian(directoryOffset, 4) +
             LittleEndian(0, 2);
    WriteFileBytes(path, bytes);
}

// The ASSERT macros return from this function alone, so a caller goes on after a failure unless it
// checks for one itself.
void WriteZipFixture(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
    // minizip's writer would encrypt an entry itself, given a password.
    for (const FixtureEntry& entry : entries)
        if ((entry.method != 0 && entry.method != Z_DEFLATED) || (entry.flags & 1))
            return WriteArchiveWithForeignMethods(path, entries);
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    for (const FixtureEntry& entry : entries) {
        zip_fileinfo info = {};
        info.dosDate = kDosDateTime;
        info.external_fa = entry.externalAttributes;
        // Deflated entries are compressed by minizip; everything else is
        // written raw, with the CRC-32 given at the close.
        const bool raw = entry.method != Z_DEFLATED || entry.wrongCrc;
        // A wrong CRC-32 can only be given at a raw close, and raw data is not compressed on the
        // way, so such an entry is marked as stored even if it asked for deflate.
        const int method = entry.wrongCrc ? 0 : entry.method;
        // Negative window bits make deflate data without a zlib header, as zip requires. The
        // password is null, so minizip encrypts nothing.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, entry.localExtra.data(),
                                          uInt(entry.localExtra.size()), entry.centralExtra.data(),
                                          uInt(entry.centralExtra.size()), nullptr, method, Z_DEFAULT_COMPRESSION,
                                          raw, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, entry.flags, 0),
                  ZIP_OK)
            << entry.name;
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.data.data(), unsigned(entry.data.size())), ZIP_OK);
        if (raw) {
            uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size()));
            // XOR with a nonzero constant changes the value whatever it was, so the result never
            // equals the true checksum.
            if (entry.wrongCrc) crc ^= 0x5A5A5A5A;
            ASSERT_EQ(zipCloseFileInZipRaw64(zip, entry.data.size(), crc), ZIP_OK);
        } else {
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Writes one empty entry with a local header, then an end record that counts no entries and gives
// a directory size of 0. The directory offset is 30 + 5 = 35, just past the header and name, so a
// reader that goes by the directory finds nothing while one that scans local headers finds
// "a.txt".
void WriteArchiveListingNothing(const std::filesystem::path& path) {
    const std::string name = "a.txt";
    std::string bytes = "PK\x03\x04";
    bytes += LittleEndian(10, 2) + LittleEndian(0, 2) + LittleEndian(0, 2);  // version, flags, method
    bytes += LittleEndian(kDosDateTime, 4) + LittleEndian(0, 4);             // time, CRC-32
    bytes += LittleEndian(0, 4) + LittleEndian(0, 4);                        // sizes
    bytes += LittleEndian(std::uint32_t(name.size()), 2) + LittleEndian(0, 2) + name;
    const std::uint32_t directoryOffset = std::uint32_t(bytes.size());
    bytes += "PK\x05\x06" + LittleEndian(0, 4) + LittleEndian(0, 2) + LittleEndian(0, 2);
    bytes += LittleEndian(0, 4) + LittleEndian(directoryOffset, 4) + LittleEndian(0, 2);
    WriteFileBytes(path, bytes);
}

// An id, the data length and the data; the length field keeps 16 bits, so data must stay below
// 65536 bytes.
std::string ExtraBlock(std::uint16_t id, const std::string& data) {
    return LittleEndian(id, 2) + LittleEndian(std::uint32_t(data.size()), 2) + data;
}

// `flags` and `times` are not checked against each other, so a test can build a block whose flags
// promise other times than it holds. Two times give 1 + 2 * 4 = 9 bytes of data.
std::string ExtendedTimestampBlock(std::uint8_t flags, const std::vector<std::int32_t>& times) {
    std::string data(1, char(flags));
    for (std::int32_t time : times) data += LittleEndian(std::uint32_t(time), 4);
    return ExtraBlock(0x5455, data);
}

PortableScratchFolder::PortableScratchFolder() {
    static std::atomic<int> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The counter separates folders made within one process. It starts at 0 again in the next run,
    // so a folder left under the same name is removed before the new one is created.
    const std::string name = std::string("sfx-archive-") + (test ? test->name() : "x") + "-" +
                             std::to_string(counter++);
    native_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(native_);
    std::filesystem::create_directories(native_);
}

PortableScratchFolder::~PortableScratchFolder() { RemoveTree(native_); }

// Errors are ignored throughout, so a folder that is already gone is no failure.
void RemoveTree(const std::filesystem::path& folder) {
    std::error_code ignored;
    // Read-only leftovers must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
}

std::string PortableScratchFolder::AnsiOf(const std::filesystem::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Folders are listed as well as files, relative to `folder` and with "/" on every system.
// Directory order is unspecified, hence the sort. A folder that cannot be opened gives an empty
// list.
std::vector<std::string> ListTree(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        paths.push_back(std::filesystem::relative(it->path(), folder).generic_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A file that cannot be opened reads as empty, so a test that must tell the two apart has to check
// existence itself.
std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps line-end bytes from being translated on Windows, which would shift the
    // offsets stored in an archive.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace sfx::test
