// The record as an installation writes it: every spelling of the folder and
// the link that the installer takes gives a record its uninstaller reads
// back, an earlier record of the same installation is merged in, and the
// record is read whatever its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/entry_name_check.h"
#include "plans/install_plan.h"
#include "stub/process/switches.h"
#include "plans/uninstall_entry.h"
#include "plans/uninstall_record.h"
#include "package/installer_image.h"
#include "support/package_fixture.h"
#include "support/pe_image_builder.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

using test::TestSalt;

const AnsiText kName = "App";
const AnsiText kDesktop = "C:\\Users\\me\\Desktop\\";

UninstallRecord BaseRecord(ByteView folder) {
    UninstallRecord record;
    record.softwareName = kName;
    record.settingsText = "uninstall=1\r\n";
    record.folder = AnsiText(folder);
    return record;
}

// A part of the folder that Windows would change: the record cannot hold it.
bool HasPartWindowsChanges(ByteView folder) {
    std::size_t end = 0;
    for (std::size_t start = 0; (end = FindFirstCharacter(folder, '\\', start)) != ByteView::npos; start = end + 1) {
        const ByteView part = folder.substr(start, end - start);
        if (EndsWithCharacter(part, ' ') || EndsWithCharacter(part, '.')) return true;
    }
    return false;
}

TEST(UninstallRecordForms, SeparatorsAreMadeBackslashesOnce) {
    const std::pair<AnsiText, AnsiText> cases[] = {
        {"App/App.exe", "App\\App.exe"},
        {"a//b\\\\c/\\d", "a\\b\\c\\d"},
        {"C:/Apps/", "C:\\Apps\\"},
        {"\\\\server\\share//x", "\\\\server\\share\\x"},
        {"//server/share/", "\\\\server\\share\\"},
        // A second byte 0x5C is no separator, and the one after it is not doubled.
        {"\x81\x5C/x", "\x81\x5C\\x"},
        {"", ""},
    };
    for (const auto& [path, spelled] : cases) EXPECT_EQ(WithBackslashes(path), spelled) << path;
}

// Every folder /D= takes (separators of either kind, doubled or not, a drive
// or a share) with every link the packer takes: the record reads back, or,
// for a folder part ending in a blank or dot (which Windows changes), it is
// refused, so that no uninstaller is written that its own reader refuses.
TEST(UninstallRecordForms, EveryFolderAndLinkTheInstallerTakesReadsBack) {
    const std::vector<AnsiText> roots = {"C:\\", "z:\\", "\\\\server\\share\\", "\\\\srv\\\xB9\xB2\xCF\xED\\"};
    const std::vector<AnsiText> parts = {"Apps", "Program Files", "\xC8\xED\xBC\xFE", "x\x81\x5C", "a.b", "App ",
                                         "v1."};
    const std::vector<AnsiText> separators = {"\\", "/", "//", "\\/"};
    const std::vector<AnsiText> targets = {"", "App/App.exe", "App\\App.exe", "bin/\xB3\xCC\xD0\xF2.exe",
                                           "a b/x\x81\x5C/run.exe", "App.exe", "d/e/f/g.exe"};
    const std::vector<AnsiText> specs = {"|", "|My App", "|\xCD\xBC\xB1\xEA|\xCB\xB5\xC3\xF7", "|App|d, e"};

    std::vector<AnsiText> links;
    for (const AnsiText& target : targets)
        for (const AnsiText& rest : specs)
            if (IsConfinedShortcutSpec(target + rest)) links.push_back(target + rest);
    ASSERT_EQ(links.size(), targets.size() * specs.size());
    std::vector<AnsiText> folders;
    for (const AnsiText& root : roots) {
        folders.push_back(root);
        for (const AnsiText& first : parts)
            for (const AnsiText& second : parts)
                for (const AnsiText& separator : separators)
                    for (const AnsiText& end : {AnsiText(), AnsiText("\\"), AnsiText("/")})
                        folders.push_back(root + first + separator + second + end);
    }
    std::size_t checked = 0, refused = 0;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const AnsiText& form = folders[index];
        ASSERT_TRUE(IsAbsoluteFolder(form)) << form;
        const AnsiText targetFolder = TargetFolderOf(form);
        // The form is absolute and without "." parts: its full path differs in separators only.
        const AnsiText folder = RecordFolderOf(targetFolder);
        const bool holdable = !HasPartWindowsChanges(folder);
        // Each folder with the next link in turn: every link meets many folders.
        {
            const AnsiText& spec = links[index % links.size()];
            const ShortcutPlan plan = PlanShortcut(spec, kName, targetFolder, kDesktop);
            AnsiText targetEntry;
            ASSERT_EQ(JudgeEntryName(ByteView(plan.targetPath).substr(targetFolder.size()), targetEntry),
                      EntryNameVerdict::Path)
                << spec;
            const InstalledEntries installed =
                JudgeInstalledEntries({{targetEntry, false, 1}, {"docs/", true, 0}}, UninstallerRelativePath(kName));
            UninstallRecord record = BaseRecord(folder);
            record.shortcut = plan.linkFile;
            record.program = RecordedProgramOf(plan.targetPath, targetFolder, folder);
            record.files = installed.files;
            record.dirs = installed.dirs;
            record.dirs.push_back(SoftwareFolderName(kName));
            ByteBuffer package;
            EXPECT_EQ(BuildReadableRecordPackage(record, TestSalt(), package), holdable)
                << "folder '" << form << "', shortcut '" << spec << "'";
            ++checked;
            refused += holdable ? 0 : 1;
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(checked - refused, 1000u);
}

TEST(UninstallRecordForms, ARecordThatDoesNotReadBackIsRefused) {
    const struct {
        const char* what;
        void (*change)(UninstallRecord&);
    } cases[] = {
        {"a program with /", [](UninstallRecord& r) { r.program = "C:\\Apps\\App/App.exe"; }},
        {"a folder part ending in a blank", [](UninstallRecord& r) { r.folder = "C:\\App \\"; }},
        {"a link without its program", [](UninstallRecord& r) { r.program.clear(); }},
        {"a name Windows would change", [](UninstallRecord& r) { r.softwareName = "App."; }},
        {"a NUL in the processes", [](UninstallRecord& r) { r.processesToEnd = std::string("a.exe\0b", 7); }},
    };
    UninstallRecord good = BaseRecord("C:\\Apps\\");
    good.shortcut = kDesktop + "App.lnk";
    good.program = "C:\\Apps\\App\\App.exe";
    good.files = {"App\\App.exe"};
    ByteBuffer package;
    ASSERT_TRUE(BuildReadableRecordPackage(good, TestSalt(), package));
    UninstallRecord read;
    EXPECT_EQ(LoadUninstallRecord(package, TestSalt(), read), PackageLoadResult::Loaded);
    for (const auto& c : cases) {
        UninstallRecord changed = good;
        c.change(changed);
        EXPECT_FALSE(BuildReadableRecordPackage(changed, TestSalt(), package)) << c.what;
    }
}

TEST(UninstallRecordForms, AnEarlierRecordOfTheSameInstallationIsMergedIn) {
    UninstallRecord earlier = BaseRecord("C:\\Apps\\");
    earlier.shortcut = kDesktop + "App.lnk";
    earlier.program = "C:\\Apps\\App\\Old.exe";
    earlier.files = {"App\\App.exe", "App\\b.txt", "App\\B.TXT"};
    earlier.dirs = {"App\\", "App\\old\\"};

    const struct {
        const char* what;
        AnsiText name, folder;
        bool linked;
        bool merged;
        std::vector<AnsiText> files, dirs;
        AnsiText program;
    } cases[] = {
        // v1 (a, b) then v2 (a): both versions' files, each once, in this run's spelling first.
        {"an upgrade", "App", "C:\\Apps\\", true, true, {"app\\app.exe", "App\\new.txt", "App\\b.txt"},
         {"App\\", "App\\old\\"}, "C:\\Apps\\App\\App.exe"},
        // Windows compares names and folders without case.
        {"another spelling", "APP", "c:\\apps\\", true, true, {"app\\app.exe", "App\\new.txt", "App\\b.txt"},
         {"App\\", "App\\old\\"}, "c:\\apps\\App\\App.exe"},
        // This run made no link: the earlier one stays, under this record's folder.
        {"no link this time", "App", "c:\\APPS\\", false, true, {"app\\app.exe", "App\\new.txt", "App\\b.txt"},
         {"App\\", "App\\old\\"}, "c:\\APPS\\App\\Old.exe"},
        {"another folder", "App", "C:\\Apps2\\", true, false, {"app\\app.exe", "App\\new.txt"}, {"App\\"},
         "C:\\Apps2\\App\\App.exe"},
        {"another software", "App2", "C:\\Apps\\", true, false, {"app\\app.exe", "App\\new.txt"}, {"App\\"},
         "C:\\Apps\\App\\App.exe"},
    };
    for (const auto& c : cases) {
        UninstallRecord record = BaseRecord(c.folder);
        record.softwareName = c.name;
        if (c.linked) {
            record.shortcut = kDesktop + "App.lnk";
            record.program = c.folder + "App\\App.exe";
        }
        record.files = {"app\\app.exe", "App\\new.txt"};
        record.dirs = {"App\\"};
        EXPECT_EQ(MergeEarlierRecord(record, earlier), c.merged) << c.what;
        EXPECT_EQ(record.files, c.files) << c.what;
        EXPECT_EQ(record.dirs, c.dirs) << c.what;
        EXPECT_EQ(record.program, c.merged || c.linked ? c.program : AnsiText()) << c.what;
        ByteBuffer package;
        EXPECT_TRUE(BuildReadableRecordPackage(record, TestSalt(), package)) << c.what;
    }
}

// A record is read from the uninstaller's file whatever its size, up to
// what an uninstaller copies (a long list of programs to end makes it large).
TEST(UninstallRecordForms, ALargeRecordIsReadFromTheUninstallersFile) {
    UninstallRecord record = BaseRecord("C:\\Apps\\");
    record.files = {"App\\App.exe"};
    for (record.processesToEnd = "a.exe"; record.processesToEnd.size() < (std::size_t(17) << 20);)
        record.processesToEnd += ",b.exe,c.exe,d.exe,e.exe,f.exe,g.exe,h.exe";
    const ByteBuffer package = BuildUninstallRecordPackage(record, TestSalt());
    std::string image, error;
    ASSERT_TRUE(AssembleInstallerImage(test::MakePeImage(), package, image, error)) << error;
    MemoryByteSource source(image);
    UninstallRecord read;
    ASSERT_EQ(LoadUninstallRecord(source, TestSalt(), read), PackageLoadResult::Loaded);
    EXPECT_TRUE(read.processesToEnd == record.processesToEnd);
    EXPECT_EQ(read.files, record.files);

    // Beyond that it is damaged, and is not copied to find out.
    ByteBuffer larger = package;
    larger.resize(std::size_t(kLargestRecordPackage) + 1, ' ');
    ASSERT_TRUE(AssembleInstallerImage(test::MakePeImage(), larger, image, error)) << error;
    MemoryByteSource tooLarge(image);
    EXPECT_EQ(LoadUninstallRecord(tooLarge, TestSalt(), read), PackageLoadResult::Damaged);
    EXPECT_EQ(LoadUninstallRecord(larger, TestSalt(), read), PackageLoadResult::Damaged);
}

}  // namespace
}  // namespace sfx
