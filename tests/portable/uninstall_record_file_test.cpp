// Which file the uninstaller (and a reinstall) takes a record from, and which
// two files its self-removal takes instead of the plan.
#include <gtest/gtest.h>

#include "plans/uninstall_record.h"
#include "stub/uninstall/start.h"

namespace sfx {
namespace {

// What Windows tells of the record file opened as itself decides. wine makes
// no junctions and shows no volume mount points: the table holds every fact.
TEST(UninstallRecordFile, OnlyAPlainFileWithOneNameDirectlyInTheUninstallersFolderQualifies) {
    const AnsiText folder = "C:\\Program Files\\App";
    const char* const record = "C:\\Program Files\\App\\uninstall.dat";
    // A plain file with one name of `size` bytes at `finalPath`.
    const auto at = [](const char* finalPath, std::uint64_t size = 100) {
        return RecordFileFacts{false, false, 1, size, finalPath};
    };
    const struct {
        const char* what;
        RecordFileFacts facts;  // directory, reparse point, links, size, final path
        AnsiText folder;
        bool qualifies;
    } cases[] = {
        {"the record beside its uninstaller", at(record), folder, true},
        {"the folder with its trailing separator", at(record), folder + "\\", true},
        {"names in another case", at("c:\\program files\\APP\\Uninstall.DAT"), folder, true},
        {"on a share", at("\\\\host\\share\\App\\uninstall.dat"), "\\\\host\\share\\App", true},
        {"as large as a record may be", at(record, kLargestRecordPackage), folder, true},
        {"larger", at(record, kLargestRecordPackage + 1), folder, false},
        {"a folder", {true, false, 1, 0, record}, folder, false},
        {"a link", {false, true, 1, 100, record}, folder, false},
        {"a junction", {true, true, 1, 0, record}, folder, false},
        {"a second name (a hard link)", {false, false, 2, 100, record}, folder, false},
        {"no link count read", {false, false, 0, 100, record}, folder, false},
        // Reached through a link on the way: its final path lies elsewhere.
        {"in another folder", at("D:\\Elsewhere\\uninstall.dat"), folder, false},
        {"in a folder below", at("C:\\Program Files\\App\\sub\\uninstall.dat"), folder, false},
        {"in the folder above", at("C:\\Program Files\\uninstall.dat"), folder, false},
        {"in a folder named alike", at("C:\\Program Files\\App2\\uninstall.dat"), folder, false},
        {"another name", at("C:\\Program Files\\App\\uninstall.exe"), folder, false},
        {"the name with more after it", at("C:\\Program Files\\App\\uninstall.dat.old"), folder, false},
        {"a stream of it", at("C:\\Program Files\\App\\uninstall.dat:x"), folder, false},
        {"no final path", at(""), folder, false},
        {"no folder", at(record), "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUsableRecordFile(c.facts, c.folder), c.qualifies) << c.what;
}

TEST(UninstallRecordFile, TheSelfRemovalTakesTheUninstallerAndItsRecordOnly) {
    const AnsiText uninstaller = "C:\\Apps\\App\\uninstall.exe";
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"C:\\Apps\\App\\uninstall.exe", true},
        {"C:\\Apps\\App\\uninstall.dat", true},
        {"c:\\apps\\app\\UNINSTALL.DAT", true},
        {"C:\\Apps\\App\\uninstall.da", false},
        {"C:\\Apps\\App\\uninstall.dat2", false},
        {"C:\\Apps\\App\\sub\\uninstall.dat", false},
        {"C:\\Apps\\uninstall.dat", false},
        {"C:\\Apps\\App2\\uninstall.dat", false},
        {"C:\\Apps\\App\\app.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUninstallerOrItsRecord(c.path, uninstaller), c.taken) << c.path;
}

}  // namespace
}  // namespace sfx
