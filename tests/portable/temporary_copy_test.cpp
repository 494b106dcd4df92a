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
    const char* const leftover = "C:\\Windows\\Temp\\sfx0123456789ab.tmp";
    // A plain file of this account with one name, at `finalPath`.
    const auto at = [](const char* finalPath) { return CopyFolderEntry{false, false, 1, true, finalPath}; };
    const struct {
        const char* what;
        CopyFolderEntry entry;  // directory, reparse point, links, owner, final path
        AnsiText copyFolder;
        bool removed;
    } cases[] = {
        {"a copy an earlier run left", at(leftover), folder, true},
        {"the folder with its trailing separator", at(leftover), folder + "\\", true},
        {"the names in another case", at("c:\\windows\\temp\\sfx0123456789ab.tmp"), folder, true},
        {"directly in a drive's root", at("D:\\sfx0123456789ab.tmp"), "D:\\", true},
        {"a folder", {true, false, 1, true, leftover}, folder, false},
        {"a link or junction", {false, true, 1, true, leftover}, folder, false},
        {"a junction to a folder", {true, true, 1, true, leftover}, folder, false},
        {"a second name of another file", {false, false, 2, true, leftover}, folder, false},
        {"no link count read", {false, false, 0, true, leftover}, folder, false},
        {"another account's file", {false, false, 1, false, leftover}, folder, false},
        {"reached elsewhere", at("C:\\Users\\me\\sfx0123456789ab.tmp"), folder, false},
        {"in a folder inside the copy folder", at("C:\\Windows\\Temp\\sub\\sfx0123456789ab.tmp"), folder, false},
        {"in the copy folder's parent", at("C:\\Windows\\sfx0123456789ab.tmp"), folder, false},
        {"in a folder whose name begins like the copy folder's", at("C:\\Windows\\Temp2\\sfx0123456789ab.tmp"), folder,
         false},
        {"on another drive", at("D:\\Windows\\Temp\\sfx0123456789ab.tmp"), folder, false},
        {"a final name that is not a copy's", at("C:\\Windows\\Temp\\other.exe"), folder, false},
        {"a final name in another case", at("C:\\Windows\\Temp\\SFX0123456789AB.TMP"), folder, false},
        {"no final path read", at(""), folder, false},
        {"no copy folder read", at(leftover), "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLeftoverCopy(c.entry, c.copyFolder), c.removed) << c.what;
}

}  // namespace
}  // namespace sfx
