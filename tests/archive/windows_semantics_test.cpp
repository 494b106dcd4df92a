// What Windows itself reports after an extraction: attributes, the three file
// times, replacing read-only files, files held open by someone else.
#include <windows.h>

#include <gtest/gtest.h>

#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"
#include "archive_test_support.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

using test::FileEntry;
using test::FixtureEntry;
using test::PortableScratchFolder;

// The high half is widened to 64 bits before the shift, because shifting a 32-bit DWORD by 32 is
// undefined. The result counts 100 ns steps, the unit FileTimeOfUnixSeconds answers in, so the two
// compare directly.
std::uint64_t AsCount(const FILETIME& time) { return std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

// The result is empty when opening fails, so callers assert on it before dereferencing. They
// declare the scratch folder ahead of the archive: locals die in reverse order, which closes the
// archive before the folder object goes.
UniqueZipArchive OpenFixture(const PortableScratchFolder& scratch, const std::vector<FixtureEntry>& entries) {
    test::WriteZipFixture(scratch.Native() / "fixture.zip", entries);
    return UniqueZipArchive(OpenZipArchive(scratch.Ansi("fixture.zip").c_str()));
}

TEST(WindowsSemantics, AttributesAndTheThreeTimesAsTheSystemReportsThem) {
    PortableScratchFolder scratch;
    FixtureEntry timed = FileEntry("timed.txt", "t");
    timed.externalAttributes = test::kUnixFile0644;
    // Flag bits 1, 2 and 4 announce modification, access and creation, and the values follow in
    // that order. Three distinct times make a swap visible.
    timed.localExtra = test::ExtendedTimestampBlock(0x07, {1000000000, 1100000000, 1200000000});
    FixtureEntry hidden = FileEntry("hidden.txt", "h");
    hidden.externalAttributes = test::kUnixFile0644 | 0x06;  // hidden, system
    UniqueZipArchive archive = OpenFixture(scratch, {FileEntry("dos.txt", "d"), timed, hidden});
    ASSERT_TRUE(archive);
    struct Case {
        const char* name;
        DWORD attributes;
    };
    // Rows stand in the order of the entries written above, since the loop uses one index for both
    // the table and the archive.
    const Case cases[] = {
        {"dos.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},  // 0xA1 as created
        {"timed.txt", FILE_ATTRIBUTE_ARCHIVE},                          // 0x80: Windows adds the archive bit
        {"hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
    };
    for (std::int32_t index = 0; index < 3; ++index) {
        const std::string path = scratch.Ansi(cases[index].name);
        ASSERT_EQ(ExtractZipEntryToFile(*archive, index, path.c_str()), kZipEntryOk);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // Windows reports NORMAL (0x80) just for a file with no other attribute, so it is masked
        // out and the table lists the remaining bits.
        EXPECT_EQ(attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL), cases[index].attributes) << cases[index].name;
    }

    // The creation time is compared with what the system keeps for a file
    // given the same times directly: wine on a Linux file system keeps none
    // of its own.
    auto fileTime = [](std::int64_t seconds) {
        const std::uint64_t count = FileTimeOfUnixSeconds(seconds);
        return FILETIME{DWORD(count), DWORD(count >> 32)};
    };
    // SetFileTime takes creation, access, modification, the reverse of the order in the extra
    // field.
    const FILETIME times[] = {fileTime(1200000000), fileTime(1100000000), fileTime(1000000000)};
    test::WriteFileBytes(scratch.Native() / "probe.txt", "p");
    FILETIME keptCreation;
    {
        // Opened without sharing, so the block has to close this handle before the file is opened
        // again for reading below.
        UniqueFile probe(CreateFileA(scratch.Ansi("probe.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(probe);
        ASSERT_TRUE(SetFileTime(probe.get(), &times[0], &times[1], &times[2]));
    }
    UniqueFile file(CreateFileA(scratch.Ansi("timed.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    UniqueFile probe(CreateFileA(scratch.Ansi("probe.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file && probe);
    FILETIME creation, access, modification;
    ASSERT_TRUE(GetFileTime(file.get(), &creation, &access, &modification));
    ASSERT_TRUE(GetFileTime(probe.get(), &keptCreation, nullptr, nullptr));
    EXPECT_EQ(AsCount(modification), FileTimeOfUnixSeconds(1000000000));
    EXPECT_EQ(AsCount(access), FileTimeOfUnixSeconds(1100000000));
    EXPECT_EQ(AsCount(creation), AsCount(keptCreation));
}

// A default FileEntry maps to a read-only file, as dos.txt shows above, and ExtractZipEntryToFile
// leaves it so. A whole run goes further: it replaces a read-only, hidden target and clears those
// bits from the result.
TEST(WindowsSemantics, RunReplacesReadOnlyFilesAndLeavesThemNormal) {
    PortableScratchFolder scratch;
    test::WriteZipFixture(scratch.Native() / "a.zip", {FileEntry("a.txt", "new")});
    CreateDirectoryA(scratch.Ansi("out").c_str(), nullptr);
    test::WriteFileBytes(scratch.Native() / "out" / "a.txt", "old");
    const std::string path = scratch.Ansi("out\\a.txt");
    // Set after "old" is written, since a read-only file refuses to be opened for writing.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ZipArchiveComponent component;
    EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), scratch.Ansi("out").c_str()), 1);
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "a.txt"), "new");
    // Normal: wine reports the archive bit with it, Windows reports 0x80.
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
}

// The held file fails the single extraction with a code of its own and the whole run with 0; the
// old content survives both.
TEST(WindowsSemantics, FileHeldOpenWithoutSharingCannotBeReplaced) {
    PortableScratchFolder scratch;
    test::WriteZipFixture(scratch.Native() / "a.zip", {FileEntry("a.txt", "new")});
    CreateDirectoryA(scratch.Ansi("out").c_str(), nullptr);
    test::WriteFileBytes(scratch.Native() / "out" / "a.txt", "old");
    const std::string path = scratch.Ansi("out\\a.txt");
    UniqueFile holder(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    {
        UniqueZipArchive archive(OpenZipArchive(scratch.Ansi("a.zip").c_str()));
        ASSERT_TRUE(archive);
        EXPECT_EQ(ExtractZipEntryToFile(*archive, 0, path.c_str()), kZipEntryCannotCreateFile);
    }
    ZipArchiveComponent component;
    EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), scratch.Ansi("out").c_str()), 0);
    // The holder shares nothing, so the file cannot be opened for the final read until it is
    // released.
    holder.reset();
    EXPECT_EQ(test::ReadFileBytes(scratch.Native() / "out" / "a.txt"), "old");
}

TEST(WindowsSemantics, ArchiveStaysReadableButNotWritableWhileOpen) {
    PortableScratchFolder scratch;
    test::WriteZipFixture(scratch.Native() / "a.zip", {FileEntry("a.txt", "a")});
    const std::string path = scratch.Ansi("a.zip");
    UniqueZipArchive archive(OpenZipArchive(path.c_str()));
    ASSERT_TRUE(archive);
    // This handle shares reading alone, so it opens just when the archive's own handle admits
    // readers and holds no write access.
    UniqueFile reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader);
    // The writer offers to share reading and writing, so its sharing mode does not conflict with
    // the open readers; the write access it asks for is what gets refused.
    UniqueFile writer(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
}

// Windows counts a path against its limit in UTF-16 units: 60 Hangul
// syllables (which code page 936 lacks and the text carries as escapes of six
// bytes each) are 60 of them, and a file in such a folder is written.
TEST(WindowsSemantics, PathsAreMeasuredAsWindowsCountsThem) {
    PortableScratchFolder scratch;
    const std::wstring hangul(60, L'\uD55C');
    const std::wstring folder = WideOf(scratch.Ansi()) + L"\\" + hangul;
    // The wide call is needed because code page 936 has no bytes for these syllables.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    test::WriteZipFixture(scratch.Native() / "a.zip", {FileEntry("x.txt", "x")});
    const AnsiText target = Cp936Of(folder);
    // The 60 escapes alone take 360 bytes, more than the 260 of MAX_PATH, while the real folder
    // adds just 61 units to the scratch path. A limit applied to the bytes would refuse this
    // target.
    ASSERT_GT(target.size(), 300u);
    ZipArchiveComponent component;
    EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), target.c_str()), 1);
    // Looked up by its wide name, which shows that the escapes were turned back into the Hangul
    // folder.
    EXPECT_NE(GetFileAttributesW((folder + L"\\x.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace sfx
