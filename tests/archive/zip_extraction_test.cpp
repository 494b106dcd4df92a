// Whole-archive runs of the component ZIP压缩: results, events, what lands on disk.
#include <gtest/gtest.h>

#include "archive/archive_file_system.h"
#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"
#include "archive_test_support.h"

namespace sfx {
namespace {

using test::FileEntry;
using test::FixtureEntry;
using test::FolderEntry;
using test::ProgressRecorder;
using test::PortableScratchFolder;

using Percentages = std::vector<std::int32_t>;
using Tree = std::vector<std::string>;

// One archive extracted into a folder "out" of a scratch folder.
class ExtractionRun : public ::testing::Test {
protected:
    std::int32_t Extract(const std::vector<FixtureEntry>& entries, const std::string& target = "") {
        test::WriteZipFixture(archivePath(), entries);
        return ExtractFixture(target);
    }
    // Runs on whatever a.zip holds now, so a test can damage the archive first or leave it out.
    // The component is new on each call, but the recorder keeps its events until a test resets it.
    std::int32_t ExtractFixture(const std::string& target = "") {
        ZipArchiveComponent component(&recorder);
        const std::string folder = target.empty() ? scratch.Ansi("out") : target;
        return component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), folder.c_str());
    }
    std::filesystem::path archivePath() const { return scratch.Native() / "a.zip"; }
    std::filesystem::path out() const { return scratch.Native() / "out"; }

    PortableScratchFolder scratch;
    ProgressRecorder recorder;
};

// The fraction is formed first and then multiplied by 100 in double: 29 of 100 gives
// 28.999999999999996, cut to 28, where integer arithmetic would give 29. A total of zero gives 0
// and not a division by zero.
TEST(ProgressPercentage, TruncatesTheDoubleProduct) {
    EXPECT_EQ(ProgressPercentage(0, 0), 0);
    EXPECT_EQ(ProgressPercentage(1, 3), 33);
    EXPECT_EQ(ProgressPercentage(2, 3), 66);
    EXPECT_EQ(ProgressPercentage(29, 100), 28);
    EXPECT_EQ(ProgressPercentage(57, 100), 56);
    EXPECT_EQ(ProgressPercentage(7, 7), 100);
}

TEST(EnsureTrailingSeparator, CountsDoubleByteCharactersWhole) {
    // 0x95 begins a double-byte character, so the 0x5C behind it belongs to that character and a
    // separator still has to be added. A look at the last byte alone would miss this.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\a", "C:\\a\\"},
        {"C:\\a\\", "C:\\a\\"},
        {"", "\\"},
        {"C:\\\x95\x5C", "C:\\\x95\x5C\\"},  // ends in a character whose second byte is 0x5C
    };
    // Each pair is copied, because EnsureTrailingSeparator changes its argument in place and the
    // table is const.
    for (auto [path, expected] : cases) {
        EnsureTrailingSeparator(path);
        EXPECT_EQ(path, expected);
    }
}

TEST(ZipSignature, TestsTheFirst32Bytes) {
    // In a local header, bytes 24 and 25 are the upper half of the uncompressed size, 26 and 27
    // the name length. Read together as one signed little-endian number, they have to be positive:
    // 1 << 16 is a one-byte name, 1 is a size of 65536.
    auto header = [](std::uint32_t bytes24to27) {
        std::string bytes("PK\x03\x04", 4);
        bytes.resize(32, '\0');
        for (int i = 0; i < 4; ++i) bytes[24 + i] = char(bytes24to27 >> (8 * i));
        return bytes;
    };
    EXPECT_TRUE(HasZipSignature(header(1u << 16)));          // a 1-byte name, size 0 (a folder entry)
    EXPECT_TRUE(HasZipSignature(header(1)));                 // empty name, size of 65536 or more
    EXPECT_FALSE(HasZipSignature(header(0)));                // empty name, small size
    EXPECT_FALSE(HasZipSignature(header(0x80000000u)));      // negative
    EXPECT_FALSE(HasZipSignature(header(1u << 16).substr(0, 31)));
    // This header would pass but for its signature, so the refusal comes down to bytes 2 and 3.
    std::string end = header(1u << 16);
    end[2] = 5, end[3] = 6;
    EXPECT_FALSE(HasZipSignature(end));

    PortableScratchFolder scratch;
    EXPECT_FALSE(CheckZipSignature(scratch.Ansi("missing.zip").c_str()));
    test::WriteZipFixture(scratch.Native() / "folder-first.zip", {FolderEntry("d/"), FileEntry("d/a", "a")});
    EXPECT_TRUE(CheckZipSignature(scratch.Ansi("folder-first.zip").c_str()));
}

// An event follows each finished entry and carries the share that was done before that entry: 0/3,
// 1/3, 2/3. The final 100 is sent after the last one. The 0 here therefore arrives when d/ has
// already been made.
TEST_F(ExtractionRun, ThreeEntries) {
    EXPECT_EQ(Extract({FolderEntry("d/"), FileEntry("d/a.txt", "alpha"), FileEntry("b.txt", "beta")}), 1);
    EXPECT_EQ(recorder.percentages, (Percentages{0, 33, 66, 100}));
    EXPECT_EQ(test::ListTree(out()), (Tree{"b.txt", "d", "d/a.txt"}));
    EXPECT_EQ(test::ReadFileBytes(out() / "d" / "a.txt"), "alpha");
}

TEST_F(ExtractionRun, HundredEntriesStepWithTheTruncatedPercentage) {
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 100; ++i) entries.push_back(FileEntry("f" + std::to_string(i), std::to_string(i)));
    EXPECT_EQ(Extract(entries), 1);
    // One event for each entry and the final one. Entry 29 repeats 28, because its product falls
    // just short of 29, and entry 30 gives 30, so the value 29 is skipped.
    ASSERT_EQ(recorder.percentages.size(), 101u);
    EXPECT_EQ(Percentages(recorder.percentages.begin() + 27, recorder.percentages.begin() + 31),
              (Percentages{27, 28, 28, 30}));
    EXPECT_EQ(recorder.percentages.back(), 100);
    EXPECT_EQ(recorder.percentages[99], 99);
}

TEST_F(ExtractionRun, ArchiveListingNothing) {
    test::WriteArchiveListingNothing(archivePath());
    EXPECT_EQ(ExtractFixture(), 1);
    // With no entries a single 0 is sent and no 100 follows, yet the run counts as complete.
    EXPECT_EQ(recorder.percentages, Percentages{0});
    EXPECT_TRUE(std::filesystem::is_directory(out()));
}

TEST_F(ExtractionRun, MissingArchiveAndNullArguments) {
    // No a.zip has been written here. A missing archive gives -1 and leaves the target folder
    // unmade, while one that exists but cannot be opened gives 0 with the folder made, as the next
    // test shows.
    EXPECT_EQ(ExtractFixture(), -1);
    EXPECT_EQ(recorder.percentages, Percentages{0});
    EXPECT_FALSE(std::filesystem::exists(out()));

    // Null arguments are refused before the first event: this recorder stays empty, although the
    // same missing archive has just produced a 0 above.
    ProgressRecorder silent;
    ZipArchiveComponent component(&silent);
    EXPECT_EQ(component.ExtractZipToFolder(nullptr, scratch.Ansi("out").c_str()), -1);
    EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), nullptr), -1);
    EXPECT_TRUE(silent.percentages.empty());
}

TEST_F(ExtractionRun, ArchivesThatFailBeforeTheEntries) {
    const std::string bytesOfEndRecord("PK\x05\x06", 4);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The third case has to pass the signature test to fail at the directory: 10 + 22 bytes make
    // the required 32, and bytes 24 to 27 read 0x01010101, which is positive. Its length is
    // spelled out because the literal contains zero bytes.
    const Case cases[] = {
        {"shorter than 32 bytes", "PK\x03\x04"},
        {"begins with an end record", bytesOfEndRecord + std::string(40, '\0')},
        {"a local header but no directory", std::string("PK\x03\x04\x0A\0\0\0\0\0", 10) + std::string(22, '\x01')},
    };
    for (const Case& c : cases) {
        recorder.percentages.clear();
        test::WriteFileBytes(archivePath(), c.bytes);
        EXPECT_EQ(ExtractFixture(scratch.Ansi("new\\levels")), 0) << c.what;
        EXPECT_EQ(recorder.percentages, Percentages{0}) << c.what;
        // The target folder is made before the archive is even read.
        EXPECT_TRUE(std::filesystem::is_directory(scratch.Native() / "new" / "levels")) << c.what;
    }
}

TEST_F(ExtractionRun, TargetWithOrWithoutSeparatorAndNestedNewLevels) {
    test::WriteZipFixture(archivePath(), {FileEntry("x.txt", "x")});
    EXPECT_EQ(ExtractFixture(scratch.Ansi("one\\two\\three")), 1);
    // The second run meets the folders and the x.txt of the first; the tree must show one copy and
    // no extra level.
    EXPECT_EQ(ExtractFixture(scratch.Ansi("one\\two\\three\\")), 1);
    EXPECT_EQ(test::ListTree(scratch.Native() / "one"), (Tree{"two", "two/three", "two/three/x.txt"}));
}

TEST_F(ExtractionRun, TargetThatCannotBeCreated) {
    test::WriteZipFixture(archivePath(), {FileEntry("x.txt", "x")});
    // A file stands where the parent folder should be, so the level below it cannot be made. The
    // run ends with 0, after the first event.
    test::WriteFileBytes(scratch.Native() / "file", "a file where a folder should be");
    EXPECT_EQ(ExtractFixture(scratch.Ansi("file\\sub")), 0);
    EXPECT_EQ(recorder.percentages, Percentages{0});
}

TEST_F(ExtractionRun, ExistingReadOnlyFileIsReplacedAndFilesEndWritable) {
    std::filesystem::create_directories(out());
    test::WriteFileBytes(out() / "a.txt", "old");
    ASSERT_TRUE(archive_fs::SetPathAttributes(scratch.Ansi("out\\a.txt").c_str(), archive_fs::kReadOnlyAttribute));
    EXPECT_EQ(Extract({FileEntry("a.txt", "new"), FileEntry("b.txt", "b")}), 1);
    EXPECT_EQ(test::ReadFileBytes(out() / "a.txt"), "new");
    // a.txt stands for a replaced file, b.txt for a new one. Both entries carry default attributes
    // that map to read-only, so it is the run that leaves them writable.
    for (const char* name : {"a.txt", "b.txt"}) {
        const auto perms = std::filesystem::status(out() / name).permissions();
        EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none) << name;
    }
}

// The failing entry stands in the middle: the file before it stays, the one after it is not
// written. first.txt reports 0, the failing entry reports nothing, and the final 100 still comes.
// A 100 therefore says that the run is over, not that it succeeded.
TEST_F(ExtractionRun, FailuresPartWayEndWithZeroAfterAFinalHundred) {
    FixtureEntry damaged = FileEntry("damaged.txt", "payload");
    damaged.wrongCrc = true;
    FixtureEntry slashFile = FileEntry("looks-like-a-folder/", "");
    slashFile.externalAttributes = 0;
    struct Case {
        const char* what;
        FixtureEntry entry;
        Tree left;
    };
    // Without folder bits the name with the slash is handled as a file, and no file can be created
    // at such a path. A file entry does not bring its folder along either, so nofolder/ would need
    // an entry of its own.
    const Case cases[] = {
        {"a CRC-32 mismatch", damaged, {"first.txt"}},
        {"a name ending in '/' without folder bits", slashFile, {"first.txt"}},
        {"a file in a folder without a folder entry", FileEntry("nofolder/x.txt", "x"), {"first.txt"}},
        {"a '..' component", FileEntry("d/../../escaped.txt", "x"), {"first.txt"}},
    };
    for (const Case& c : cases) {
        recorder.percentages.clear();
        // The cases share one scratch folder, so what the previous one left has to go first.
        test::RemoveTree(out());
        EXPECT_EQ(Extract({FileEntry("first.txt", "1"), c.entry, FileEntry("last.txt", "3")}), 0) << c.what;
        EXPECT_EQ(recorder.percentages, (Percentages{0, 100})) << c.what;
        Tree left = c.left;
        std::sort(left.begin(), left.end());
        EXPECT_EQ(test::ListTree(out()), left) << c.what;
        // From out, d/../../escaped.txt leads into the scratch folder, so counting everything
        // there would reveal a file written outside the target.
        EXPECT_EQ(test::ListTree(scratch.Native()).size(), left.size() + 2) << c.what;  // a.zip, out
    }
}

TEST_F(ExtractionRun, AnEntryThatCannotBeReadEndsTheRunWithZero) {
    FixtureEntry bzip2 = FileEntry("b.bz2", "not decoded here");
    bzip2.method = 12;
    FixtureEntry encrypted = FileEntry("secret.txt", "scrambled");
    encrypted.flags = 0x01;
    FixtureEntry emoji = FileEntry("smile\xF0\x9F\x98\x80.txt", "x");  // UTF-8 that 936 cannot hold
    emoji.flags = 0x800;
    const struct {
        FixtureEntry entry;
        std::uint32_t code;
    } cases[] = {
        {bzip2, kZipEntryMethodUnsupported},
        {encrypted, kZipEntryEncrypted},
        {emoji, kZipEntryNameUnreadable},
    };
    for (const auto& c : cases) {
        recorder.percentages.clear();
        test::RemoveTree(out());
        FixtureEntry first = FileEntry("a.txt", "a"), entry = c.entry, last = FileEntry("c.txt", "c");
        // Stored data: the fixture writer lays out foreign entries raw.
        first.method = last.method = 0;
        // Deflate (8) becomes stored, while bzip2 keeps its 12, the very thing that case is about.
        if (entry.method == 8) entry.method = 0;
        test::WriteZipFixture(archivePath(), {first, entry, last});
        // Optional, as the other runs leave it out. It tells which entry ended the run and why,
        // where the return value is a plain 0.
        ExtractionFailure failure;
        ZipArchiveComponent component(&recorder);
        EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), scratch.Ansi("out").c_str(), &failure),
                  0)
            << c.entry.name;
        EXPECT_EQ(recorder.percentages, (Percentages{0, 100})) << c.entry.name;
        EXPECT_EQ(test::ListTree(out()), Tree{"a.txt"}) << c.entry.name;
        EXPECT_EQ(failure.kind, ExtractionFailure::Kind::EntryUnreadable) << c.entry.name;
        EXPECT_EQ(failure.entryIndex, 1);
        EXPECT_EQ(failure.entryCode, c.code) << c.entry.name;
        EXPECT_EQ(failure.entryName, c.entry.name);
    }
}

TEST_F(ExtractionRun, DotPartsAreTheFolderTheyStandIn) {
    // What bsdtar and Windows' tar.exe write for "archive ." .
    EXPECT_EQ(Extract({FolderEntry("./"), FolderEntry("./a/"), FileEntry("./a/one.txt", "1"), FileEntry("./b.txt", "b"),
                       FolderEntry("c/./d/."), FileEntry("c/./d/./two.txt", "2")}),
              1);
    // c has no entry of its own: a folder entry brings its missing upper levels along, which a
    // file entry does not. The single dots leave no level behind.
    EXPECT_EQ(test::ListTree(out()), (Tree{"a", "a/one.txt", "b.txt", "c", "c/d", "c/d/two.txt"}));
    EXPECT_EQ(test::ReadFileBytes(out() / "c" / "d" / "two.txt"), "2");
}

TEST_F(ExtractionRun, UtfEightNamesAreWrittenAsCodePage936) {
    FixtureEntry folder = FolderEntry("中文目录/"), file = FileEntry("中文目录/文件.txt", "text");
    folder.flags = file.flags = 0x800;
    EXPECT_EQ(Extract({folder, file}), 1);
    const std::string path936 = "\xD6\xD0\xCE\xC4\xC4\xBF\xC2\xBC\\\xCE\xC4\xBC\xFE.txt";  // 中文目录\文件.txt
    // Looked up by its code page 936 bytes, two to a Chinese character, which a name written out
    // as raw UTF-8 would not match.
    EXPECT_TRUE(archive_fs::PathExists((scratch.Ansi("out\\") + path936).c_str()));
    EXPECT_EQ(test::ListTree(out()).size(), 2u);
}

TEST_F(ExtractionRun, DamagedDirectoryEndsWithZero) {
    // The counts become 2 and 4. With 2, b.txt is the last one counted while the directory goes on
    // behind it, so it is refused unwritten. With 4, all three files are written before the fourth
    // turns out to be missing.
    const struct {
        const char* what;
        int countChange;
        Tree left;
    } cases[] = {
        // Found at the last entry it counts.
        {"an end record counting one entry too few", -1, {"a.txt"}},
        {"an end record counting one entry too many", +1, {"a.txt", "b.txt", "c.txt"}},
    };
    for (const auto& c : cases) {
        test::RemoveTree(out());
        test::WriteZipFixture(archivePath(),
                              {FileEntry("a.txt", "a"), FileEntry("b.txt", "b"), FileEntry("c.txt", "c")});
        std::string bytes = test::ReadFileBytes(archivePath());
        const std::size_t end = bytes.rfind("PK\x05\x06");
        // Low bytes of the two 16-bit counts, for this disk and in all; the high bytes are zero
        // for so few entries.
        bytes[end + 8] = bytes[end + 10] = char(3 + c.countChange);
        test::WriteFileBytes(archivePath(), bytes);
        EXPECT_EQ(ExtractFixture(), 0) << c.what;
        EXPECT_EQ(test::ListTree(out()), c.left) << c.what;
    }
}

// A stop after an entry ends the run there without the final event; after
// the last entry it comes too late, and the run ends as a complete one.
TEST_F(ExtractionRun, HandlerAnsweringStopEndsTheRunAfterTheEntry) {
    // Events are counted from 1. As each follows its entry, a Stop at event 2 leaves two files.
    const struct {
        std::size_t stopAt;  // the event answered with Stop
        Percentages percentages;
        Tree left;
    } cases[] = {
        {1, {0}, {"a.txt"}},
        {2, {0, 33}, {"a.txt", "b.txt"}},
        {3, {0, 33, 66, 100}, {"a.txt", "b.txt", "c.txt"}},
    };
    for (const auto& c : cases) {
        test::RemoveTree(out());
        recorder = ProgressRecorder();
        // Answers are given in the order of the events: stopAt 2 makes Nothing, Stop.
        recorder.answers.assign(c.stopAt, ProgressAnswer::Nothing);
        recorder.answers.back() = ProgressAnswer::Stop;
        // A stop is not a failure, so the result is 1 in all three cases.
        EXPECT_EQ(Extract({FileEntry("a.txt", "a"), FileEntry("b.txt", "b"), FileEntry("c.txt", "c")}), 1);
        EXPECT_EQ(recorder.percentages, c.percentages) << c.stopAt;
        EXPECT_EQ(test::ListTree(out()), c.left) << c.stopAt;
    }
}

// Chunks of 16384 bytes: a 40000-byte entry is written in three pieces.
TEST_F(ExtractionRun, DataEventsCountTheWholeArchivesBytesThroughEachEntry) {
    const std::string large(40000, 'x');
    EXPECT_EQ(Extract({FolderEntry("d/"), FileEntry("d/large", large), FileEntry("small", std::string(1000, 'y'))}), 1);
    using Written = ProgressRecorder::Written;
    // The first number runs on across entries: large ends at 40000 and the single piece of small
    // brings it to 41000. The total is 40000 + 1000, as the folder has no data.
    EXPECT_EQ(recorder.writes, (std::vector<Written>{{16384, 41000}, {32768, 41000}, {40000, 41000}, {41000, 41000}}));
    EXPECT_EQ(recorder.percentages, (Percentages{0, 33, 66, 100}));
}

TEST(WrittenPercentage, TruncatesAndStaysWithin100) {
    EXPECT_EQ(WrittenPercentage(0, 0), 0);
    EXPECT_EQ(WrittenPercentage(29, 100), 28);
    // Both counts have a zero lower half, so arithmetic cut to 32 bits would see 0 of 0 and not
    // give 75.
    EXPECT_EQ(WrittenPercentage(std::uint64_t(3) << 32, std::uint64_t(4) << 32), 75);
    EXPECT_EQ(WrittenPercentage(101, 100), 100);  // an entry longer than its record said
}

// Stopped inside an entry: the entries before it stay, its partly written file
// goes (a read-only one too), nothing after it is written, and no event follows.
TEST_F(ExtractionRun, StopInsideAnEntryRemovesItsPartlyWrittenFile) {
    // a.txt takes pieces 1 and 2 (up to 16384 and 20000), large.bin pieces 3 to 6 (up to 16384,
    // 32768, 49152 and 50000). The percentage 0 is sent once a.txt is finished, so a stop at piece
    // 1 leaves no percentage at all.
    const struct {
        const char* what;
        std::uint32_t attributes;
        std::size_t stopAtWrite;
        Percentages percentages;
        Tree left;
    } cases[] = {
        {"in the first entry", test::kDosArchive, 1, {}, {}},
        {"in the second entry", test::kDosArchive, 3, {0}, {"a.txt"}},
        {"in a read-only entry", test::kDosArchive | 0x01, 3, {0}, {"a.txt"}},
        {"at its last piece", test::kDosArchive, 6, {0}, {"a.txt"}},
    };
    for (const auto& c : cases) {
        test::RemoveTree(out());
        recorder = ProgressRecorder();
        recorder.stopAtWrite = c.stopAtWrite;
        FixtureEntry large = FileEntry("large.bin", std::string(50000, 'z'));
        large.externalAttributes = c.attributes;
        EXPECT_EQ(Extract({FileEntry("a.txt", std::string(20000, 'a')), large, FileEntry("c.txt", "c")}), 1)
            << c.what;
        // The piece answered with a stop is the last one reported.
        EXPECT_EQ(recorder.writes.size(), c.stopAtWrite) << c.what;
        EXPECT_EQ(recorder.percentages, c.percentages) << c.what;
        EXPECT_EQ(test::ListTree(out()), c.left) << c.what;
    }
}

// Over an earlier installation, wherever a stop or a failing entry ends the
// run, every file is whole, old or new, none is missing and nothing is left
// beside them (a stop at an entry's last piece keeps its old copy too).
TEST_F(ExtractionRun, EarlierFilesStayWholeWhereverTheRunEnds) {
    const std::vector<std::string> names = {"a.txt", "d/b.bin", "d/c.bin", "e.txt"};
    // The letter before the four-character extension fills the file: 'a' for a.txt, 'b' for
    // d/b.bin. Old content is 10000 bytes longer and ends differently, so a mixed or shortened
    // file equals neither version.
    auto content = [](const std::string& name, bool fresh) {
        return std::string(fresh ? 20000 : 30000, name[name.size() - 5]) + (fresh ? "new" : "old");
    };
    // A new file has 20003 bytes and comes in two pieces, so pieces 3 and 4 belong to d/b.bin and
    // 5 opens d/c.bin. At piece 4 the new data is complete, yet the old copy stays: the
    // replacement waits for the answer to the last piece.
    const struct {
        const char* what;
        std::size_t stopAtWrite;  // 0: no stop
        bool damagedC;
        std::int32_t result;
        std::size_t renewed;      // how many of `names`, from the first, are new
    } cases[] = {
        {"stop in the first entry", 1, false, 1, 0},
        {"stop in the second entry", 3, false, 1, 1},
        {"stop at the second entry's last piece", 4, false, 1, 1},
        {"stop in the third entry", 5, false, 1, 2},
        {"the third entry fails its CRC-32", 0, true, 0, 2},
        {"no stop", 0, false, 1, 4},
    };
    for (const auto& c : cases) {
        test::RemoveTree(out());
        std::filesystem::create_directories(out() / "d");
        for (const std::string& name : names) test::WriteFileBytes(out() / name, content(name, false));
        recorder = ProgressRecorder();
        recorder.stopAtWrite = c.stopAtWrite;
        std::vector<FixtureEntry> entries = {FolderEntry("d/")};
        for (const std::string& name : names) entries.push_back(FileEntry(name, content(name, true)));
        // d/ is entry 0, so index 3 is the third name, d/c.bin.
        entries[3].wrongCrc = c.damagedC;
        EXPECT_EQ(Extract(entries), c.result) << c.what;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(test::ReadFileBytes(out() / names[i]), content(names[i], i < c.renewed)) << c.what << names[i];
        EXPECT_EQ(test::ListTree(out()), (Tree{"a.txt", "d", "d/b.bin", "d/c.bin", "e.txt"})) << c.what;
    }
}

TEST_F(ExtractionRun, TrueOrNoAnswerNeverStops) {
    // An explicit Continue has the same effect as giving no answer.
    recorder.answers = {ProgressAnswer::Continue, ProgressAnswer::Nothing};
    EXPECT_EQ(Extract({FileEntry("a.txt", "a"), FileEntry("b.txt", "b"), FileEntry("c.txt", "c")}), 1);
    EXPECT_EQ(recorder.percentages, (Percentages{0, 33, 66, 100}));
}

// A handler that reports its window as gone gets no percentages, but the extraction itself goes on
// and still returns 1.
TEST_F(ExtractionRun, NoEventsOnceTheComponentWindowIsGone) {
    struct Gone : ProgressRecorder {
        bool ComponentWindowExists() const override { return false; }
    } gone;
    test::WriteZipFixture(archivePath(), {FileEntry("a.txt", "a")});
    ZipArchiveComponent component(&gone);
    EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), scratch.Ansi("out").c_str()), 1);
    EXPECT_TRUE(gone.percentages.empty());
}

TEST_F(ExtractionRun, DoubleByteFolderNameIsOneLevel) {
    // Splitting at the byte 0x5C would cut the character in two and look for a folder named by its
    // first byte alone. The name has to pass whole through both the folder entry and the path of
    // the file in it.
    const std::string folder = "\x95\x5C";  // a code page 936 character whose second byte is '\'
    EXPECT_EQ(Extract({FolderEntry(folder + "/"), FileEntry(folder + "/a.txt", "a")}), 1);
    EXPECT_TRUE(archive_fs::PathExists((scratch.Ansi("out\\") + folder + "\\a.txt").c_str()));
    ASSERT_EQ(test::ListTree(out()).size(), 2u) << "one folder and its file";
}

}  // namespace
}  // namespace sfx
