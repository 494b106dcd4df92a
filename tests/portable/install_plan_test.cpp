/*
 * Checks the planning functions that turn an installer's texts and timings into paths, command
 * lines and intervals. Each table row pairs an input with its exact result, and a loop passes the
 * rows to the function one by one, streaming the input so that a failure names its row. Launch
 * planning asks about files through a callback, which a fixed set of paths answers here. Texts are
 * byte strings in a double-byte code page, so several rows check that a trail byte is not taken
 * for a separator.
 */
#include "plans/install_plan.h"

#include <gtest/gtest.h>

#include <set>

namespace sfx {
namespace {

TEST(InstallPlan, TargetFolderEndsWithExactlyTheSeparatorItNeeds) {
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"D:\\Apps", "D:\\Apps\\"},
        {"D:\\Apps\\", "D:\\Apps\\"},
        {"", "\\"},
        // 乗 ends in the byte 0x5C but is no separator.
        {"C:\\\x81\x5C", "C:\\\x81\x5C\\"},
        {"C:\\\x81\x5C\\", "C:\\\x81\x5C\\"},
        {"D:\\a b ", "D:\\a b \\"},
    };
    for (const auto& c : cases) EXPECT_EQ(TargetFolderOf(c.text), c.folder) << c.text;
}

// A quick pass keeps the window answering every 30 ms; a slow one (emulated,
// overloaded) spaces the passes out so they cost a twentieth of the time, up
// to the 150 ms the window may take to answer.
TEST(InstallPlan, EventPassesArePacedByWhatAPassCosts) {
    // The cost counts in whole milliseconds, times 20, held between 30 and 150: 7500 µs gives 7 ×
    // 20 = 140, not 150, and 8000 µs gives 160, cut to 150. The largest 64-bit cost must still end
    // at 150, so the limit has to apply before the value is narrowed to 32 bits.
    const struct {
        std::uint64_t passMicroseconds;
        std::uint32_t interval;
    } cases[] = {
        {0, 30}, {999, 30}, {1500, 30}, {2000, 40}, {5000, 100}, {7500, 140}, {8000, 150}, {60000000, 150},
        {~std::uint64_t(0), 150},
    };
    for (const auto& c : cases) EXPECT_EQ(EventPassInterval(c.passMicroseconds), c.interval) << c.passMicroseconds;
}

TEST(InstallPlan, TheBarMovesTenTimesASecondAtMostButShowsItsStartAndEndAtOnce) {
    // A shown value of -1 means nothing is drawn yet, so any first position is due at once, as is
    // reaching 100. An unchanged position is never due, however long ago the last move was;
    // otherwise 99 ms is too soon and 100 ms is enough.
    const struct {
        std::int32_t shown, position;
        std::uint32_t sinceMove;
        bool due;
    } cases[] = {
        {-1, 0, 0, true},    {-1, 7, 0, true},    {3, 3, 500, false}, {3, 4, 0, false}, {3, 4, 99, false},
        {3, 4, 100, true},   {3, 90, 5000, true}, {99, 100, 0, true}, {100, 100, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarMoveDue(c.shown, c.position, c.sinceMove), c.due)
            << c.shown << " to " << c.position << " after " << c.sinceMove << " ms";
}

TEST(InstallPlan, StagedArchiveNameFollowsTheSoftwareName) {
    EXPECT_EQ(StagedArchivePathOf("D:\\Apps\\", "Demo"), "D:\\Apps\\Demo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip");
    EXPECT_EQ(StagedArchivePathOf("D:\\Apps\\", ""), "D:\\Apps\\\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip");
}

TEST(InstallPlan, ShortcutSpecItemsAndDefaults) {
    const std::string suffix = " - \xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xcd\xbc\xb1\xea";  // - 桌面快捷图标
    // Items are target, link name and description. An empty or absent one takes its default, a
    // fourth is ignored, and blanks around an item are kept.
    const struct {
        const char* spec;
        std::string target, link, description;
    } cases[] = {
        {"", "T\\N\\N.exe", "D\\N.lnk", "N" + suffix},
        {"a.exe||", "T\\a.exe", "D\\N.lnk", "N" + suffix},
        {"|Link|Text", "T\\N\\N.exe", "D\\Link.lnk", "Text"},
        {"a.exe|Link|Text|ignored", "T\\a.exe", "D\\Link.lnk", "Text"},
        {"a.exe|Link", "T\\a.exe", "D\\Link.lnk", "N" + suffix},
        // 0x7C as the second byte of a double-byte character is no separator.
        {"\x81\x7C.exe|L", "T\\\x81\x7C.exe", "D\\L.lnk", "N" + suffix},
        // The euro sign 0x80 is one byte: the '|' after it separates.
        {"app.exe|Shop\x80|Desc", "T\\app.exe", "D\\Shop\x80.lnk", "Desc"},
        {" a.exe | L ", "T\\ a.exe ", "D\\ L .lnk", "N" + suffix},
    };
    for (const auto& c : cases) {
        const ShortcutPlan plan = PlanShortcut(c.spec, "N", "T\\", "D\\");
        EXPECT_EQ(plan.targetPath, c.target) << c.spec;
        EXPECT_EQ(plan.linkFile, c.link) << c.spec;
        EXPECT_EQ(plan.description, c.description) << c.spec;
    }
    // The folder is prefixed as given: an empty one adds no separator.
    EXPECT_EQ(PlanShortcut("", "N", "T\\", "").linkFile, "N.lnk");
}

TEST(InstallPlan, TheProgramIsTheFileInsideTheTargetThatTheTextNames) {
    const std::set<std::string> files = {
        "C:\\Program Files (x86)\\App\\app.exe",
        "C:\\Program Files (x86)\\App\\my tool.exe",
        "C:\\Program Files (x86)\\App\\run",
        "C:\\Program Files (x86)\\App\\bin\\x.exe",
    };
    // Matching is exact, so a name without its extension is found only if the planner itself tries
    // adding ".exe".
    const auto exists = [&](const AnsiText& path) { return files.count(path) > 0; };
    const std::string target = "C:\\Program Files (x86)\\App\\";
    const struct {
        const char* run;
        const char* commandLine;  // nullptr: nothing starts
    } cases[] = {
        {"app.exe", "\"C:\\Program Files (x86)\\App\\app.exe\""},
        {"app.exe --first run", "\"C:\\Program Files (x86)\\App\\app.exe\" --first run"},
        {"app --x", "\"C:\\Program Files (x86)\\App\\app.exe\" --x"},
        {"my tool.exe -v", "\"C:\\Program Files (x86)\\App\\my tool.exe\" -v"},
        {"my tool -v", "\"C:\\Program Files (x86)\\App\\my tool.exe\" -v"},
        {"run now", "\"C:\\Program Files (x86)\\App\\run\" now"},
        {"bin\\x", "\"C:\\Program Files (x86)\\App\\bin\\x.exe\""},
        {"missing.exe", nullptr},
        {"", nullptr},
        {" app.exe", nullptr},  // a leading blank names no file
    };
    for (const auto& c : cases) {
        const auto plan = PlanLaunch(target, c.run, exists);
        if (!c.commandLine) {
            EXPECT_FALSE(plan.has_value()) << c.run;
            // An empty plan must not be dereferenced below.
            continue;
        }
        ASSERT_TRUE(plan.has_value()) << c.run;
        // The folder contains blanks, so the program path must be quoted.
        EXPECT_EQ(plan->commandLine, c.commandLine);
        // The shell's start takes the program and its arguments apart.
        EXPECT_EQ("\"" + plan->program + "\"" + (plan->arguments.empty() ? "" : " " + plan->arguments), c.commandLine)
            << c.run;
    }
}

}  // namespace
}  // namespace sfx
