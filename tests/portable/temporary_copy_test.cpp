#include "stub/uninstall/temporary_copy.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(TemporaryCopy, IsNamedFromTheTokensFirstTwelveDigits) {
    EXPECT_EQ(TemporaryCopyName("0123456789abcdef0123456789abcdef"), "sfx0123456789ab.tmp");
    EXPECT_TRUE(IsTemporaryCopyName(TemporaryCopyName("fedcba9876543210fedcba9876543210")));
}

TEST(TemporaryCopy, OnlyTheCopysExactNameQualifies) {
    const struct {
        const char* name;
        bool qualifies;
    } cases[] = {
        {"sfx0123456789ab.tmp", true},
        {"sfx000000000000.tmp", true},
        {"sfxffffffffffff.tmp", true},
        {"sfx0123456789AB.tmp", false},   // the copy's digits are lower-case
        {"SFX0123456789ab.tmp", false},
        {"sfx0123456789ab.TMP", false},
        {"sfx0123456789a.tmp", false},    // 11 digits
        {"sfx0123456789abc.tmp", false},  // 13
        {"sfx0123456789ag.tmp", false},
        {"sfx0123456789a .tmp", false},
        {"sfx0123456789ab.tmp.exe", false},
        {"sfx0123456789ab.tm", false},
        {"sfx0123456789ab", false},
        {"xsfx0123456789ab.tmp", false},
        {"sfx0123456789ab.tmp ", false},
        {"sfx0123456789ab.tmp:stream", false},
        {"sfx\xB0\xB2\xD7\xB0" "01234567.tmp", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTemporaryCopyName(c.name), c.qualifies) << '"' << c.name << '"';
}

// What Windows tells of an entry opened as itself decides; wine shows only
// some of it (it runs every program as an administrator, so owners never
// differ, and it makes no junctions), so the table holds every fact.
TEST(TemporaryCopy, ALeftoverGoesOnlyWhenItIsAPlainFileOfThisAccountInTheCopyFolder) {
    const AnsiText folder = "C:\\Windows\\Temp";
    const AnsiText leftover = folder + "\\sfx0123456789ab.tmp";
    const CopyFolderEntry plain{false, false, 1, true, leftover};
    const auto with = [&](auto change) {
        CopyFolderEntry entry = plain;
        change(entry);
        return entry;
    };
    const struct {
        const char* what;
        CopyFolderEntry entry;
        AnsiText copyFolder;
        bool removed;
    } cases[] = {
        {"a copy an earlier run left", plain, folder, true},
        {"the folder with its trailing separator", plain, folder + "\\", true},
        {"the drive letter in another case", with([](CopyFolderEntry& e) { e.finalPath = "c:\\windows\\temp\\sfx0123456789ab.tmp"; }),
         folder, true},
        {"directly in a drive's root", with([](CopyFolderEntry& e) { e.finalPath = "D:\\sfx0123456789ab.tmp"; }), "D:\\",
         true},
        {"a folder", with([](CopyFolderEntry& e) { e.isDirectory = true; }), folder, false},
        {"a link or junction", with([](CopyFolderEntry& e) { e.isReparsePoint = true; }), folder, false},
        {"a junction to a folder", with([](CopyFolderEntry& e) { e.isReparsePoint = e.isDirectory = true; }), folder,
         false},
        {"a second name of another file", with([](CopyFolderEntry& e) { e.linkCount = 2; }), folder, false},
        {"no link count read", with([](CopyFolderEntry& e) { e.linkCount = 0; }), folder, false},
        {"another account's file", with([](CopyFolderEntry& e) { e.ownedAsOwnCopy = false; }), folder, false},
        {"reached elsewhere", with([](CopyFolderEntry& e) { e.finalPath = "C:\\Users\\me\\sfx0123456789ab.tmp"; }),
         folder, false},
        {"in a folder inside the copy folder",
         with([](CopyFolderEntry& e) { e.finalPath = "C:\\Windows\\Temp\\sub\\sfx0123456789ab.tmp"; }), folder, false},
        {"in the copy folder's parent", with([](CopyFolderEntry& e) { e.finalPath = "C:\\Windows\\sfx0123456789ab.tmp"; }),
         folder, false},
        {"in a folder whose name begins like the copy folder's",
         with([](CopyFolderEntry& e) { e.finalPath = "C:\\Windows\\Temp2\\sfx0123456789ab.tmp"; }), folder, false},
        {"on another drive", with([](CopyFolderEntry& e) { e.finalPath = "D:\\Windows\\Temp\\sfx0123456789ab.tmp"; }),
         folder, false},
        {"a final name that is not a copy's", with([](CopyFolderEntry& e) { e.finalPath = "C:\\Windows\\Temp\\other.exe"; }),
         folder, false},
        {"no final path read", with([](CopyFolderEntry& e) { e.finalPath.clear(); }), folder, false},
        {"no copy folder read", plain, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLeftoverCopy(c.entry, c.copyFolder), c.removed) << c.what;
}

}  // namespace
}  // namespace sfx
