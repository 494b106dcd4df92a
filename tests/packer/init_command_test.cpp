// sfxpack init: a package file to start from.
#include "commands/init_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "package_file.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

// Every key the package file takes is there, commented out or not; what is not
// commented out is what build cannot do without.
TEST(InitCommand, TheFileHoldsEveryKey) {
    // Keys of active lines go into given, keys of lines that start with "# " into commented.
    std::set<std::string> given, commented;
    const std::string_view text = StarterPackageFile();
    // The starter text has to end with a newline: end + 1 then equals text.size() and stops the
    // loop. With npos for end the sum would wrap to 0 and the scan would start over.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const bool comment = line.rfind("# ", 0) == 0;
        const std::string_view rest = comment ? line.substr(2) : line;
        const std::size_t equals = rest.find(" = ");
        // Only a single word before " = " counts as a key. "# name = 'x'" gives the key name,
        // while a sentence such as "# set a = b" has a space before the equals sign and is
        // skipped, as are lines without " = ".
        if (equals == std::string_view::npos || rest.substr(0, equals).find(' ') != std::string_view::npos) continue;
        (comment ? commented : given).insert(std::string(rest.substr(0, equals)));
    }
    EXPECT_EQ(given, (std::set<std::string>{"output", "files"}));
    std::set<std::string> all = given;
    all.insert(commented.begin(), commented.end());
    // Equality of the sets works both ways: a key missing from the starter text fails, and so does
    // one that the package file does not take.
    const std::vector<std::string_view> keys = PackageFileKeys();
    EXPECT_EQ(all, std::set<std::string>(keys.begin(), keys.end()));
}

TEST(InitCommand, WritesAFileThatBuildTakesAndNeverOverwrites) {
    TempFolder temp;
    CliRun run = RunCli({"init", temp.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + temp.Path("sfxkit.toml") + ": set files and output, then run sfxpack build " +
                           temp.Path("sfxkit.toml") + "\n");
    EXPECT_EQ(std::string(ReadFile(temp.Path("sfxkit.toml"))), StarterPackageFile());

    // The starter file is built unedited, so its own values must find the dist folder beside it
    // and put setup.exe there.
    std::filesystem::create_directories(FsPath(temp.Path("dist")));
    WriteFile(temp.Path("dist/readme.txt"), "read me");
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    run = RunCli({"build", temp.Path("sfxkit.toml"), "--stub", temp.Path("stub.exe")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(temp.Path("setup.exe")));

    // Other content than the starter text, so that a file written anew could not pass for one left
    // alone.
    WriteFile(temp.Path("sfxkit.toml"), "mine");
    run = RunCli({"init", temp.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sfxpack: init: " + temp.Path("sfxkit.toml") + " is there already; it is left as it is\n");
    EXPECT_EQ(std::string(ReadFile(temp.Path("sfxkit.toml"))), "mine");
    // init does not create a missing folder: that is a failure with status 1, while a second
    // argument is wrong usage with status 2.
    EXPECT_EQ(RunCli({"init", temp.Path("absent")}).status, 1);
    EXPECT_EQ(RunCli({"init", "a", "b"}).status, 2);
}

// The shipped example lays its files out as the starter file says: in one
// folder named after the software, so it builds without a single warning.
TEST(ExamplePackage, BuildsWithoutAWarningFromTheSoftwaresOwnFolder) {
#ifndef SFXKIT_EXAMPLE_PACKAGE
    GTEST_SKIP() << "the source tree is not at hand";
#else
    TempFolder temp;
    // Both files sit under one top-level folder, the layout this test is about.
    std::filesystem::create_directories(FsPath(temp.Path("files/示例软件")));
    WriteFile(temp.Path("files/示例软件/hello.exe"), "MZ");
    WriteFile(temp.Path("files/示例软件/README.txt"), "read me");
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    // --files and -o point into the temp folder, so the example needs no program files of its own
    // and the installer is not written into the source tree.
    const CliRun run = RunCli({"build", SFXKIT_EXAMPLE_PACKAGE, "--files", temp.Path("files"), "-o",
                               temp.Path("setup.exe"), "--stub", temp.Path("stub.exe")});
    EXPECT_EQ(run.status, 0) << run.err;
    // A warning would show up here, which is why the status alone is not enough.
    EXPECT_EQ(run.err, "");
#endif
}

}  // namespace
}  // namespace sfx::packer::testing
