// Package files: the build options kept in a TOML file.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/package_reader.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

// Everything lies in pkg, a folder below the temporary one, so that a path taken relative to the
// package file can be told from one relative to the working directory.
class PackageFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(FsPath(temp.Path("pkg/dist")));
        WriteFile(temp.Path("pkg/stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("pkg/licence.txt"), "licence from the file");
        WriteFile(temp.Path("pkg/dist/readme.txt"), "read me");
    }
    // Every call writes the same sfxkit.toml, so a new text replaces the one before. The path
    // returned goes straight into the arguments of RunCli.
    std::string Toml(const std::string& text) {
        const std::string path = temp.Path("pkg/sfxkit.toml");
        WriteFile(path, text);
        return path;
    }
    // The field is copied into a string of its own because the package buffer ends with this
    // function.
    std::string FieldOf(const std::string& installer, PackageField field) {
        const ByteBuffer package = PackageOf(installer);
        return std::string(ReadInnerField(ReadInstallData(package), field));
    }
    TempFolder temp;
};

// The first build finds its inputs and puts setup.exe into pkg only if the paths are resolved
// against the package file, since RunCli does not change the working directory.
TEST_F(PackageFile, GivesTheOptionsWithPathsRelativeToItselfAndTheCommandLineWins) {
    const std::string toml = Toml(
        "name = \"编辑器\"\n"
        "licence = \"licence.txt\"\n"
        "stub = \"stub.exe\"\n"
        "files = \"dist\"\n"
        "output = \"setup.exe\"\n"
        "help-url = \"https://help.example/\"\n");
    CliRun run = RunCli({"build", toml});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string built = temp.Path("pkg/setup.exe");
    // The package file is UTF-8, three bytes for each of these characters, while the installer
    // holds the name in GBK, two bytes each: B1 E0, BC AD, C6 F7.
    EXPECT_EQ(FieldOf(built, PackageField::SoftwareName), "\xB1\xE0\xBC\xAD\xC6\xF7");  // 编辑器
    EXPECT_EQ(FieldOf(built, PackageField::LicenceText), "licence from the file");

    const std::string elsewhere = temp.Path("other.exe");
    // Only the output and the name are overridden. The help address, which the command line does
    // not mention, must still come from the file.
    run = RunCli({"build", toml, "-o", elsewhere, "--name", "Override"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FieldOf(elsewhere, PackageField::SoftwareName), "Override");
    EXPECT_EQ(FieldOf(elsewhere, PackageField::HelpPageAddress), "https://help.example/");
}

// One archive, built both ways: the missing docs/ entry is accepted with the switch off and
// refused with it on.
TEST_F(PackageFile, StrictZipIsASwitch) {
    WriteFile(temp.Path("pkg/no-folders.zip"), MakeZip({{"docs/a.txt", "a"}}));  // no entry for docs/
    const std::string base = "stub = \"stub.exe\"\nzip = \"no-folders.zip\"\noutput = \"z.exe\"\n";
    EXPECT_EQ(RunCli({"build", Toml(base + "strict-zip = false\n")}).status, 0);
    const CliRun strict = RunCli({"build", Toml(base + "strict-zip = true\n")});
    EXPECT_EQ(strict.status, 1) << strict.err;
}

// Every mistake is one line naming the file, the line and the key, and exit 2.
TEST_F(PackageFile, MistakesAreOneLineNamingTheKey) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;  // after "sfxpack: <file>:"
    };
    const Case cases[] = {
        {"UnknownKey", "name = \"a\"\ncolour = \"red\"\n", "2: unknown key colour"},
        {"WrongType", "name = 3\n", "1: name: expected a string"},
        {"MissingFile", "name = \"a\"\n\nlicence = \"nope.txt\"\n", "3: licence: no such file "},
        {"MissingFolder", "files = \"gone\"\n", "1: files: no such folder "},
        {"BadToml", "name = \n", "1: not valid TOML"},
        {"Table", "[name]\n", "1: name: expected a string"},
        {"SwitchNotBoolean", "strict-zip = \"yes\"\n", "1: strict-zip: expected true or false"},
        {"MistypedKey", "nmae = \"a\"\n", "1: unknown key nmae; did you mean name?"},
        {"OptionForKey", "--name = \"a\"\n", "1: unknown key --name; did you mean name?"},
        {"TwoSpellings", "licence = \"licence.txt\"\nlicense = \"licence.txt\"\n",
         "2: license: given already as " + temp.Path("pkg/sfxkit.toml") + ":1: licence"},
    };
    for (const Case& c : cases) {
        const std::string toml = Toml(c.text);
        // None of these texts has a stub key, so the command line supplies the stub.
        const CliRun run = RunCli({"build", toml, "--stub", temp.Path("pkg/stub.exe")});
        EXPECT_EQ(run.status, 2) << c.label;
        const std::string prefix = "sfxpack: " + toml + ":";
        EXPECT_EQ(run.err.rfind(prefix + c.expected, 0), 0u) << c.label << ": " << run.err;
        // The first line break must be the last character, which makes it exactly one line. An
        // empty text would pass here, npos being equal to 0 - 1, but fails the check above.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.label << ": " << run.err;
    }
}

// The American spellings and the long form of -o are other names of the
// same options and keys.
TEST_F(PackageFile, TakesLicenseAndOutputAsOtherSpellings) {
    const std::string stub = temp.Path("pkg/stub.exe"), dist = temp.Path("pkg/dist");
    const std::string licence = temp.Path("pkg/licence.txt");
    CliRun run = RunCli({"build", "-o", temp.Path("a.exe"), "--stub", stub, "--files", dist, "--licence", licence,
                         "--licence-title", "T"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = RunCli({"build", "--output", temp.Path("b.exe"), "--stub", stub, "--files", dist, "--license", licence,
                  "--license-title=T"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The output is relative to pkg, so ../c.exe lands beside a.exe and b.exe.
    const std::string toml = Toml("stub = \"stub.exe\"\nfiles = \"dist\"\nlicense = \"licence.txt\"\n"
                                  "license-title = \"T\"\noutput = \"../c.exe\"\n");
    run = RunCli({"build", toml});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FieldOf(temp.Path("b.exe"), PackageField::LicenceText), "licence from the file");
    // Whole installers are compared, so this also relies on equal inputs giving equal bytes,
    // whatever the output is called.
    EXPECT_EQ(ReadFile(temp.Path("a.exe")), ReadFile(temp.Path("b.exe")));
    EXPECT_EQ(ReadFile(temp.Path("a.exe")), ReadFile(temp.Path("c.exe")));
}

}  // namespace
}  // namespace sfx::packer::testing
