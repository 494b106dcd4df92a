/*
 * Turns the text of an uninstall record into a plan of removals and compares that plan as plain
 * lines. PlanLines parses the text, hands the record and the guard folders to PlanUninstall, and
 * flattens the steps and the paths left alone, so that a case can state its whole outcome. A
 * record that does not parse yields one word and no plan. The later tests call the planner and
 * GuardedFolders directly, to check how paths are compared.
 */
#include "stub/uninstall/plan.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

const std::vector<AnsiText> kGuardFolders = {
    "C:\\",         "D:\\",          "C:\\Windows",           "C:\\Program Files\\", "C:\\Program Files (x86)",
    "C:\\Users\\me", "C:\\Users\\me\\Desktop\\", "C:\\Users\\me\\Documents",
};
const std::string kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App";

std::string Record(const std::string& folder, const std::string& lines) {
    return "folder=" + folder + "\r\nkey=HKLM\\" + kKey + "\r\n" + lines;
}

// The plan as lines ("file PATH", "link PATH -> TARGET", "dir PATH", "key
// PATH", then "left PATH"), or "damaged" when the record does not read.
std::vector<std::string> PlanLines(const std::string& text) {
    UninstallRecord record;
    // The name has to be set before parsing, because the key line must end in it; under another
    // name a record for App would be refused.
    record.softwareName = "App";
    if (!ParseUninstallRecordText(text, record)) return {"damaged"};
    const UninstallPlan plan = PlanUninstall(record, kGuardFolders);
    std::vector<std::string> lines;
    for (const UninstallStep& step : plan.steps) {
        switch (step.kind) {
            case UninstallStepKind::RemoveFile: lines.push_back("file " + step.path); break;
            case UninstallStepKind::RemoveShortcut: lines.push_back("link " + step.path + " -> " + step.target); break;
            case UninstallStepKind::RemoveFolderIfEmpty: lines.push_back("dir " + step.path); break;
            case UninstallStepKind::RemoveKey:
                lines.push_back("key " + std::string(UninstallKeyRootName(plan.keyRoot)) + "\\" + step.path);
                break;
        }
    }
    // The plan keeps these paths apart from its steps, so in the expected lists they follow the
    // key line.
    for (const AnsiText& path : plan.leftAlone) lines.push_back("left " + path);
    return lines;
}

TEST(UninstallPlan, RemovesOnlyWhatTheRecordListsInsideTheFolder) {
    const std::string key = "key HKLM\\" + kKey;
    const struct {
        const char* what;
        std::string record;
        std::vector<std::string> plan;
    } cases[] = {
        {"files, then the link, then folders deepest first, then the key",
         Record("C:\\Program Files\\",
                "shortcut=C:\\Users\\me\\Desktop\\App.lnk\r\nprogram=C:\\Program Files\\App\\app.exe\r\n"
                "dir=App\\\r\nfile=App\\app.exe\r\ndir=App\\doc\\\r\ndir=App\\doc\\en\\\r\nfile=App\\doc\\en\\a.txt\r\n"),
         {"file C:\\Program Files\\App\\app.exe", "file C:\\Program Files\\App\\doc\\en\\a.txt",
          "link C:\\Users\\me\\Desktop\\App.lnk -> C:\\Program Files\\App\\app.exe",
          "dir C:\\Program Files\\App\\doc\\en\\", "dir C:\\Program Files\\App\\doc\\", "dir C:\\Program Files\\App\\",
          key}},
        {"nothing but the key", Record("E:\\Tools\\", ""), {key}},
        {"a path listed twice, in another case, is planned once",
         Record("E:\\Tools\\", "file=App\\a.txt\r\nfile=APP\\A.TXT\r\ndir=App\\\r\ndir=app\\\r\n"),
         {"file E:\\Tools\\App\\a.txt", "dir E:\\Tools\\App\\", key}},
        {"double-byte names: a trail byte 0x5C is no separator",
         Record("E:\\\xB9\xA4\xBE\xDF\\", "dir=\xB1\\\\\r\nfile=\xB1\\\\a\r\n"),
         {"file E:\\\xB9\xA4\xBE\xDF\\\xB1\\\\a", "dir E:\\\xB9\xA4\xBE\xDF\\\xB1\\\\", key}},
        {"a guarded folder as dir=, in any case, and a folder that holds one",
         Record("C:\\", "dir=App\\\r\ndir=windows\\\r\ndir=PROGRAM FILES\\\r\ndir=Users\\\r\ndir=Users\\me\\\r\n"),
         {"dir C:\\App\\", key, "left C:\\windows\\", "left C:\\PROGRAM FILES\\", "left C:\\Users\\",
          "left C:\\Users\\me\\"}},
        {"a drive root with entries: nothing inside a guarded folder below it",
         Record("C:\\", "file=app.exe\r\nfile=Windows\\System32\\evil.dll\r\nfile=Users\\me\\Documents\\x.doc\r\n"
                        "file=Tools\\t.exe\r\ndir=Tools\\\r\n"),
         {"file C:\\app.exe", "file C:\\Tools\\t.exe", "dir C:\\Tools\\", key,
          "left C:\\Windows\\System32\\evil.dll", "left C:\\Users\\me\\Documents\\x.doc"}},
        {"a file named like a guarded folder", Record("C:\\", "file=Windows\r\n"), {key, "left C:\\Windows"}},
        {"inside a guarded folder the installation chose", 
         Record("C:\\Users\\me\\AppData\\Local\\Programs\\", "file=App\\a.exe\r\ndir=App\\\r\n"),
         {"file C:\\Users\\me\\AppData\\Local\\Programs\\App\\a.exe",
          "dir C:\\Users\\me\\AppData\\Local\\Programs\\App\\", key}},
        {"a link that is a guarded folder's name",
         Record("E:\\Tools\\", "shortcut=C:\\Users\\me\\Desktop.lnk\r\nprogram=E:\\Tools\\a.exe\r\n"),
         {"link C:\\Users\\me\\Desktop.lnk -> E:\\Tools\\a.exe", key}},
        {".. in a path", Record("E:\\Tools\\", "file=App\\..\\..\\Windows\\win.ini\r\n"), {"damaged"}},
        {".. as a folder", Record("E:\\Tools\\", "dir=..\\\r\n"), {"damaged"}},
        {"an absolute path in file=", Record("E:\\Tools\\", "file=C:\\Windows\\win.ini\r\n"), {"damaged"}},
        {"a share in file=", Record("E:\\Tools\\", "file=\\\\host\\share\\x\r\n"), {"damaged"}},
        {"a damaged line", Record("E:\\Tools\\", "file=a.txt\r\nfile b.txt\r\n"), {"damaged"}},
        {"a key naming another key",
         "folder=E:\\Tools\\\r\nkey=HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\nfile=a\r\n",
         {"damaged"}},
        {"a key naming the whole list",
         "folder=E:\\Tools\\\r\nkey=HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\\r\n",
         {"damaged"}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlanLines(c.record), c.plan) << c.what;
}

TEST(UninstallPlan, GuardFoldersCompareWithoutCaseOrTrailingSeparator) {
    UninstallRecord record;
    record.softwareName = "App";
    record.folder = "c:\\";
    record.dirs = {"program files (X86)\\", "Data\\"};
    const UninstallPlan plan = PlanUninstall(record, {"C:\\PROGRAM FILES (x86)\\", "c:\\data"});
    // Both folders are left alone, so only the key step remains. ASSERT keeps the index below from
    // reading an empty list.
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].kind, UninstallStepKind::RemoveKey);
    EXPECT_EQ(plan.leftAlone, (std::vector<AnsiText>{"c:\\program files (X86)\\", "c:\\Data\\"}));
}

// The run judges what it opened by its final path with the same rule: below
// the installation's folder, and no guarded folder touched.
TEST(UninstallPlan, FinalPathsAreJudgedByTheSameGuard) {
    const GuardedFolders guard(PathOfFinalName("\\\\?\\C:\\Program Files\\"), kGuardFolders);
    const struct {
        const char* finalName;
        bool isFolder;
        // The answers are independent, and a caller needs both. C:\Windows\system32\a.dll is
        // allowed, because only guarded folders below the installation protect their contents, yet
        // it is not inside. C:\Users\me is refused because it is itself guarded. C:\Program Files
        // (x86)\App is not inside, since the match has to end at a separator.
        bool inside, allowed;
    } cases[] = {
        {"\\\\?\\C:\\Program Files\\App\\a.txt", false, true, true},
        {"\\\\?\\c:\\PROGRAM FILES\\App", true, true, true},
        {"\\\\?\\C:\\Program Files", true, false, false},           // the folder itself
        {"\\\\?\\C:\\Program Files (x86)\\App", true, false, true},  // a name that only starts alike
        {"\\\\?\\C:\\Windows\\system32\\a.dll", false, false, true}, // where a link led
        {"\\\\?\\C:\\Users\\me", true, false, false},
        {"\\\\?\\UNC\\host\\share\\App", true, false, true},
    };
    for (const auto& c : cases) {
        const AnsiText path = PathOfFinalName(c.finalName);
        EXPECT_EQ(guard.IsInsideInstallation(path), c.inside) << c.finalName;
        EXPECT_EQ(guard.Allows(path, c.isFolder), c.allowed) << c.finalName;
    }
    EXPECT_EQ(PathOfFinalName("\\\\?\\UNC\\host\\share\\x"), "\\\\host\\share\\x");
    EXPECT_EQ(PathOfFinalName("\\\\?\\D:\\"), "D:\\");
    EXPECT_EQ(PathOfFinalName("D:\\x"), "D:\\x");
}

}  // namespace
}  // namespace sfx
