// Paths and the browser command line built by the shell services.
#include <gtest/gtest.h>

#include "system/shell_service_texts.h"

namespace sfx {
namespace {

// Checks pure text functions: given strings go in, and the resulting path, command line or web
// address is compared byte for byte. The cases share no state and can run in any order. Several
// use the bytes 81 5C, one double-byte character whose second byte equals a backslash, so code
// that scans byte by byte fails them.
TEST(ShellServiceTexts, DesktopFolderEndsInExactlyOneSeparator) {
    EXPECT_EQ(WithTrailingSeparator("C:\\Users\\me\\Desktop"), "C:\\Users\\me\\Desktop\\");
    EXPECT_EQ(WithTrailingSeparator("C:\\Users\\me\\Desktop\\"), "C:\\Users\\me\\Desktop\\");
    // Empty stays empty; a lone separator would name the root of the current drive.
    EXPECT_EQ(WithTrailingSeparator(""), "");
    // A double-byte character ending in 0x5C is no separator.
    EXPECT_EQ(WithTrailingSeparator("C:\\\x81\x5C"), "C:\\\x81\x5C\\");
}

TEST(ShellServiceTexts, AProgramStartsInItsOwnFolder) {
    EXPECT_EQ(ProgramFolderOf("C:\\Apps\\Editor\\editor.exe"), "C:\\Apps\\Editor\\");
    EXPECT_EQ(ProgramFolderOf("C:\\editor.exe"), "C:\\");
    EXPECT_EQ(ProgramFolderOf("editor.exe"), "");
    // A double-byte character ending in 0x5C is no separator.
    EXPECT_EQ(ProgramFolderOf("C:\\A\\\x81\x5C.exe"), "C:\\A\\");
}

TEST(ShellServiceTexts, LinkPathWithoutADotGetsTheLinkExtension) {
    EXPECT_EQ(ShortcutFilePath("C:\\Desktop\\Editor"), "C:\\Desktop\\Editor.lnk");
    EXPECT_EQ(ShortcutFilePath("C:\\Desktop\\Editor.lnk"), "C:\\Desktop\\Editor.lnk");
    // A dot anywhere in the path suppresses the extension, whether it stands in a folder name or,
    // as in the next case, in a version number.
    EXPECT_EQ(ShortcutFilePath("C:\\My.Desktop\\Editor"), "C:\\My.Desktop\\Editor");
    EXPECT_EQ(ShortcutFilePath("Editor 2.0"), "Editor 2.0");
}

TEST(ShellServiceTexts, QuotedArgumentReadsBackAsItself) {
    struct Case {
        std::string argument, quoted;
    };
    // Backslashes matter just in front of a quote. In a\"b the backslash is doubled and the quote
    // gets its own, which makes three; a final backslash is doubled so that it cannot escape the
    // closing quote; the one inside a\b stays single.
    const Case cases[] = {
        {"http://example.test/a b", "\"http://example.test/a b\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a\\b\\", "\"a\\b\\\\\""},
        // The 0x5C of a double-byte character is not doubled.
        {"\x81\x5C", "\"\x81\x5C\""},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteCommandArgument(c.argument), c.quoted) << c.argument;
}

TEST(ShellServiceTexts, BrowserCommandIsCutAtItsPlaceholder) {
    struct Case {
        std::string registered, expected;
    };
    // Everything from the first placeholder on is dropped, including later options such as -new,
    // then a blank and the quoted address are appended. The blank before the placeholder survives,
    // hence two blanks there and one where no placeholder was registered.
    const Case cases[] = {
        {"\"C:\\b.exe\" \"%1\"", "\"C:\\b.exe\"  \"x:y\""},
        {"C:\\b.exe -url %1 -new", "C:\\b.exe -url  \"x:y\""},
        {"C:\\b.exe", "C:\\b.exe \"x:y\""},
        {"\"C:\\b.exe\" -a \"%1\" %1", "\"C:\\b.exe\" -a  \"x:y\""},
        {"", " \"x:y\""},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserCommandLine(c.registered, "x:y"), c.expected) << c.registered;
}

TEST(ShellServiceTexts, OnlyWebAddressesAreOpened) {
    struct Case {
        std::string address, opened;  // opened empty: not opened at all
    };
    const Case cases[] = {
        {"http://example.test/page?a=1&b=2", "http://example.test/page?a=1&b=2"},
        {"HTTPS://example.test/help", "HTTPS://example.test/help"},
        {"https://example.test/two words", "https://example.test/two words"},
        // A bare host name would be looked up as a file in the current folder.
        {"help.example.com", "http://help.example.com"},
        {"help.example.com/install?x=1", "http://help.example.com/install?x=1"},
        {"localhost:8080/help", "http://localhost:8080/help"},
        {"", ""},
        {"file:///C:/Windows/notepad.exe", ""},
        {"javascript:alert(1)", ""},
        {"mailto:help@example.com", ""},
        {"C:\\Windows\\notepad.exe", ""},
        {"\\\\server\\share\\setup.exe", ""},
        {"..\\setup.exe", ""},
        {".hidden", ""},
        {"help example", ""},
        {"localhost:", ""},
        {"http://example.test/\r\nX", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WebPageAddress(c.address), c.opened) << c.address;
}

}  // namespace
}  // namespace sfx
