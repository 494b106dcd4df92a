// Reading entry records and writing single entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/archive_file_system.h"
#include "archive/zip_entries.h"
#include "archive_test_support.h"

namespace sfx {
namespace {

using test::FileEntry;
using test::FixtureEntry;
using test::FolderEntry;
using test::PortableScratchFolder;

// Expected wherever an entry's extra field supplies no time: the fixture's MS-DOS stamp, read as
// UTC.
std::uint64_t DosFileTime() { return FileTimeOfUnixSeconds(test::kDosDateTimeUnix); }

// Opens an archive made of `entries` inside `scratch`.
UniqueZipArchive OpenFixture(const PortableScratchFolder& scratch, const std::vector<FixtureEntry>& entries) {
    test::WriteZipFixture(scratch.Native() / "fixture.zip", entries);
    return UniqueZipArchive(OpenZipArchive(scratch.Ansi("fixture.zip").c_str()));
}

TEST(ZipEntryAttributes, MapsDosAndUnixBitsTogether) {
    struct Case {
        std::uint32_t external;
        std::uint32_t attributes;
    };
    // The upper 16 bits hold the Unix mode, the low byte the MS-DOS attributes. 0x80 is in each
    // result, and a missing owner-write bit adds 0x01: 0x20 gives 0x80 + 0x20 + 0x01 = 0xA1. An
    // MS-DOS read-only bit counts even with owner-write set, so 0x07 gives 0x87. The Unix folder
    // type alone is enough for 0x10.
    const Case cases[] = {
        {0x20, 0xA1},                    // MS-DOS archive: no Unix owner-write bit, so read-only
        {0x10, 0x91},                    // MS-DOS folder
        {test::kUnixFile0644, 0x80},     // owner-write set
        {test::kUnixFolder0755, 0x90},   // Unix folder type and MS-DOS folder bit
        {0x40000000, 0x91},              // Unix folder type alone
        {test::kUnixFile0644 | 0x07, 0x87},  // read-only, hidden, system
    };
    for (const Case& c : cases) EXPECT_EQ(MapExternalAttributes(c.external), c.attributes) << std::hex << c.external;

    PortableScratchFolder scratch;
    FixtureEntry file = FileEntry("a.txt", "x");
    FixtureEntry unixFile = FileEntry("b.txt", "y");
    unixFile.externalAttributes = test::kUnixFile0644;
    FixtureEntry unixFolder = FolderEntry("c/");
    unixFolder.externalAttributes = test::kUnixFolder0755;
    UniqueZipArchive archive = OpenFixture(scratch, {file, FolderEntry("d/"), unixFile, unixFolder});
    ASSERT_TRUE(archive);
    // In archive order: the file and folder with the fixture's MS-DOS defaults, then the two with
    // Unix modes.
    const std::uint32_t expected[] = {0xA1, 0x91, 0x80, 0x90};
    for (std::int32_t index = 0; index < 4; ++index) {
        ZipEntryInfo info;
        ASSERT_EQ(ReadZipEntryInfo(*archive, index, info), kZipEntryOk);
        EXPECT_EQ(info.index, index);
        EXPECT_EQ(info.attributes, expected[index]) << info.name;
    }
}

TEST(ZipEntryTimes, DosTimeIsTakenAsUtcAndExtendedTimestampsOverrideIt) {
    struct Case {
        const char* what;
        std::string localExtra;
        std::uint64_t modification, access, creation;
    };
    const std::uint64_t dos = DosFileTime();
    const std::uint64_t t1 = FileTimeOfUnixSeconds(1000000000), t2 = FileTimeOfUnixSeconds(1100000000);
    const std::uint64_t t3 = FileTimeOfUnixSeconds(1200000000);
    // Flags 1, 2 and 4 stand for modification, access and creation, and just the announced times
    // are stored, one after the other. So 0x06 with two values gives access and creation, and
    // modification keeps the MS-DOS time. With 0x07 but a single value, that value is the
    // modification time and the other two fall back. The 300-byte block makes the reader step over
    // a foreign field, and -86400 (1969-12-31) needs the seconds to be signed.
    const Case cases[] = {
        {"no extra field", "", dos, dos, dos},
        {"modification only", test::ExtendedTimestampBlock(0x01, {1000000000}), t1, dos, dos},
        {"all three", test::ExtendedTimestampBlock(0x07, {1000000000, 1100000000, 1200000000}), t1, t2, t3},
        {"access and creation", test::ExtendedTimestampBlock(0x06, {1100000000, 1200000000}), dos, t2, t3},
        {"after a 300-byte block",
         test::ExtraBlock(0x7875, std::string(300, '\x01')) + test::ExtendedTimestampBlock(0x01, {1000000000}), t1,
         dos, dos},
        {"flags promise more than the block holds", test::ExtendedTimestampBlock(0x07, {1000000000}), t1, dos, dos},
        {"before 1970", test::ExtendedTimestampBlock(0x01, {-86400}), FileTimeOfUnixSeconds(-86400), dos, dos},
    };
    PortableScratchFolder scratch;
    std::vector<FixtureEntry> entries;
    for (const Case& c : cases) {
        // Entry n is built from case n; the reading loop below relies on that.
        entries.push_back(FileEntry(std::string(c.what) + ".txt", "data"));
        entries.back().localExtra = c.localExtra;
    }
    UniqueZipArchive archive = OpenFixture(scratch, entries);
    ASSERT_TRUE(archive);
    for (std::int32_t index = 0; index < std::int32_t(std::size(cases)); ++index) {
        ZipEntryInfo info;
        ASSERT_EQ(ReadZipEntryInfo(*archive, index, info), kZipEntryOk);
        EXPECT_EQ(info.modificationTime, cases[index].modification) << cases[index].what;
        EXPECT_EQ(info.accessTime, cases[index].access) << cases[index].what;
        EXPECT_EQ(info.creationTime, cases[index].creation) << cases[index].what;
    }
}

TEST(ZipEntryTimes, ConvertsKnownDates) {
    // FILETIME counts 100 ns steps from 1601-01-01, and 1970 lies 11644473600 seconds later.
    EXPECT_EQ(FileTimeOfUnixSeconds(0), 116444736000000000u);
    EXPECT_EQ(FileTimeOfDosDateTime(test::kDosDateTime), FileTimeOfUnixSeconds(test::kDosDateTimeUnix));
    // 1980-01-01 00:00:00, the earliest MS-DOS date.
    EXPECT_EQ(FileTimeOfDosDateTime((0u << 9 | 1 << 5 | 1) << 16), FileTimeOfUnixSeconds(315532800));
}

TEST(ZipEntryRecords, IndexRangeCountAndCache) {
    PortableScratchFolder scratch;
    UniqueZipArchive archive = OpenFixture(scratch, {FileEntry("a.txt", "1"), FileEntry("b.txt", "22")});
    ASSERT_TRUE(archive);
    ZipEntryInfo info;
    // Index -1 asks about the archive instead of an entry: the entry count comes back in index,
    // with an empty name.
    ASSERT_EQ(ReadZipEntryInfo(*archive, -1, info), kZipEntryOk);
    EXPECT_EQ(info.index, 2);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(ReadZipEntryInfo(*archive, 2, info), kZipEntryIndexOutOfRange);
    EXPECT_EQ(ReadZipEntryInfo(*archive, -2, info), kZipEntryIndexOutOfRange);
    // For extraction -1 has no special meaning and is refused like 2, the first index past the
    // end.
    EXPECT_EQ(ExtractZipEntryToFile(*archive, -1, scratch.Ansi("x").c_str()), kZipEntryIndexOutOfRange);
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 2, scratch.Ansi("x").c_str()), kZipEntryIndexOutOfRange);

    ASSERT_EQ(ReadZipEntryInfo(*archive, 1, info), kZipEntryOk);
    EXPECT_STREQ(info.name, "b.txt");
    EXPECT_EQ(info.uncompressedSize, 2);
    // The counter rises when the archive is read, so an unchanged value after the repeated call
    // shows that nothing was fetched again.
    const std::uint64_t reads = ZipArchiveReadCount(*archive);
    ASSERT_EQ(ReadZipEntryInfo(*archive, 1, info), kZipEntryOk);
    EXPECT_EQ(ZipArchiveReadCount(*archive), reads) << "the second read comes from the cache";
    // Going back to a lower index rewinds.
    ASSERT_EQ(ReadZipEntryInfo(*archive, 0, info), kZipEntryOk);
    EXPECT_STREQ(info.name, "a.txt");
    EXPECT_GT(ZipArchiveReadCount(*archive), reads);
}

// Both payloads are plain text, so the refusal has to rest on the record's method and on flag bit
// 0, not on a failed decoding. Index and name are filled in despite the error, which lets a caller
// report the entry.
TEST(ZipEntryRecords, RefusesWhatMinizipWouldNotDecodeAndStillNamesIt) {
    FixtureEntry bzip2 = FileEntry("b.bz2", "not really bzip2");
    bzip2.method = 12;
    FixtureEntry encrypted = FileEntry("secret.txt", "scrambled");
    encrypted.method = 0;
    encrypted.flags = 0x01;
    const struct {
        FixtureEntry entry;
        std::uint32_t code;
    } cases[] = {{bzip2, kZipEntryMethodUnsupported}, {encrypted, kZipEntryEncrypted}};
    for (const auto& c : cases) {
        PortableScratchFolder scratch;
        FixtureEntry stored = FileEntry("a.txt", "1");
        stored.method = 0;
        UniqueZipArchive archive = OpenFixture(scratch, {stored, c.entry});
        ASSERT_TRUE(archive);
        ZipEntryInfo info;
        EXPECT_EQ(ReadZipEntryInfo(*archive, 1, info), c.code) << c.entry.name;
        EXPECT_EQ(info.index, 1);
        EXPECT_EQ(TextOf(info.name), c.entry.name);
        EXPECT_EQ(ExtractZipEntryToFile(*archive, 1, scratch.Ansi("b").c_str()), c.code);
        // A refused entry must not leave even an empty file at the destination.
        EXPECT_FALSE(archive_fs::PathExists(scratch.Ansi("b").c_str()));
    }
}

// Unicode Path extra field (0x7075): version 1, CRC-32 of the stored name, UTF-8 name.
std::string UnicodePathField(const std::string& storedName, const std::string& utf8, bool crcMatches = true) {
    // The CRC ties the field to the stored name. If a tool renames the entry without updating the
    // field, the CRC no longer fits and a reader can tell that the field is stale.
    std::uint32_t crc =
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), uInt(storedName.size())));
    if (!crcMatches) crc ^= 1;
    std::string data(1, '\x01');
    // Low byte first, as ZIP stores its numbers: 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i) data += char((crc >> (8 * i)) & 0xFF);
    return test::ExtraBlock(0x7075, data + utf8);
}

TEST(ZipEntryRecords, NamesAreReadAsCodePage936) {
    const std::string file936 = "\xCE\xC4\xBC\xFE.txt";  // 文件.txt
    struct Case {
        const char* what;
        std::string stored;
        std::uint32_t flags;
        std::string centralExtra;
        std::uint32_t code;
        std::string name;
    };
    // Flag 0x800 marks the stored name as UTF-8; without it the bytes pass unchanged as code page
    // 936. A Unicode Path field replaces the stored name if its CRC fits: the one made for new.txt
    // is ignored on old.txt, without an error. A name that 936 cannot hold is refused yet still
    // reported in UTF-8, and there too the field wins over x.txt. In the ill-formed name \xE9
    // opens a sequence that '.' cannot continue, so the bytes come back as stored.
    const Case cases[] = {
        {"code page 936 as stored", file936, 0, "", kZipEntryOk, file936},
        {"UTF-8 flag", "文件.txt", 0x800, "", kZipEntryOk, file936},
        {"UTF-8 flag, ASCII", "plain.txt", 0x800, "", kZipEntryOk, "plain.txt"},
        {"UTF-8 that 936 cannot hold", "smile😀.txt", 0x800, "", kZipEntryNameUnreadable, "smile😀.txt"},
        {"ill-formed UTF-8", "caf\xE9.txt", 0x800, "", kZipEntryNameUnreadable, "caf\xE9.txt"},
        {"Unicode Path field", "?.txt", 0, UnicodePathField("?.txt", "文件.txt"), kZipEntryOk, file936},
        {"Unicode Path field for another name", "old.txt", 0, UnicodePathField("new.txt", "文件.txt"), kZipEntryOk,
         "old.txt"},
        {"Unicode Path field that 936 cannot hold", "x.txt", 0, UnicodePathField("x.txt", "😀"),
         kZipEntryNameUnreadable, "😀"},
    };
    for (const Case& c : cases) {
        PortableScratchFolder scratch;
        FixtureEntry entry = FileEntry(c.stored, "x");
        entry.flags = c.flags;
        entry.centralExtra = c.centralExtra;
        UniqueZipArchive archive = OpenFixture(scratch, {entry});
        ASSERT_TRUE(archive) << c.what;
        ZipEntryInfo info;
        EXPECT_EQ(ReadZipEntryInfo(*archive, 0, info), c.code) << c.what;
        EXPECT_EQ(TextOf(info.name), c.name) << c.what;
        // The length counts bytes, not characters: 8 for the code page 936 name, 13 for the smile
        // name with its four-byte emoji.
        EXPECT_EQ(info.nameLength, c.name.size()) << c.what;
    }
}

TEST(ZipEntryRecords, AnEndRecordCountingTooFewEntriesIsDamage) {
    PortableScratchFolder scratch;
    test::WriteZipFixture(scratch.Native() / "fixture.zip", {FileEntry("a.txt", "a"), FileEntry("b.txt", "b")});
    std::string bytes = test::ReadFileBytes(scratch.Native() / "fixture.zip");
    // Searched from the back, because the end record is the last structure of the archive.
    const std::size_t end = bytes.rfind("PK\x05\x06");
    // Offsets 8 and 10 hold two 16-bit counts, low byte first. The real count is 2, so the high
    // bytes are zero already and setting the low ones is enough.
    bytes[end + 8] = bytes[end + 10] = 1;  // one entry on this disk, one in all
    test::WriteFileBytes(scratch.Native() / "fixture.zip", bytes);
    UniqueZipArchive archive(OpenZipArchive(scratch.Ansi("fixture.zip").c_str()));
    ASSERT_TRUE(archive);
    ZipEntryInfo info;
    // Entry 0 is now the last one the record admits while the directory goes on behind it, so
    // reading it already fails. The name is filled in nonetheless.
    EXPECT_EQ(ReadZipEntryInfo(*archive, 0, info), kZipEntryDirectoryDamaged);
    EXPECT_EQ(TextOf(info.name), "a.txt");
}

TEST(ZipEntryRecords, OpenFailsWithoutAnArchive) {
    PortableScratchFolder scratch;
    EXPECT_EQ(OpenZipArchive(scratch.Ansi("missing.zip").c_str()), nullptr);
    test::WriteFileBytes(scratch.Native() / "text.zip", "just text, no central directory");
    EXPECT_EQ(OpenZipArchive(scratch.Ansi("text.zip").c_str()), nullptr);
    EXPECT_EQ(OpenZipArchive(scratch.Ansi("").c_str()), nullptr) << "a folder is no archive";
}

TEST(ZipEntryExtraction, WritesDataAndReplacesExistingFiles) {
    PortableScratchFolder scratch;
    // Six full chunks of 16384 bytes and a seventh of 1696.
    const std::string big(100000, 'z');  // several 16 KB chunks
    UniqueZipArchive archive = OpenFixture(scratch, {FileEntry("small.txt", "hello"), FileEntry("big.txt", big)});
    ASSERT_TRUE(archive);
    // Longer than "hello" on purpose: if the old file were overwritten without being cut, its tail
    // would still follow.
    test::WriteFileBytes(scratch.Native() / "small.txt", "an older and longer content");
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, scratch.Ansi("small.txt").c_str()), kZipEntryOk);
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "small.txt"), "hello");
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 1, scratch.Ansi("big.txt").c_str()), kZipEntryOk);
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "big.txt"), big);
}

// The data is written beside the file it replaces, which stays as it was.
TEST(ZipEntryExtraction, CorruptedDataIsAFailureAndTheEarlierFileStays) {
    PortableScratchFolder scratch;
    FixtureEntry damaged = FileEntry("damaged.txt", "payload");
    // The data itself decodes without error; the mismatch shows up just when the checksum of the
    // whole entry is compared.
    damaged.wrongCrc = true;
    UniqueZipArchive archive = OpenFixture(scratch, {damaged});
    ASSERT_TRUE(archive);
    // A folder of its own, so that the listing below shows leftovers beside the file and not
    // fixture.zip.
    std::filesystem::create_directories(scratch.Native() / "out");
    test::WriteFileBytes(scratch.Native() / "out" / "damaged.txt", "earlier");
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, scratch.Ansi("out\\damaged.txt").c_str()), kZipEntryDataFailed);
    EXPECT_EQ(test::ListTree(scratch.Native() / "out"), std::vector<std::string>{"damaged.txt"});
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "damaged.txt"), "earlier");
}

TEST(ZipEntryExtraction, DestinationsThatCannotBeCreated) {
    PortableScratchFolder scratch;
    UniqueZipArchive archive = OpenFixture(scratch, {FileEntry("a.txt", "1")});
    ASSERT_TRUE(archive);
    // Folder, separator and 260 - size letters make 261 bytes; 259 is the most that MAX_PATH
    // leaves beside the terminating zero.
    const std::string tooLong = scratch.Ansi(std::string(260 - scratch.Ansi().size(), 'n'));
    ASSERT_GT(tooLong.size(), 259u);
    const std::string cases[] = {
        tooLong,
        scratch.Ansi("missing\\a.txt"),  // absolute: no folders are made for it
        scratch.Ansi("ends-with-separator\\"),
    };
    for (const std::string& destination : cases)
        EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, destination.c_str()), kZipEntryCannotCreateFile) << destination;
    EXPECT_TRUE(test::ListTree(scratch.Native()) == std::vector<std::string>{"fixture.zip"});
}

// Relative destinations are completed against the current folder at opening.
class RelativeDestination : public ::testing::Test {
protected:
    // Has to run before a test opens its archive, since the base folder is taken at that moment.
    // "work" lies one level down, so a path that climbs out of it lands in the scratch folder,
    // where the tests can see it.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(scratch_.Native() / "work");
        std::filesystem::current_path(scratch_.Native() / "work");
    }
    // The current folder belongs to the whole process, and Windows does not remove a folder that
    // is current, so it is put back before scratch_ is destroyed.
    void TearDown() override { std::filesystem::current_path(previous_); }

    PortableScratchFolder scratch_;
    std::filesystem::path previous_;
};

TEST_F(RelativeDestination, FoldersAreMadeLevelByLevelUnderTheBase) {
    FixtureEntry folder = FolderEntry("f1/f2/");
    UniqueZipArchive archive = OpenFixture(scratch_, {FileEntry("c.txt", "c"), folder});
    ASSERT_TRUE(archive);
    // Either separator splits levels. The missing a and a\b are made because the destination is
    // relative; an absolute one fails instead, as tested above.
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, "a\\b/c.txt"), kZipEntryOk);
    EXPECT_EQ(test::ReadFileBytes(scratch_.Native() / "work" / "a" / "b" / "c.txt"), "c");
    // A folder entry is made from its own name under the base, and the destination passed in plays
    // no part.
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 1, "ignored"), kZipEntryOk);
    EXPECT_TRUE(std::filesystem::is_directory(scratch_.Native() / "work" / "f1" / "f2"));
}

TEST_F(RelativeDestination, NoFoldersForPathsThatClimbOrCarryADrive) {
    UniqueZipArchive archive = OpenFixture(scratch_, {FileEntry("c.txt", "c")});
    ASSERT_TRUE(archive);
    // The second path shows that a destination is judged before its first folder is made: creating
    // levels one by one would leave x behind. C:up has no root, so it depends on the current
    // folder of that drive.
    for (const char* destination : {"..\\up\\c.txt", "x/../up/c.txt", "C:up\\c.txt"})
        EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, destination), kZipEntryCannotCreateFile) << destination;
    EXPECT_FALSE(std::filesystem::exists(scratch_.Native() / "up"));
    EXPECT_FALSE(std::filesystem::exists(scratch_.Native() / "work" / "x"));
}

// Such folder entries are passed over with success, so the return code does not show that nothing
// was made. "a/.." ends inside the base but is skipped as well, and not even a appears.
TEST_F(RelativeDestination, FolderEntriesThatWouldClimbMakeNothing) {
    UniqueZipArchive archive = OpenFixture(scratch_, {FolderEntry("../escaped/"), FolderEntry("a/..")});
    ASSERT_TRUE(archive);
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, "x"), kZipEntryOk);
    EXPECT_EQ(ExtractZipEntryToFile(*archive, 1, "x"), kZipEntryOk);
    EXPECT_TRUE(test::ListTree(scratch_.Native()) == (std::vector<std::string>{"fixture.zip", "work"}));
}

TEST(EnsureRelativeFolders, CreatesEachLevelShortestFirst) {
    PortableScratchFolder scratch;
    // The base is passed with its closing separator, as the relative part is given without one.
    const std::string base = scratch.Ansi() + "\\";
    EnsureRelativeFolders(base, "a\\b/c");
    EnsureRelativeFolders(base, "a\\b/c");  // existing levels are passed over
    EnsureRelativeFolders(base, "");
    EXPECT_TRUE(test::ListTree(scratch.Native()) == (std::vector<std::string>{"a", "a/b", "a/b/c"}));
}

}  // namespace
}  // namespace sfx
