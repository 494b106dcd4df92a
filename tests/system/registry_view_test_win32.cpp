// The registry readers against real keys in the test prefix.
#include <gtest/gtest.h>

#include "system/registry_view_win32.h"
#include "test_files_win32.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// Builds a small registry tree before each fixture test and compares what the readers return with
// the exact bytes stored there. SetUp clears both registry views, writes the sample values into
// the 64-bit view and puts one subkey, Only32, into the 32-bit view alone, so a lookup that finds
// Only32 has read the wrong view. Items are addressed as key path, backslash, value name. The
// redirection test also watches a marker file around each read, and the last test needs no
// registry content.
constexpr const char* kTestKey = "SOFTWARE\\sfxkit-registry-test";

// The view flag decides which of the two SOFTWARE trees is touched. The result of the call is not
// kept: on failure key stays null, so callers must test the returned handle before using it.
UniqueRegistryKey CreateKey(const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    return UniqueRegistryKey(key);
}

// The size passed is exactly data.size(), so texts must bring their own terminating zero. A failed
// ASSERT leaves this helper, not its caller, but googletest then skips the test body because SetUp
// had a fatal failure.
void SetValue(HKEY key, const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
              ERROR_SUCCESS)
        << name;
}

// Copies the value as it lies in memory, low byte first: 1 becomes 01 00 00 00.
std::string DwordBytes(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

class RegistryViewOnWindows : public testing::Test {
protected:
    void SetUp() override {
        // An aborted run never reaches TearDown, so its keys are cleared here as well.
        RemoveKeys();
        UniqueRegistryKey key = CreateKey(kTestKey, KEY_WOW64_64KEY);
        ASSERT_TRUE(key);
        // The explicit length keeps the zero in the string: 7 letters and the terminator make 8.
        // Without it the constructor would stop at the first zero, and the stored value would lack
        // its terminator.
        SetValue(key.get(), "", REG_SZ, std::string("default\0", 8));
        SetValue(key.get(), "Text", REG_SZ, std::string("C:\\App\0", 7));
        SetValue(key.get(), "EmptyString", REG_SZ, std::string(1, '\0'));
        SetValue(key.get(), "NoData", REG_BINARY, "");
        SetValue(key.get(), "One", REG_DWORD, DwordBytes(1));
        SetValue(key.get(), "Zero", REG_DWORD, DwordBytes(0));
        SetValue(key.get(), "Multi", REG_MULTI_SZ, std::string("first\0second\0\0", 14));
        SetValue(key.get(), "Expand", REG_EXPAND_SZ, std::string("%WINDIR%\\x\0", 11));
        // 名称 = 软件
        SetValue(key.get(), "\xC3\xFB\xB3\xC6", REG_SZ, std::string("\xC8\xED\xBC\xFE\0", 5));
        // Creating the subkey also creates its missing parent in the 32-bit view, which is why
        // RemoveKeys has to visit both views.
        UniqueRegistryKey only32 = CreateKey(std::string(kTestKey) + "\\Only32", KEY_WOW64_32KEY);
        ASSERT_TRUE(only32);
        SetValue(only32.get(), "Text", REG_SZ, std::string("32\0", 3));
    }
    void TearDown() override { RemoveKeys(); }

    static void RemoveKeys() {
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY software = nullptr;
            // RegDeleteTreeA takes no view flag; it works in the view its parent handle was opened
            // with.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS)
                continue;
            UniqueRegistryKey owner(software);
            RegDeleteTreeA(software, "sfxkit-registry-test");
        }
    }
};

TEST_F(RegistryViewOnWindows, ReadsValuesByTheirDataSize) {
    struct Case {
        std::string item;
        int exists;
        std::string text;
    };
    const std::string key = kTestKey;
    const Case cases[] = {
        {key + "\\Text", 1, "C:\\App"},
        {key + "\\EmptyString", 1, ""},      // its size is 1: the terminating zero
        {key + "\\NoData", 0, ""},
        {key + "\\One", 1, "\x01"},
        {key + "\\Zero", 1, ""},
        {key + "\\Multi", 1, "first"},
        {key + "\\Expand", 1, "%WINDIR%\\x"},  // not expanded
        {key + "\\\xC3\xFB\xB3\xC6", 1, "\xC8\xED\xBC\xFE"},
        {key + "\\Missing", 0, ""},
        {key + "\\", 1, "default"},          // the key itself, and its unnamed value
        {key + "-missing\\", 0, ""},
        {key + "-missing\\Text", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegistryItemExists(kLocalMachineCode, c.item), c.exists) << c.item;
        // Texts end at the first zero byte. One is stored as 01 00 00 00 and reads as the single
        // byte 01; Zero starts with a zero and reads as empty, although it exists.
        EXPECT_EQ(ReadRegistryText(kLocalMachineCode, c.item), c.text) << c.item;
    }
    // The byte reader does not stop at zeros: all four bytes come back.
    EXPECT_EQ(ReadRegistryBytes(kLocalMachineCode, key + "\\One"), DwordBytes(1));
}

TEST_F(RegistryViewOnWindows, TheExpandingReaderExpandsOnlyExpandableTexts) {
    char windows[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("WINDIR", windows, MAX_PATH), 0u);
    const std::string key = kTestKey;
    EXPECT_EQ(ReadRegistryExpandedText(kLocalMachineCode, key + "\\Expand"), std::string(windows) + "\\x");
    EXPECT_EQ(ReadRegistryExpandedText(kLocalMachineCode, key + "\\Text"), "C:\\App");
    EXPECT_EQ(ReadRegistryExpandedText(kLocalMachineCode, key + "\\Multi"), "first");
    EXPECT_EQ(ReadRegistryExpandedText(kLocalMachineCode, key + "\\Missing"), "");
}

TEST_F(RegistryViewOnWindows, ReadsTheNativeViewNotThe32BitCopy) {
    EXPECT_TRUE(IsNativeSystem64Bit());
    const std::string only32 = std::string(kTestKey) + "\\Only32\\";
    EXPECT_EQ(RegistryItemExists(kLocalMachineCode, only32), 0);
    EXPECT_EQ(ReadRegistryText(kLocalMachineCode, only32 + "Text"), "");
}

// A 32-bit process on a 64-bit system reads the native view with file-system
// redirection switched off; afterwards its file operations must see the 32-bit
// System32 (SysWOW64) again, whichever way the read went.
TEST_F(RegistryViewOnWindows, SwitchesFileSystemRedirectionBackAfterEachRead) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit process is never redirected";
    char wow64[MAX_PATH] = {};
    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemWow64DirectoryA(wow64, MAX_PATH), 0u);
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    // Written into SysWOW64 only: System32 shows it only through redirection.
    const std::string marker = "\\sfxkit-redirection-marker.txt";
    ASSERT_TRUE(test::WriteFileBytes(wow64 + marker, "32"));
    const std::string seenThroughSystem32 = system + marker;
    // Proves that redirection is on before any read. Without this the checks in the loop would say
    // nothing about the readers.
    ASSERT_TRUE(test::FileExists(seenThroughSystem32));

    const std::string key = kTestKey;
    // Covers a found value, the key itself, a missing value and a missing key, so early returns
    // are checked too.
    const std::string items[] = {key + "\\Text", key + "\\", key + "\\Missing", key + "-missing\\Text"};
    for (const std::string& item : items) {
        RegistryItemExists(kLocalMachineCode, item);
        EXPECT_TRUE(test::FileExists(seenThroughSystem32)) << "after RegistryItemExists " << item;
        ReadRegistryText(kLocalMachineCode, item);
        EXPECT_TRUE(test::FileExists(seenThroughSystem32)) << "after ReadRegistryText " << item;
    }
    DeleteFileA((wow64 + marker).c_str());
}

TEST(RegistryRootKeys, MapCodesToPredefinedKeys) {
    EXPECT_EQ(RegistryRootKey(kClassesRootCode), HKEY_CLASSES_ROOT);
    EXPECT_EQ(RegistryRootKey(kCurrentConfigCode), HKEY_CURRENT_CONFIG);
    EXPECT_EQ(RegistryRootKey(kCurrentUserCode), HKEY_CURRENT_USER);
    EXPECT_EQ(RegistryRootKey(kLocalMachineCode), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegistryRootKey(kUsersCode), HKEY_USERS);
}

}  // namespace
}  // namespace sfx
