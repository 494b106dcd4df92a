// sfxpack extract --all: a lost source tree recovered from the installer.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/integrity.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// The round trip is the proof: an installer built with most of the build options is taken apart
// into a folder, and the extracted sfxkit.toml has to build the same bytes again. A value that
// extraction drops or alters shows up either in the direct checks on the folder or in the final
// comparison. The second half repeats this for a build without uninstaller, with the built-in
// salt.
TEST(ExtractAll, ThePackageFileRebuildsTheSameInstaller) {
    TempFolder temp;
    fs::create_directories(FsPath(temp.Path("dist/编辑器")));
    WriteFile(temp.Path("dist/编辑器/编辑器.exe"), "MZ program");
    WriteFile(temp.Path("dist/readme.txt"), "read me");
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    // Written with bare line feeds on purpose: extraction gives the text back with CR LF, and the
    // rebuild from that CR LF text must still arrive at the same package.
    WriteFile(temp.Path("licence.txt"), "许可协议\nline \"2\"\n");
    WriteFile(temp.Path("app.ico"), sfx::test::MakeIconFile({32, 16}));
    WriteFile(temp.Path("cover.png"), "\x89PNG\r\n\x1A\n not really");
    // One changed byte makes this salt differ from the built-in one, so the commands that read or
    // rebuild setup.exe below are given it through --salt-hex.
    ByteBuffer salt(BuiltInPackageSalt());
    salt[3] = char(salt[3] ^ 0x55);
    const CliRun fixed = RunCli({"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"),
                                 "--salt-hex", HexOf(salt), "--files", temp.Path("dist"), "--name", "编辑器",
                                 "--licence-title", "许可 \"T\"", "--licence", temp.Path("licence.txt"),
                                 "--agreement-title", "A\\B", "--icon", temp.Path("app.ico"), "--cover",
                                 temp.Path("cover.png"), "--run", "编辑器\\编辑器.exe /first", "--kill",
                                 "编辑器.exe,x.exe", "--shortcut", "编辑器\\编辑器.exe|编辑器|d", "--help-url",
                                 "https://example.com/help", "--uninstall", "--version", "2.0 \"beta\"",
                                 "--publisher", "示例公司"});
    ASSERT_EQ(fixed.status, 0) << fixed.err;

    CliRun run = RunCli({"extract", "--all", "--salt-hex", HexOf(salt), temp.Path("setup.exe"), temp.Path("got")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::string(ReadFile(temp.Path("got/files/readme.txt"))), "read me");
    EXPECT_EQ(std::string(ReadFile(temp.Path("got/licence.txt"))), "许可协议\r\nline \"2\"\r\n");
    EXPECT_EQ(std::string(ReadFile(temp.Path("got/cover.png"))), std::string(ReadFile(temp.Path("cover.png"))));
    EXPECT_EQ(std::string(ReadFile(temp.Path("got/icon.ico"))), std::string(ReadFile(temp.Path("app.ico"))));
    EXPECT_FALSE(Exists(temp.Path("got/agreement.txt"))) << "no agreement given";
    // The values sit in TOML literal strings, in single quotes, so the double quotes of the
    // version need no escaping there.
    const std::string toml(ReadFile(temp.Path("got/sfxkit.toml")));
    for (const char* key : {"uninstall = true", "version = '2.0 \"beta\"'", "publisher = '示例公司'"})
        EXPECT_NE(toml.find(key), std::string::npos) << key << "\n" << toml;

    // No -o here: the output's name comes from the package file, and setup.exe appears beside it
    // in got. Stub and salt are passed by hand again.
    run = RunCli({"build", temp.Path("got/sfxkit.toml"), "--stub", temp.Path("stub.exe"), "--salt-hex", HexOf(salt)});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a difference does not print two whole executables.
    EXPECT_TRUE(ReadFile(temp.Path("got/setup.exe")) == ReadFile(temp.Path("setup.exe")));

    // Without --uninstall the version and publisher live in the file's version resource alone.
    run = RunCli({"build", "-o", temp.Path("file-only.exe"), "--stub", temp.Path("stub.exe"), "--files",
                  temp.Path("dist"), "--name", "编辑器", "--version", "2.1", "--publisher", "示例公司"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Neither this build nor this extraction names a salt, so both use the default.
    run = RunCli({"extract", "--all", temp.Path("file-only.exe"), temp.Path("file-only")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string fileOnly(ReadFile(temp.Path("file-only/sfxkit.toml")));
    for (const char* key : {"version = '2.1'", "publisher = '示例公司'"})
        EXPECT_NE(fileOnly.find(key), std::string::npos) << key << "\n" << fileOnly;
    // The word must not occur at all, since a setting of that name would change what the rebuild
    // makes.
    EXPECT_EQ(fileOnly.find("uninstall"), std::string::npos) << fileOnly;
    run = RunCli({"build", temp.Path("file-only/sfxkit.toml"), "--stub", temp.Path("stub.exe")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFile(temp.Path("file-only/file-only.exe")) == ReadFile(temp.Path("file-only.exe")));

    // Into a folder that holds something only with --force; a plain archive has no package.
    EXPECT_EQ(RunCli({"extract", "--all", "--salt-hex", HexOf(salt), temp.Path("setup.exe"), temp.Path("got")}).status,
              2);
    // By now got also holds the rebuilt setup.exe, so --force has to cope with extracted files and
    // a foreign one alike.
    run = RunCli({"extract", "--all", "--force", "--salt-hex", HexOf(salt), temp.Path("setup.exe"), temp.Path("got")});
    EXPECT_EQ(run.status, 0) << run.err;
    WriteFile(temp.Path("a.zip"), MakeZip({{"a.txt", "a"}}));
    run = RunCli({"extract", "--all", temp.Path("a.zip"), temp.Path("zip")});
    // A readable ZIP is still refused, with status 2 and a message that names the reason.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is no installer"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace sfx::packer::testing
