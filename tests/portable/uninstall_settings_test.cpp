/*
 * Checks the reading and writing of a short text of key=value lines, each ended by CR LF, that
 * asks for an uninstaller and may carry a version and a publisher. The first test feeds texts to
 * the reader and compares the settings it fills, the second passes the writer's output back
 * through the reader, and the third tells which values may be written at all. A refused text has
 * to leave the settings empty, not half filled.
 */
#include "plans/uninstall_settings.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(UninstallSettings, ReadsTheField) {
    const struct {
        const char* what;
        std::string field;
        bool wellFormed;
        std::string version;
        std::string publisher;
    } cases[] = {
        {"empty: nothing asked", "", true, "", ""},
        {"the request alone", "uninstall=1\r\n", true, "", ""},
        {"all three", "uninstall=1\r\nversion=1.2.3\r\npublisher=Example Ltd\r\n", true, "1.2.3", "Example Ltd"},
        {"any order", "publisher=P\r\nuninstall=1\r\n", true, "", "P"},
        {"a newer packer's key is skipped", "uninstall=1\r\nhelp=https://x/?a=b\r\nversion=2\r\n", true, "2", ""},
        {"= inside a value", "uninstall=1\r\nversion=a=b\r\n", true, "a=b", ""},
        {"an empty value", "uninstall=1\r\npublisher=\r\n", true, "", ""},
        {"double-byte text", "uninstall=1\r\npublisher=\xC8\xED\xBC\xFE\xB9\xAB\xCB\xBE\r\n", true, "",
         "\xC8\xED\xBC\xFE\xB9\xAB\xCB\xBE"},
        {"no request", "version=1\r\n", false, "", ""},
        {"the request switched off", "uninstall=0\r\n", false, "", ""},
        {"the request with a blank", "uninstall= 1\r\n", false, "", ""},
        {"a line without =", "uninstall=1\r\nversion 2\r\n", false, "", ""},
        {"an empty key", "uninstall=1\r\n=2\r\n", false, "", ""},
        {"an empty line", "uninstall=1\r\n\r\n", false, "", ""},
        {"the last line without CR LF", "uninstall=1\r\nversion=2", false, "", ""},
        {"LF alone", "uninstall=1\nversion=2\n", false, "", ""},
        {"a lone CR inside a value", "uninstall=1\r\nversion=2\r3\r\n", false, "", ""},
        {"a key given twice", "uninstall=1\r\nversion=1\r\nversion=2\r\n", false, "", ""},
        {"a lone lead byte", "uninstall=1\r\npublisher=\xB0\r\n", false, "", ""},
        {"an escape byte", "uninstall=1\r\npublisher=\xFF\x41\x42\r\n", false, "", ""},
    };
    for (const auto& c : cases) {
        UninstallSettings settings;
        // A leftover from before the call. No case expects this version, so the reader has to
        // clear or overwrite it even when it refuses the text or finds no version line.
        settings.version = "stale";
        EXPECT_EQ(ParseUninstallSettings(c.field, settings), c.wellFormed) << c.what;
        // An empty field is well formed yet requests nothing, so the flag is expected only for
        // accepted text that is not empty.
        EXPECT_EQ(settings.requested, c.wellFormed && !c.field.empty()) << c.what;
        EXPECT_EQ(settings.version, c.version) << c.what;
        EXPECT_EQ(settings.publisher, c.publisher) << c.what;
    }
}

TEST(UninstallSettings, TheWrittenTextReadsBack) {
    // Empty values get no line of their own, which makes the request alone the shortest text.
    EXPECT_EQ(UninstallSettingsText("", ""), "uninstall=1\r\n");
    EXPECT_EQ(UninstallSettingsText("3.0", "Me"), "uninstall=1\r\nversion=3.0\r\npublisher=Me\r\n");
    UninstallSettings settings;
    ASSERT_TRUE(ParseUninstallSettings(UninstallSettingsText("", "\xD6\xD0\xCE\xC4"), settings));
    EXPECT_TRUE(settings.requested);
    EXPECT_EQ(settings.version, "");
    EXPECT_EQ(settings.publisher, "\xD6\xD0\xCE\xC4");
}

TEST(UninstallSettings, UsableValues) {
    EXPECT_TRUE(IsUsableSettingValue(""));
    EXPECT_TRUE(IsUsableSettingValue("1.0 beta"));
    EXPECT_TRUE(IsUsableSettingValue("\xD6\xD0\xCE\xC4"));
    // Written as a version, this value would end its line early and add an uninstall line of its
    // own.
    EXPECT_FALSE(IsUsableSettingValue("a\r\nuninstall=0"));
    EXPECT_FALSE(IsUsableSettingValue("a\nb"));
    // The explicit length keeps the zero byte; built from the bare literal, the string would end
    // after the a.
    EXPECT_FALSE(IsUsableSettingValue(std::string("a\0b", 3)));
    // 0xB0 opens a double-byte character that the value never completes.
    EXPECT_FALSE(IsUsableSettingValue("x\xB0"));
}

}  // namespace
}  // namespace sfx
