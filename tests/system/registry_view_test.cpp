// The registry readers' branches, proven by the calls they make.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "system/registry_view.h"

namespace sfx {
namespace {

// Drives the registry readers against an in-memory registry that logs the calls it receives, so a
// test can compare the returned bytes and also the exact order of system calls. RegistryOn builds
// that registry with two fixed keys, and a table of cases selects the branch by architecture,
// process bitness and whether the redirection switch works. Other tests cover the pure helpers for
// splitting paths, native folder names and architecture, and how the data size decides existence
// and text.
constexpr std::uint32_t kX64 = 9;
constexpr std::uint32_t kIa64 = 6;
constexpr std::uint32_t kX86 = 0;
constexpr std::uint32_t kArm64 = 12;

// A registry of keys and values that writes down every call it gets.
class RecordingRegistry final : public RegistrySystem {
public:
    // The defaults describe a 32-bit process on a 32-bit system; tests override them before the
    // first call.
    bool processIs64Bit = false;
    std::uint32_t architecture = kX86;
    bool redirectionSwitchWorks = true;
    // Key path, then value name, then raw bytes. Lookup is by exact text, so "Soft\App" and
    // "Soft\App\" are two different keys here.
    std::map<std::string, std::map<std::string, ByteBuffer>> keys;
    std::vector<std::string> calls;

    // Answers without logging, so the expected call lists do not show this question.
    bool ProcessIs64Bit() const override { return processIs64Bit; }
    std::uint32_t NativeArchitectureWord() override {
        calls.push_back("native-system-info");
        return architecture;
    }
    // The cookie handed out is the address of a member of this object, which lets the revert prove
    // that it got back the same value. The cookie is written even when the switch reports failure.
    bool DisableFileSystemRedirection(RedirectionCookie* saved) override {
        calls.push_back("disable-redirection");
        *saved = &savedRedirection_;
        return redirectionSwitchWorks;
    }
    void RevertFileSystemRedirection(RedirectionCookie saved) override {
        // A foreign cookie logs a different text, which makes the comparison of the call lists
        // fail.
        calls.push_back(saved == &savedRedirection_ ? "revert-redirection" : "revert-redirection(wrong value)");
    }
    // Logs before looking up, so a failed open appears in the list too. The root code is only
    // logged and takes no part in the lookup. On success the key handle is a pointer to the inner
    // map of values, which stays valid while that map entry exists.
    bool OpenKey(int rootCode, const AnsiText& keyPath, std::uint32_t access, RegistryKey* key) override {
        char accessText[16];
        std::snprintf(accessText, sizeof accessText, "%#x", unsigned(access));
        calls.push_back("open " + std::to_string(rootCode) + " " + accessText + " " + keyPath);
        const auto found = keys.find(keyPath);
        if (found == keys.end()) return false;
        *key = &found->second;
        return true;
    }
    // Null data asks for the size only. With a buffer, the bytes are copied only if they all fit,
    // and the needed size is reported either way: a 7-byte value with room for 3 copies nothing,
    // sets the size to 7 and returns false.
    bool QueryValue(RegistryKey key, const AnsiText& valueName, char* data, std::uint32_t* size) override {
        calls.push_back((data ? "query-data " : "query-size ") + valueName);
        const auto& values = *static_cast<std::map<std::string, ByteBuffer>*>(key);
        const auto found = values.find(valueName);
        if (found == values.end()) return false;
        const ByteBuffer& value = found->second;
        const bool fits = !data || *size >= value.size();
        if (data && fits) value.copy(data, value.size());
        *size = std::uint32_t(value.size());
        return fits;
    }
    void DisableReflection(RegistryKey) override { calls.push_back("disable-reflection"); }
    void EnableReflection(RegistryKey) override { calls.push_back("enable-reflection"); }
    void CloseKey(RegistryKey) override { calls.push_back("close"); }

private:
    // Only its address is used, as the cookie; the number is never read.
    int savedRedirection_ = 0;
};

using Calls = std::vector<std::string>;

// Lengths are given explicitly because the stored bytes include the terminating zero, at which a
// plain literal would stop: "C:\App" is 6 characters plus the zero, 7 in all. The second key, with
// the trailing backslash, holds the unnamed default value.
RecordingRegistry RegistryOn(std::uint32_t architecture, bool processIs64Bit = false) {
    RecordingRegistry registry;
    registry.architecture = architecture;
    registry.processIs64Bit = processIs64Bit;
    registry.keys["Soft\\App"]["Path"] = std::string("C:\\App\0", 7);
    registry.keys["Soft\\App\\"][""] = std::string("default\0", 8);
    return registry;
}

TEST(RegistryView, SplitsItemPaths) {
    struct Case {
        std::string path, key, value;
    };
    const Case cases[] = {
        {"Soft\\App\\Path", "Soft\\App", "Path"},
        {"Soft\\App\\", "Soft\\App\\", ""},
        {"Soft", "Soft", ""},
        {"", "", ""},
        {"\\Path", "", "Path"},
        // The 0x5C of a double-byte character is no separator.
        {"Soft\\A\x81\x5C" "B", "Soft", "A\x81\x5C" "B"},
    };
    // The split falls at the last separator. A path ending in one keeps it in the key and leaves
    // the value name empty, which means the key itself; a path without any separator is all key.
    for (const Case& c : cases) {
        const RegistryItemPath split = SplitRegistryPath(c.path);
        EXPECT_EQ(split.KeyPath, c.key) << c.path;
        EXPECT_EQ(split.ValueName, c.value) << c.path;
    }
}

// A value written for the system names the native Program Files, whatever
// the bitness of the process that expands it.
TEST(RegistryView, ProgramFilesReferencesNameTheNativeFolders) {
    // Names match in any letter case but need both percent signs, so the unclosed "%ProgramFiles"
    // stays as it is. The (x86) reference and other variables also pass through unchanged.
    const struct {
        const wchar_t* text;
        const wchar_t* native;
    } cases[] = {
        {L"%ProgramFiles%\\App\\uninstall.exe", L"%ProgramW6432%\\App\\uninstall.exe"},
        {L"\"%programfiles%\\App\\u.exe\" /S", L"\"%ProgramW6432%\\App\\u.exe\" /S"},
        {L"%CommonProgramFiles%\\x;%ProgramFiles(x86)%", L"%CommonProgramW6432%\\x;%ProgramFiles(x86)%"},
        {L"%ProgramFiles", L"%ProgramFiles"},
        {L"C:\\Tools\\%SystemRoot%", L"C:\\Tools\\%SystemRoot%"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(WithNativeProgramFolders(c.text), c.native);
}

TEST(RegistryView, OnlyIa64AndX64Are64BitSystems) {
    EXPECT_TRUE(IsArchitecture64Bit(kX64));
    EXPECT_TRUE(IsArchitecture64Bit(kIa64));
    EXPECT_FALSE(IsArchitecture64Bit(kX86));
    EXPECT_FALSE(IsArchitecture64Bit(kArm64));
    // The low 16 bits of 0x10009 are 9, the same as kX64, yet the answer is no because the full
    // word is compared.
    EXPECT_FALSE(IsArchitecture64Bit(0x10009));  // the reserved word counts too
}

// One row of the table: the system to imitate, the question to ask, and the result and call log it
// must give. A failed read expects an empty string, a failed existence check "0".
struct BranchCase {
    const char* name;
    std::uint32_t architecture;
    bool processIs64Bit;
    bool redirectionSwitchWorks;
    bool readBytes;  // else ask for existence
    std::string itemPath;
    std::string expectedResult;  // bytes read, or "1"/"0"
    Calls expectedCalls;
};

class RegistryBranchTable : public testing::TestWithParam<BranchCase> {};

TEST_P(RegistryBranchTable, MakesTheBranchsCallsInOrder) {
    const BranchCase& c = GetParam();
    RecordingRegistry registry = RegistryOn(c.architecture, c.processIs64Bit);
    registry.redirectionSwitchWorks = c.redirectionSwitchWorks;
    // The existence answer is turned into text so that both kinds of question share one expected
    // field. The root code passed here appears in the log as the 4 after "open".
    const std::string result = c.readBytes ? ReadRegistryBytes(registry, kLocalMachineCode, c.itemPath)
                                           : std::to_string(RegistryItemExists(registry, kLocalMachineCode, c.itemPath));
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(registry.calls, c.expectedCalls);
}

// The read must return the terminating zero as well, so this equals the 7 bytes stored by
// RegistryOn.
const std::string kAppPath("C:\\App\0", 7);

// On the 64-bit branch the calls nest: redirection is disabled before the open and reverted after
// the close, and reflection is enabled again before the close. If the switch fails, neither an
// open nor a revert may follow. The access word also depends on the branch: existence checks go
// from 0x20019 to 0x20119, while reads use 0x101.
INSTANTIATE_TEST_SUITE_P(
    RegistryView, RegistryBranchTable,
    testing::Values(
        // On a 32-bit system no redirection or reflection function is called.
        BranchCase{"ExistsOn32BitSystem", kX86, false, true, false, "Soft\\App\\Path", "1",
                   {"native-system-info", "open 4 0x20019 Soft\\App", "query-size Path", "close"}},
        BranchCase{"KeyExistsOn32BitSystem", kX86, false, true, false, "Soft\\App\\", "1",
                   {"native-system-info", "open 4 0x20019 Soft\\App\\", "close"}},
        BranchCase{"MissingKeyOn32BitSystem", kX86, false, true, false, "Soft\\None\\Path", "0",
                   {"native-system-info", "open 4 0x20019 Soft\\None"}},
        BranchCase{"ReadOn32BitSystem", kX86, false, true, true, "Soft\\App\\Path", kAppPath,
                   {"native-system-info", "open 4 0x20019 Soft\\App", "query-size Path", "query-data Path", "close"}},
        BranchCase{"ReadMissingValueOn32BitSystem", kArm64, false, true, true, "Soft\\App\\None", "",
                   {"native-system-info", "open 4 0x20019 Soft\\App", "query-size None", "close"}},
        BranchCase{"ExistsOn64BitSystem", kX64, false, true, false, "Soft\\App\\Path", "1",
                   {"native-system-info", "disable-redirection", "open 4 0x20119 Soft\\App", "disable-reflection",
                    "query-size Path", "enable-reflection", "close", "revert-redirection"}},
        // Reflection is switched only around a value query.
        BranchCase{"KeyExistsOn64BitSystem", kIa64, false, true, false, "Soft\\App\\", "1",
                   {"native-system-info", "disable-redirection", "open 4 0x20119 Soft\\App\\", "close",
                    "revert-redirection"}},
        // The revert follows a failed open too.
        BranchCase{"MissingKeyOn64BitSystem", kX64, false, true, false, "Soft\\None\\Path", "0",
                   {"native-system-info", "disable-redirection", "open 4 0x20119 Soft\\None", "revert-redirection"}},
        BranchCase{"RedirectionSwitchFailsForExists", kX64, false, false, false, "Soft\\App\\Path", "0",
                   {"native-system-info", "disable-redirection"}},
        BranchCase{"ReadOn64BitSystem", kX64, false, true, true, "Soft\\App\\Path", kAppPath,
                   {"native-system-info", "disable-redirection", "open 4 0x101 Soft\\App", "disable-reflection",
                    "query-size Path", "query-data Path", "enable-reflection", "close", "revert-redirection"}},
        BranchCase{"ReadMissingKeyOn64BitSystem", kX64, false, true, true, "Soft\\None\\Path", "",
                   {"native-system-info", "disable-redirection", "open 4 0x101 Soft\\None", "revert-redirection"}},
        BranchCase{"RedirectionSwitchFailsForRead", kX64, false, false, true, "Soft\\App\\Path", "",
                   {"native-system-info", "disable-redirection"}},
        BranchCase{"ReadKeyDefaultValue", kX86, false, true, true, "Soft\\App\\", std::string("default\0", 8),
                   {"native-system-info", "open 4 0x20019 Soft\\App\\", "query-size ", "query-data ", "close"}},
        // A 64-bit process already sees the native view: the plain branch, unasked.
        BranchCase{"ExistsIn64BitProcess", kX64, true, true, false, "Soft\\App\\Path", "1",
                   {"open 4 0x20019 Soft\\App", "query-size Path", "close"}},
        BranchCase{"ReadIn64BitProcess", kX64, true, true, true, "Soft\\App\\Path", kAppPath,
                   {"open 4 0x20019 Soft\\App", "query-size Path", "query-data Path", "close"}}),
    [](const testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

// Runs on both branches, since these rules must not depend on the architecture.
TEST(RegistryView, ValueExistenceAndTextFollowTheDataSize) {
    for (const std::uint32_t architecture : {kX86, kX64}) {
        RecordingRegistry registry = RegistryOn(architecture);
        auto& values = registry.keys["Soft\\Values"];
        // One zero byte is data, so this value exists, while "NoData" is found with size 0 and
        // still counts as absent.
        values["EmptyString"] = std::string(1, '\0');
        values["NoData"] = "";
        values["One"] = std::string("\1\0\0\0", 4);
        values["Zero"] = std::string(4, '\0');
        // The 14 bytes are 5 and a zero, 6 and a zero, and a final zero; text reading stops at the
        // first zero and gives "first".
        values["Multi"] = std::string("first\0second\0\0", 14);
        EXPECT_EQ(RegistryItemExists(registry, kLocalMachineCode, "Soft\\Values\\EmptyString"), 1);
        EXPECT_EQ(RegistryItemExists(registry, kLocalMachineCode, "Soft\\Values\\NoData"), 0);
        EXPECT_EQ(RegistryItemExists(registry, kLocalMachineCode, "Soft\\Values\\Missing"), 0);
        // Text is cut at the first zero whatever the value holds: bytes 1, 0, 0, 0 give a single
        // character, whereas the byte reader below returns all four.
        EXPECT_EQ(ReadRegistryText(registry, kLocalMachineCode, "Soft\\Values\\One"), "\x01");
        EXPECT_EQ(ReadRegistryText(registry, kLocalMachineCode, "Soft\\Values\\Zero"), "");
        EXPECT_EQ(ReadRegistryText(registry, kLocalMachineCode, "Soft\\Values\\Multi"), "first");
        EXPECT_EQ(ReadRegistryBytes(registry, kLocalMachineCode, "Soft\\Values\\One"), std::string("\1\0\0\0", 4));
    }
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// Each call runs in a child process, so the test itself survives both deaths. Codes 0 and 6 both
// lie outside the accepted range, and the empty pattern accepts any error output.
TEST(RegistryViewDeathTest, RootCodeOutsideTheTableEndsTheProcess) {
    RecordingRegistry registry = RegistryOn(kX86);
    EXPECT_DEATH(RegistryItemExists(registry, 0, "Soft\\App\\Path"), "");
    EXPECT_DEATH(ReadRegistryText(registry, 6, "Soft\\App\\Path"), "");
}
#endif

}  // namespace
}  // namespace sfx
