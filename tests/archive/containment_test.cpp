// Whatever an entry's name, nothing is written or created outside the target.
#include <gtest/gtest.h>

#include "archive/entry_name_check.h"
#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"
#include "archive_test_support.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

using test::PortableScratchFolder;

// Packs entries with hostile or odd names into small archives, extracts them into a "target"
// folder within a scratch folder, and compares the tree around the target before and after. The
// later table tests put similar names straight to the name-judging functions, with no archive or
// disk involved. Extraction is judged twice: by the integer it returns, 1 where files are expected
// and 0 where the name is refused, and by what the folders hold afterwards.
struct NameCase {
    std::string name;
    std::int32_t result;
};

// Drops paths that begin with "target/" but keeps "target" itself. Extraction may fill the target
// freely, while removing it or adding anything beside it changes the list. ListTree sorts, so two
// lists can be compared directly.
std::vector<std::string> OutsideTarget(const std::filesystem::path& parent) {
    std::vector<std::string> outside;
    for (const std::string& path : test::ListTree(parent))
        if (path.rfind("target/", 0) != 0) outside.push_back(path);
    return outside;
}

TEST(Containment, HostileNamesStayInsideTheTarget) {
    // ".. /x" and "... /x" are here because Windows can drop trailing dots and blanks from a name,
    // which a plain comparison with ".." would miss. The last name is longer than the 259 bytes
    // JudgeEntryName accepts.
    const NameCase cases[] = {
        {"..", 0},
        {"../x", 0},
        {"..\\x", 0},
        {"a/../../x", 0},
        {".. /x", 0},
        {"... /x", 0},
        {"C:x", 0},
        {"C:/x", 0},
        {"./x", 1},
        {"./", 0},     // a file cannot take the target folder's place
        {".", 0},
        {"./../x", 0},
        {"a/./../../x", 0},
        {"/abs", 1},   // stays inside: target\\abs
        {"\\abs", 1},
        {"//server/share/x", 0},  // target\\\\server\share has no folders
        {"\\\\?\\C:\\x", 0},
        {"a:stream", 0},
        {"CON", 0},
        {"NUL", 0},
        {"aux.txt", 0},
        {"COM1", 0},
        {"LPT1 ", 0},
        {std::string(300, 'n'), 0},
    };
    for (const NameCase& c : cases) {
        // A new scratch folder for each name, so nothing left by one case can hide or cause a
        // failure in the next.
        PortableScratchFolder scratch;
        const std::filesystem::path parent = scratch.Native() / "parent";
        // With "a" already there, "a/../../x" would resolve to a real place beside the target, so
        // its refusal cannot be put down to a missing folder.
        std::filesystem::create_directories(parent / "target" / "a");
        test::WriteZipFixture(parent / "a.zip", {test::FileEntry(c.name, "x")});
        // Taken after the archive is written, so "a.zip" is in both lists.
        const std::vector<std::string> before = OutsideTarget(parent);
        ZipArchiveComponent component;
        const std::string target = PortableScratchFolder::AnsiOf(parent / "target");
        EXPECT_EQ(component.ExtractZipToFolder(PortableScratchFolder::AnsiOf(parent / "a.zip").c_str(), target.c_str()),
                  c.result)
            << c.name;
        EXPECT_EQ(OutsideTarget(parent), before) << c.name;
        // Looks one level above "parent", where a name climbing two levels would land and
        // OutsideTarget would not see it.
        for (const std::string& path : test::ListTree(scratch.Native()))
            EXPECT_EQ(path.rfind("parent", 0), 0u) << c.name << ": " << path;
    }
}

// The installer's own escape for characters code page 936 lacks, written
// into a stored name: "..\escaped-outside", then "..\T\inside", as folders.
// Judged on bytes, the whole path stays inside; decoded, its first level is
// beside the target. Such bytes are no code page 936 name at all.
TEST(Containment, EscapesInStoredNamesAreRefused) {
    const auto escaped = [](const std::u16string& text) {
        AnsiText bytes;
        for (const char16_t unit : text) AppendWideEscape(unit, bytes);
        return bytes;
    };
    // The plain '/' bytes are the only separators visible in the stored name, giving it two
    // levels. Its folders would be made one after the other, the outer one first.
    const std::string name = escaped(u"..\\escaped-outside") + "/" + escaped(u"..\\target\\inside") + "/";
    // Tried as a folder entry and as a file "x" below the same folders, since extracting either
    // could make those folders.
    for (const bool folder : {true, false}) {
        PortableScratchFolder scratch;
        const std::filesystem::path parent = scratch.Native() / "parent";
        std::filesystem::create_directories(parent / "target");
        test::WriteZipFixture(parent / "a.zip", {folder ? test::FolderEntry(name) : test::FileEntry(name + "x", "x")});
        ExtractionFailure failure;
        ZipArchiveComponent component;
        EXPECT_EQ(component.ExtractZipToFolder(PortableScratchFolder::AnsiOf(parent / "a.zip").c_str(),
                                               PortableScratchFolder::AnsiOf(parent / "target").c_str(), &failure),
                  0);
        // The result 0 alone could come from some other failure; the kind and the code show that
        // the name was the reason.
        EXPECT_EQ(failure.kind, ExtractionFailure::Kind::EntryUnreadable);
        EXPECT_EQ(failure.entryCode, kZipEntryNameUnreadable);
        EXPECT_EQ(OutsideTarget(parent), (std::vector<std::string>{"a.zip", "target"}));
        EXPECT_EQ(test::ListTree(parent / "target"), std::vector<std::string>{});
    }
}

// Every level of a folder is judged before it is made, not only the whole.
TEST(Containment, EachFolderLevelIsCheckedBeforeItIsMade) {
    PortableScratchFolder scratch;
    std::filesystem::create_directories(scratch.Native() / "target");
    const std::string base = scratch.Ansi("target") + "\\";
    // Taken as a whole this path comes back to target\inside, so only a check of each level
    // catches the step to "outside".
    EXPECT_FALSE(CreateFoldersInside(base, "..\\outside\\..\\target\\inside"));
    EXPECT_EQ(test::ListTree(scratch.Native()), std::vector<std::string>{"target"});
    // Both separators may be mixed in one path, and a trailing one adds no further level.
    EXPECT_TRUE(CreateFoldersInside(base, "a\\b/c\\"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Native() / "target" / "a" / "b" / "c"));
}

// 0x80 is the euro sign, one byte: the separator after it is a separator.
TEST(Containment, ATargetEndingInTheEuroSign) {
    PortableScratchFolder scratch;
    const std::filesystem::path euro = std::filesystem::u8path("\xE2\x82\xAC");
    // On disk the euro sign is the Unicode character, given here as three UTF-8 bytes; the archive
    // and the target argument spell it as the single byte 0x80.
    const std::filesystem::path target = scratch.Native() / std::filesystem::u8path("Shop\xE2\x82\xAC");
    std::filesystem::create_directories(target);
    // If 0x80 were taken for the first half of a two-byte character, the '/' after it would be
    // swallowed. "y.txt" tests the same danger where the target, which ends in 0x80, is joined to
    // an entry name.
    test::WriteZipFixture(scratch.Native() / "a.zip", {test::FolderEntry("\x80/"), test::FileEntry("\x80/x.txt", "x"),
                                                        test::FileEntry("y.txt", "y")});
    ZipArchiveComponent component;
    EXPECT_EQ(component.ExtractZipToFolder(scratch.Ansi("a.zip").c_str(), scratch.Ansi("Shop\x80").c_str()), 1);
    EXPECT_EQ(test::ReadFileBytes(target / euro / "x.txt"), "x");
    EXPECT_EQ(test::ReadFileBytes(target / "y.txt"), "y");
}

TEST(EntryNameCheck, Components) {
    EXPECT_TRUE(HasParentComponent("a\\..\\b"));
    EXPECT_TRUE(HasParentComponent(".."));
    EXPECT_FALSE(HasParentComponent("a..\\b.."));
    EXPECT_FALSE(HasParentComponent("\x95\\..x"));  // 0x95 0x5C is one character
    // Device names count in any letter case, in any component and with extensions, as in
    // "nul.tar.gz". Parts made only of dots and blanks, other than "." and "..", are unsafe too.
    for (const char* name : {"a\\. \\b", "a\\...", "con", "Aux.txt", "LPT9", "a\\nul.tar.gz", "x:y"})
        EXPECT_TRUE(HasUnsafeComponent(name)) << name;
    // Near misses that must pass: COM0 and LPT10 are not in the refused range, and a name with a
    // single trailing dot, "a.", is accepted here.
    for (const char* name : {".\\a", "console", "COM0", "LPT10", "a.\\b", "\\abs"})
        EXPECT_FALSE(HasUnsafeComponent(name)) << name;
}

TEST(EntryNameCheck, JudgeDropsDotPartsAndRefusesTheRest) {
    using V = EntryNameVerdict;
    // The path handed back has '\' for '/', loses its "." parts and keeps a trailing separator:
    // "a/./b/" gives "a\b\", and "a/." gives "a\". The limit lies between 259 bytes, accepted, and
    // 260, too long.
    const struct {
        std::string name;
        V verdict;
        std::string path;
    } cases[] = {
        {"./a/one.txt", V::Path, "a\\one.txt"},
        {"a/./b/", V::Path, "a\\b\\"},
        {"a\\.\\b", V::Path, "a\\b"},
        {"a/.", V::Path, "a\\"},
        {"\x95\x5C/./a", V::Path, "\x95\x5C\\a"},  // 0x95 0x5C is one character
        {"./", V::TargetItself, ""},
        {".", V::TargetItself, ""},
        {"././", V::TargetItself, ""},
        {"", V::TargetItself, ""},
        {"/", V::TargetItself, "\\"},
        {"../x", V::ParentComponent, ""},
        {"./../x", V::ParentComponent, ""},
        {"a/../b", V::ParentComponent, ""},
        {". /x", V::Unsafe, ""},
        {"./aux.txt", V::Unsafe, ""},
        {"C:/x", V::Unsafe, ""},
        {std::string(259, 'n'), V::Path, std::string(259, 'n')},
        {std::string(260, 'n'), V::TooLong, ""},
    };
    for (const auto& c : cases) {
        AnsiText path;
        EXPECT_EQ(JudgeEntryName(c.name, path), c.verdict) << c.name;
        // For refused names the output path is not compared, so the empty strings in those rows
        // promise nothing about it.
        if (c.verdict == V::Path || c.verdict == V::TargetItself) {
            EXPECT_EQ(path, c.path) << c.name;
        }
    }
}

// Names the package makes file names of: one file in one folder, kept by
// Windows exactly as given.
TEST(EntryNameCheck, PlainFileNamesAndPaths) {
    // Every name accepted as a file name is also accepted as a relative path, but not the reverse:
    // "bin\app.exe" is only a path. These checks are stricter than HasUnsafeComponent, which lets
    // "a.\b" pass while "trail." fails both columns here.
    const struct {
        std::string text;
        bool fileName, relativePath;
    } cases[] = {
        {"App", true, true},
        {"\xB0\xB2\xD7\xB0 x.exe", true, true},
        {"Shop\x80", true, true},
        {"\x95\x5C", true, true},  // 0x5C as a second byte is no separator
        {"bin\\app.exe", false, true},
        {"bin/app.exe", false, true},
        {"", false, false},
        {"What?", false, false},
        {"AC/DC", false, true},
        {"a:b", false, false},
        {"a*", false, false},
        {"<a>", false, false},
        {"a|b", false, false},
        {"a\"b", false, false},
        {std::string("a\tb"), false, false},
        {"trail.", false, false},
        {"trail ", false, false},
        {"..", false, false},
        {".", false, false},
        {"CON", false, false},
        {"aux.txt", false, false},
        {"..\\x", false, false},
        {"..\\..\\Windows\\System32\\cmd.exe", false, false},
        {"\\abs", false, false},
        {"C:\\x", false, false},
        {"a\\", false, false},
        {"\xFF\x80\xFF\x82\xFF\x8E", false, false},  // an escape
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainFileName(c.text), c.fileName) << c.text;
        EXPECT_EQ(IsPlainRelativePath(c.text), c.relativePath) << c.text;
    }
}

// The packer names the fault; the installer only asks whether there is one.
TEST(EntryNameCheck, FileNameFaults) {
    using F = FileNameFault;
    // The literal "a\x01" "b" is split because a hex escape takes every hex digit that follows;
    // joined, it would read as the one character 0x1B.
    const struct {
        std::string name;
        F fault;
    } cases[] = {
        {"trail.", F::TrailingDotOrBlank}, {"trail ", F::TrailingDotOrBlank}, {"a. .", F::TrailingDotOrBlank},
        {".hidden", F::None},              {" lead", F::None},               {"a*b", F::ForbiddenCharacter},
        {"a\x01" "b", F::ForbiddenCharacter}, {"lpt1.log", F::Device},          {"", F::Empty},
        {"\xFF", F::NotCodePage936},      {"\xB0\xB2.", F::TrailingDotOrBlank},
    };
    for (const auto& c : cases) EXPECT_EQ(FindFileNameFault(c.name), c.fault) << c.name;
}

TEST(EntryNameCheck, InsideTheFolder) {
    // The folder may come with or without its trailing separator. The folder does not lie inside
    // itself, "C:\tx" merely shares leading characters with "C:\t", and an empty folder name
    // contains nothing.
    EXPECT_TRUE(LiesInsideFolder("C:\\t\\", "C:\\t\\a"));
    EXPECT_TRUE(LiesInsideFolder("C:\\t", "C:\\t\\a"));
    EXPECT_TRUE(LiesInsideFolder("C:\\", "C:\\a"));
    EXPECT_TRUE(LiesInsideFolder("/", "/a"));
    EXPECT_FALSE(LiesInsideFolder("C:\\t", "C:\\t"));
    EXPECT_FALSE(LiesInsideFolder("C:\\t", "C:\\tx\\a"));
    EXPECT_FALSE(LiesInsideFolder("C:\\t", "\\\\.\\CON"));
    EXPECT_FALSE(LiesInsideFolder("", "C:\\a"));
}

}  // namespace
}  // namespace sfx
