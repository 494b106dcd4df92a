// `sfxpack inspect --json` and the digest it reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "signing/sha.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

// Published test vectors that reach the different ways a message can end. SHA-256 adds one marker
// byte and an 8-byte length, so 55 bytes still fit a 64-byte block and 56 need a second one. The
// million letters fill 15625 blocks exactly, which leaves the padding a block of its own.
TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input, digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The message gives the length, because the longest input would flood the log.
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

// Gives each test a fresh folder with a minimal stub and one file with a Chinese name; a test then
// calls Build and inspects the resulting setup.exe.
class InspectJson : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        std::filesystem::create_directories(FsPath(temp.Path("files")));
        WriteFile(temp.Path("files/说明.txt"), "notes");
    }
    // Only the licence title varies. The run is returned unchecked, so the caller has to assert
    // its status before reading setup.exe.
    CliRun Build(const std::string& licenceTitle) {
        return RunCli({"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"), "--files",
                       temp.Path("files"), "--licence-title", licenceTitle});
    }
    TempFolder temp;
};

// Texts are JSON strings whatever they hold: quotes, backslashes and control
// characters escaped, Chinese as UTF-8.
TEST_F(InspectJson, TextsAreEscapedJsonStrings) {
    // The space after \x01 ends the hex escape; without it the d would be taken as a further digit
    // and give the one character 0x1D.
    ASSERT_EQ(Build("a\"b\\c\x01 d\te\nf 编辑器").status, 0);
    const CliRun run = RunCli({"inspect", "--json", temp.Path("setup.exe")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"("licence-title" : "a\"b\\c\u0001 d\te\nf 编辑器")"), std::string::npos) << run.out;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // count as control characters. Line feeds are allowed as layout between the values.
    for (char c : run.out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != ' ') << run.out;
    EXPECT_NE(run.out.find(R"("name" : "说明.txt")"), std::string::npos);
    EXPECT_NE(run.out.find(R"("check" : "ok")"), std::string::npos);
    // Fields the build was not given still appear, as empty strings or as objects, so a script can
    // rely on the keys.
    for (const char* key : {R"("name" : "")", R"("help-url" : "")", R"("icon" : {)", R"("archive" : {)"})
        EXPECT_NE(run.out.find(key), std::string::npos) << key;
    EXPECT_NE(run.out.find(R"("signed" : false)"), std::string::npos);
}

TEST_F(InspectJson, KeepsTheExitCodesOfInspect) {
    ASSERT_EQ(Build("x").status, 0);
    ByteBuffer bytes = ReadFile(temp.Path("setup.exe"));
    // A single flipped bit near the end leaves the file recognisable as an installer, so the
    // result is a mismatch with status 1 and not the status 2 of an unusable file.
    bytes[bytes.size() - 40] ^= 1;
    WriteFile(temp.Path("damaged.exe"), bytes);
    const CliRun damaged = RunCli({"inspect", "--json", temp.Path("damaged.exe")});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find(R"("check" : "mismatch")"), std::string::npos) << damaged.out;
    const CliRun none = RunCli({"inspect", "--json", temp.Path("stub.exe")});
    EXPECT_EQ(none.status, 2);
    // Nothing on standard output, so a script does not mistake a fragment for a report.
    EXPECT_TRUE(none.out.empty());
}

}  // namespace
}  // namespace sfx::packer::testing
