#include "plans/uninstall_record.h"
#include "stub/process/load_package.h"

#include <gtest/gtest.h>

#include "package/integrity.h"
#include "package/package_reader.h"
#include "package/package_scan.h"
#include "support/package_fixture.h"

namespace sfx {
namespace {

using test::TestSalt;

// Includes the root: cases below replace its first four letters to get HKCU or HKCR, and its last
// three to respell App.
const std::string kKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App";

// The parsed settings stay unfilled here: the raw settingsText is written, and loading parses it.
// The shortcut and the program go together, and the program must lie below the folder, or the
// parser refuses the text.
UninstallRecord SampleRecord() {
    UninstallRecord record;
    record.softwareName = "App";
    record.processesToEnd = "app.exe,helper.exe";
    record.settingsText = "uninstall=1\r\nversion=1.2\r\npublisher=Me\r\n";
    record.folder = "C:\\Program Files\\";
    record.keyRoot = UninstallKeyRoot::User;
    record.shortcut = "C:\\Users\\me\\Desktop\\App.lnk";
    record.program = "C:\\Program Files\\App\\App.exe";
    record.files = {"App\\App.exe", "App\\\xCE\xC4\xB5\xB5\\\xCB\xB5\xC3\xF7.txt"};  // 文档\说明.txt
    record.dirs = {"App\\", "App\\\xCE\xC4\xB5\xB5\\"};
    return record;
}

// The order is fixed: folder, key, link, program, files, folders, with CR LF after each line. The
// software name shows only inside the key, and the processes and settings not at all; the package
// carries those besides this text.
TEST(UninstallRecord, TheTextIsKeyValueLines) {
    EXPECT_EQ(UninstallRecordText(SampleRecord()),
              "folder=C:\\Program Files\\\r\n"
              "key=HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App\r\n"
              "shortcut=C:\\Users\\me\\Desktop\\App.lnk\r\n"
              "program=C:\\Program Files\\App\\App.exe\r\n"
              "file=App\\App.exe\r\n"
              "file=App\\\xCE\xC4\xB5\xB5\\\xCB\xB5\xC3\xF7.txt\r\n"
              "dir=App\\\r\n"
              "dir=App\\\xCE\xC4\xB5\xB5\\\r\n");
}

TEST(UninstallRecord, ThePackageReadsBackWhole) {
    const UninstallRecord written = SampleRecord();
    const ByteBuffer package = BuildUninstallRecordPackage(written, TestSalt());
    UninstallRecord read;
    ASSERT_EQ(LoadUninstallRecord(package, TestSalt(), read), PackageLoadResult::Loaded);
    EXPECT_EQ(read.softwareName, written.softwareName);
    EXPECT_EQ(read.processesToEnd, written.processesToEnd);
    EXPECT_EQ(read.settingsText, written.settingsText);
    EXPECT_EQ(read.settings.version, "1.2");
    EXPECT_EQ(read.settings.publisher, "Me");
    EXPECT_EQ(read.folder, written.folder);
    EXPECT_EQ(read.keyRoot, UninstallKeyRoot::User);
    EXPECT_EQ(read.shortcut, written.shortcut);
    EXPECT_EQ(read.program, written.program);
    EXPECT_EQ(read.files, written.files);
    EXPECT_EQ(read.dirs, written.dirs);
    // Fields an installer needs are not there: a record is no installer.
    InstallerState state;
    // Damaged and not Incomplete: the integrity check passes, and the refusal comes from the
    // contents.
    EXPECT_EQ(LoadPackageInto(package, TestSalt(), state), PackageLoadResult::Damaged);
}

// The uninstaller reads its record from the start-up scan of its own file:
// after that scan only the record's four fields and the check text are read,
// never the package a second time.
TEST(UninstallRecord, ReadFromTheScanCopiesOnlyItsFields) {
    class CountingSource final : public ByteSource {
    public:
        explicit CountingSource(ByteView bytes) : bytes_(bytes) {}
        std::uint64_t Size() const override { return bytes_.Size(); }
        ByteView View(std::uint64_t offset, std::size_t length) override {
            const ByteView view = bytes_.View(offset, length);
            viewed += view.size();
            return view;
        }
        std::uint64_t viewed = 0;

    private:
        MemoryByteSource bytes_;
    };
    UninstallRecord written = SampleRecord();
    for (int file = 0; file < 2000; ++file) written.files.push_back("App\\file" + std::to_string(file) + ".txt");
    const ByteBuffer package = BuildUninstallRecordPackage(written, TestSalt());
    CountingSource source(package);
    const PackageScan scan = ScanInstallPackage(source, {0, package.size()});
    source.viewed = 0;
    UninstallRecord read;
    ASSERT_EQ(LoadUninstallRecordFromScan(source, scan, TestSalt(), read), PackageLoadResult::Loaded);
    EXPECT_EQ(read.files, written.files);
    std::uint64_t fields = scan.storedCheckText.length;
    for (const PackageField field : {PackageField::SoftwareName, PackageField::ProcessesToEnd,
                                     PackageField::UninstallSettings, PackageField::UninstallRecord})
        fields += scan.Field(field).length;
    EXPECT_EQ(source.viewed, fields);
}

TEST(UninstallRecord, APackageThatDoesNotCheckOrIsNoRecordIsRefused) {
    const ByteBuffer good = BuildUninstallRecordPackage(SampleRecord(), TestSalt());
    ByteBuffer tampered = good;
    // Changes one byte and keeps the length. The path is still well formed, so the integrity check
    // has to catch it. The record's text must stand readable in the package: without a match the
    // index would be out of range.
    tampered[tampered.find("App.exe")] = 'X';
    UninstallRecord record;
    EXPECT_EQ(LoadUninstallRecord(tampered, TestSalt(), record), PackageLoadResult::Incomplete);
    EXPECT_EQ(LoadUninstallRecord("", TestSalt(), record), PackageLoadResult::Incomplete);

    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers; each one spoils
        // a single field of a fresh sample.
        void (*change)(UninstallRecord&);
    } cases[] = {
        {"no name", [](UninstallRecord& r) { r.softwareName.clear(); }},
        {"a name Windows would change", [](UninstallRecord& r) { r.softwareName = "App."; }},
        {"no settings", [](UninstallRecord& r) { r.settingsText.clear(); }},
        {"malformed settings", [](UninstallRecord& r) { r.settingsText = "version=1\r\n"; }},
        {"a process list that is not code page 936", [](UninstallRecord& r) { r.processesToEnd = "a\xFF"; }},
        {"a damaged record line", [](UninstallRecord& r) { r.files.push_back("..\\x"); }},
    };
    for (const auto& c : cases) {
        UninstallRecord changed = SampleRecord();
        c.change(changed);
        // The builder takes the spoiled record as it is and seals it correctly, so the contents
        // alone cause the refusal.
        EXPECT_EQ(LoadUninstallRecord(BuildUninstallRecordPackage(changed, TestSalt()), TestSalt(), record),
                  PackageLoadResult::Damaged)
            << c.what;
        // A refused load leaves no half-read record. In the last case the folder and two good
        // files come before the bad ..\x line, and none of them may remain.
        EXPECT_TRUE(record.folder.empty() && record.files.empty()) << c.what;
    }
}

// Each case: the record's text after the folder and key lines (or instead of
// them where it starts with "folder="), and whether it reads.
TEST(UninstallRecord, ParsingIsStrict) {
    // These two lines must come first and in this order; the cases that do not use head vary them.
    const std::string head = "folder=C:\\Apps\\\r\nkey=" + kKey + "\r\n";
    // File and folder paths are relative and have one accepted spelling, so a drive, a leading
    // backslash, a / and empty, . or .. parts are refused. The colon in a.txt:evil would name a
    // stream, and NUL.txt means a device even in a subfolder. The key must match in letter case
    // too, while a link may end in .LNK. After the byte 0xB1 the first 0x5C completes a character
    // and the second separates; a lone 0xB0 before CR LF has no second byte.
    const struct {
        const char* what;
        std::string text;
        bool wellFormed;
    } cases[] = {
        {"folder and key alone", head, true},
        {"files and folders interleaved", head + "dir=a\\\r\nfile=a\\b.txt\r\ndir=a\\c\\\r\nfile=x\r\n", true},
        {"link and program", head + "shortcut=D:\\Desk\\App.LNK\r\nprogram=C:\\Apps\\a\\app.exe\r\n", true},
        {"a share", "folder=\\\\server\\share\\Apps\\\r\nkey=" + kKey + "\r\nfile=a\r\n", true},
        {"a drive root", "folder=D:\\\r\nkey=" + kKey + "\r\nfile=a\r\n", true},
        {"a trail byte 0x5C in a name", head + "file=\xB1\\\\x.txt\r\n", true},
        {"the user's key", "folder=C:\\Apps\\\r\nkey=HKCU" + kKey.substr(4) + "\r\n", true},
        {"empty", "", false},
        {"no key", "folder=C:\\Apps\\\r\n", false},
        {"key first", "key=" + kKey + "\r\nfolder=C:\\Apps\\\r\n", false},
        {"another software's key", "folder=C:\\Apps\\\r\nkey=" + kKey + "2\r\n", false},
        {"another key", "folder=C:\\Apps\\\r\nkey=HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\n", false},
        {"another root", "folder=C:\\Apps\\\r\nkey=HKCR" + kKey.substr(4) + "\r\n", false},
        {"the key's letters in another case", "folder=C:\\Apps\\\r\nkey=" + kKey.substr(0, kKey.size() - 3) + "app\r\n",
         false},
        {"a relative folder", "folder=Apps\\\r\nkey=" + kKey + "\r\n", false},
        {"a folder without its separator", "folder=C:\\Apps\r\nkey=" + kKey + "\r\n", false},
        {"a folder with ..", "folder=C:\\Apps\\..\\Windows\\\r\nkey=" + kKey + "\r\n", false},
        {"a folder with an empty part", "folder=C:\\Apps\\\\x\\\r\nkey=" + kKey + "\r\n", false},
        {"a folder with /", "folder=C:/Apps/\r\nkey=" + kKey + "\r\n", false},
        {"a drive-relative folder", "folder=C:Apps\\\r\nkey=" + kKey + "\r\n", false},
        {"a device path", "folder=\\\\?\\C:\\Apps\\\r\nkey=" + kKey + "\r\n", false},
        {"a share without its name", "folder=\\\\server\\\r\nkey=" + kKey + "\r\n", false},
        {".. in a file", head + "file=a\\..\\..\\x\r\n", false},
        {"an absolute file", head + "file=C:\\Windows\\x.dll\r\n", false},
        {"a file from the root", head + "file=\\Windows\\x.dll\r\n", false},
        {"a share as file", head + "file=\\\\server\\share\\x\r\n", false},
        {"a stream", head + "file=a.txt:evil\r\n", false},
        {"a device", head + "file=sub\\NUL.txt\r\n", false},
        {"a / separator", head + "file=a/b.txt\r\n", false},
        {"a . part", head + "file=.\\a.txt\r\n", false},
        {"an empty part", head + "file=a\\\\b.txt\r\n", false},
        {"a file ending in \\", head + "file=a\\\r\n", false},
        {"a folder not ending in \\", head + "dir=a\r\n", false},
        {"the folder itself", head + "dir=\\\r\n", false},
        {"an empty file", head + "file=\r\n", false},
        {"an unknown key", head + "registry=HKLM\\x\r\n", false},
        {"a link after the files", head + "file=a\r\nshortcut=D:\\A.lnk\r\nprogram=C:\\Apps\\a\r\n", false},
        {"a link without a program", head + "shortcut=D:\\Desk\\App.lnk\r\n", false},
        {"a program without a link", head + "program=C:\\Apps\\a.exe\r\n", false},
        {"a link that is no .lnk", head + "shortcut=D:\\Desk\\App.exe\r\nprogram=C:\\Apps\\a.exe\r\n", false},
        {"a program outside the folder", head + "shortcut=D:\\A.lnk\r\nprogram=C:\\Windows\\a.exe\r\n", false},
        {"a program with ..", head + "shortcut=D:\\A.lnk\r\nprogram=C:\\Apps\\..\\a.exe\r\n", false},
        {"a line without =", head + "file\r\n", false},
        {"the last line without CR LF", head + "file=a", false},
        {"a lone lead byte", head + "file=a\xB0\r\n", false},
    };
    for (const auto& c : cases) {
        // A new record for each case keeps the results of an earlier text out.
        UninstallRecord record;
        // The parser compares the key line with this name, so the name comes first; a key ending
        // in App2 is then refused.
        record.softwareName = "App";
        EXPECT_EQ(ParseUninstallRecordText(c.text, record), c.wellFormed) << c.what;
    }
}

}  // namespace
}  // namespace sfx
