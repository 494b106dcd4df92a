// The uninstall entry a package asks for: --uninstall, --version, --publisher.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/tag_escape.h"
#include "plans/uninstall_record.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

// Installers come about in two ways here. Build runs the command line and can only make packages
// that build allows; InstallerWithSettings and InstallerCarrying go straight to the package
// writer, for packages that build would refuse. Settings reads back what the first way stored.
class UninstallOptions : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        std::filesystem::create_directories(FsPath(temp.Path("files")));
        WriteFile(temp.Path("files/app.exe"), "app");
    }
    CliRun Build(const std::vector<std::string>& extra, const std::string& out = "setup.exe") {
        std::vector<std::string> args = {"build", "-o", temp.Path(out), "--stub", temp.Path("stub.exe"),
                                         "--files", temp.Path("files"), "--name", "App"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }
    ByteBuffer Settings(const std::string& out = "setup.exe") {
        const ByteBuffer package = PackageOf(temp.Path(out));
        // ReadInstallData and ReadInnerField give views into package, which ends with this
        // function, so the value is copied out.
        return ByteBuffer(ReadInnerField(ReadInstallData(package), PackageField::UninstallSettings));
    }
    // An installer whose package is written here, settings and name as
    // given, carrying the uninstaller build makes of the stub.
    std::string InstallerWithSettings(ByteView settings, ByteView name = "App") {
        std::string image, error;
        // EXPECT and not ASSERT, here and below: gtest's ASSERT macros return without a value,
        // which a function that returns a string cannot do.
        EXPECT_TRUE(BuildUninstallerImage(sfx::test::MakePeImage(), BuiltInPackageSalt(), image, error)) << error;
        // The uninstaller is a whole image and may hold '<' bytes, which have to be escaped before
        // it goes into a tagged field. InstallerCarrying takes its argument as it is, which lets
        // other tests pass a field that is badly escaped or empty.
        return InstallerCarrying(settings, name, EscapeTagBytes(image));
    }
    // The same with the uninstaller's field as given.
    std::string InstallerCarrying(ByteView settings, ByteView name, ByteView uninstaller) {
        PackageValues values;
        values[PackageField::ArchiveBytes] = MakeZip({{"a.txt", "a"}});
        values[PackageField::SoftwareName] = name;
        values[PackageField::UninstallSettings] = settings;
        values[PackageField::UninstallerImage] = uninstaller;
        std::string installer, error;
        EXPECT_TRUE(AssembleInstallerImage(sfx::test::MakePeImage(),
                                           BuildInstallPackage(values, BuiltInPackageSalt()), installer, error))
            << error;
        // Each call writes the same file, so a path returned earlier then leads to the newer
        // installer; a test has to finish with one before making the next.
        const std::string path = temp.Path("written.exe");
        WriteFile(path, installer);
        return path;
    }
    TempFolder temp;
    // A fixed SOURCE_DATE_EPOCH keeps the clock out of what is built, which matters to the test
    // that compares an installer with its rebuild byte for byte.
    ScopedEnvironment epoch{"SOURCE_DATE_EPOCH", std::string("1700000000")};
};

TEST_F(UninstallOptions, StoreTheSettingsAsCodePage936Lines) {
    // uninstall=1 comes first whatever the order of the options. The Chinese name is given in
    // UTF-8 and stored as two bytes a character. A value may hold '=' itself, as in A=B, Ltd.
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--uninstall"}, "uninstall=1\r\n"},
        {{"--uninstall", "--version", "2.4.1"}, "uninstall=1\r\nversion=2.4.1\r\n"},
        {{"--publisher", "示例公司", "--uninstall"}, "uninstall=1\r\npublisher=\xCA\xBE\xC0\xFD\xB9\xAB\xCB\xBE\r\n"},
        {{"--uninstall", "--version=1.0 beta", "--publisher", "A=B, Ltd."},
         "uninstall=1\r\nversion=1.0 beta\r\npublisher=A=B, Ltd.\r\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = Build(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Settings(), c.expected);
    }
}

TEST_F(UninstallOptions, RefuseValuesTheEntryCannotCarry) {
    // Status 1 is for a value that cannot be used, 2 for a command line that is wrong in form. A
    // line break matters because settings are lines: 1.0\r\nuninstall=0 would add a setting of its
    // own. The NUL case gives its length, since a string made from the literal alone would end at
    // the NUL.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        // They describe the installer file too, so they are judged without --uninstall as well.
        {{"--version", "1.0\nb"}, 1, "--version: the value must be one line"},
        {{"--publisher", ""}, 1, "--publisher: the value is empty"},
        {{"--uninstall", "--version", "1.0\r\nuninstall=0"}, 1, "--version: the value must be one line"},
        {{"--uninstall", "--publisher", "a\nb"}, 1, "--publisher: the value must be one line"},
        {{"--uninstall", "--version", ""}, 1, "--version: the value is empty"},
        {{"--uninstall", "--publisher", "\xF0\x9F\x98\x80"}, 1, "--publisher: column 1: U+1F600 cannot be written"},
        {{"--uninstall", "--publisher", "\xFF"}, 1, "--publisher: "},
        {{"--uninstall", "--version", std::string("1\0", 2)}, 1, "--version: "},
        {{"--uninstall=1"}, 2, "--uninstall takes no value"},
        {{"--uninstall", "--version"}, 2, "--version needs a value"},
        {{"--uninstall", "--uninstall"}, 2, "--uninstall is given twice"},
    };
    for (const auto& c : cases) {
        // No case may build refused.exe, so finding it after any of them means the refusal came
        // too late.
        const CliRun run = Build(c.args, "refused.exe");
        EXPECT_EQ(run.status, c.status) << c.message;
        // rfind with position 0 matches only at the start, so this asks for stderr to begin with
        // the message.
        EXPECT_EQ(run.err.rfind("sfxpack: " + c.message, 0), 0u) << run.err;
        EXPECT_FALSE(Exists(temp.Path("refused.exe"))) << c.message;
    }
    // Without a command, --version still prints the program's own version.
    EXPECT_EQ(RunCli({"--version"}).out.rfind("sfxpack ", 0), 0u);
}

// The installer writes <name>\uninstall.exe and <name>\uninstall.dat over
// whatever the archive put there, letter case aside: refused, naming the
// entry, in one line.
TEST_F(UninstallOptions, RefuseAnArchiveHoldingTheUninstallersPlace) {
    // Folder and file name are both compared without letter case, and as whole names:
    // app/UNINSTALL.Exe collides, App/uninstall.exe.txt does not. A folder in the uninstaller's
    // place collides too, and is named with its closing slash though only a file inside it was
    // given.
    const struct {
        const char* file;      // under the --files folder
        const char* entry;     // as the refusal names it; empty: built
        const char* what = "the uninstaller, 'App\\uninstall.exe'";
    } cases[] = {
        {"App/Uninstall.DAT", "App/Uninstall.DAT", "the uninstaller's record, 'App\\uninstall.dat'"},
        {"App/uninstall.dat.txt", ""},
        {"App/uninstall.exe", "App/uninstall.exe"},
        {"app/UNINSTALL.Exe", "app/UNINSTALL.Exe"},
        {"App/Uninstall.exe/readme.txt", "App/Uninstall.exe/"},
        {"App/uninstall.exe.txt", ""},
        {"Other/uninstall.exe", ""},
    };
    for (const auto& c : cases) {
        // The case's index gives each its own source folder, so a file of one case is not packed
        // in the next.
        const std::string folder = temp.Path("conflict" + std::to_string(&c - cases));
        std::filesystem::create_directories(FsPath(folder + "/" + c.file).parent_path());
        WriteFile(folder + "/" + c.file, "mine");
        // The fixture's Build packs its own files folder, so this test puts together a command
        // line with the case's folder.
        const auto build = [&](const std::vector<std::string>& extra) {
            std::vector<std::string> args = {"build", "-o", temp.Path("conflict.exe"), "--stub",
                                             temp.Path("stub.exe"), "--files", folder, "--name", "App"};
            args.insert(args.end(), extra.begin(), extra.end());
            return RunCli(args);
        };
        const CliRun run = build({"--uninstall"});
        // An empty entry marks a case that must build. Its output is removed so that the Exists
        // check of a later case does not find it.
        if (*c.entry == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            std::filesystem::remove(FsPath(temp.Path("conflict.exe")));
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.err, std::string("sfxpack: --uninstall: the archive's '") + c.entry +
                               "' is where the installer writes " + c.what +
                               " (letter case aside), which would replace it; leave it out or rename it\n")
            << c.file;
        EXPECT_FALSE(Exists(temp.Path("conflict.exe"))) << c.file;
        // Without the entry the file is the package's own.
        EXPECT_EQ(build({}).status, 0) << c.file;
        std::filesystem::remove(FsPath(temp.Path("conflict.exe")));
    }
}

// The key and the uninstaller's folder are named after the software: an
// entry without a name would fail on every install.
TEST_F(UninstallOptions, RefuseAnEntryWithoutAName) {
    const std::string toml = temp.Path("app.toml");
    // The key stands on the first line, which is the :1 in the message expected below.
    WriteFile(toml, "uninstall = true\nfiles = \"files\"\nstub = \"stub.exe\"\n");
    const std::string needsName = ": the uninstall entry needs a software name (--name): its key and the "
                                  "uninstaller, NAME\\uninstall.exe, are named after it, so every install would "
                                  "fail to write them\n";
    // Build would add --name App, so the arguments are given in full here. An empty --name counts
    // as none.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--files", temp.Path("files"), "--stub", temp.Path("stub.exe"), "--uninstall"}, "--uninstall" + needsName},
        {{"--files", temp.Path("files"), "--stub", temp.Path("stub.exe"), "--uninstall", "--name", ""},
         "--uninstall" + needsName},
        {{toml}, toml + ":1: uninstall" + needsName},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"build", "-o", temp.Path("refused.exe")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, "sfxpack: " + c.message);
        EXPECT_FALSE(Exists(temp.Path("refused.exe"))) << c.message;
    }
}

// Without the options the package is the one older versions wrote: the
// twelve fields, nothing else.
TEST_F(UninstallOptions, WithoutThemThePackageHasNoSuchField) {
    ASSERT_EQ(Build({}).status, 0);
    const ByteBuffer package = PackageOf(temp.Path("setup.exe"));
    const ByteView installData = ReadInstallData(package);
    ByteBuffer expected;
    // The expected bytes are put together from the table of fields, in its order, with each value
    // read from the package itself. Equality then shows that the fields that are not optional
    // follow each other in that order, with nothing before, between or after them.
    for (const PackageFieldInfo& info : kPackageFields) {
        if (info.optional) continue;
        expected += OpeningTag(info.tagName) + std::string(ReadInnerField(installData, info.field)) +
                    ClosingTag(info.tagName);
    }
    EXPECT_EQ(installData, expected);
    // With them, the settings and the uninstaller are the two fields more.
    ASSERT_EQ(Build({"--uninstall"}, "with.exe").status, 0);
    // A copy, as it is edited below and the package it comes from is a temporary.
    ByteBuffer with(ReadInstallData(PackageOf(temp.Path("with.exe"))));
    const ByteView uninstaller = ReadInnerField(with, PackageField::UninstallerImage);
    ASSERT_FALSE(uninstaller.empty());
    // The uninstaller is copied into the list before the loop starts: erasing the settings may
    // move the bytes that the view uninstaller points at.
    for (const auto& [field, value] : {std::pair{PackageField::UninstallSettings, ByteBuffer("uninstall=1\r\n")},
                                       std::pair{PackageField::UninstallerImage, ByteBuffer(uninstaller)}}) {
        const std::string tagged = OpeningTag(FieldInfo(field).tagName) + value + ClosingTag(FieldInfo(field).tagName);
        const std::size_t at = with.find(tagged);
        ASSERT_NE(at, std::string::npos);
        with.erase(at, tagged.size());
    }
    // With the two tagged fields cut out, the rest must be byte for byte the package built without
    // the option.
    EXPECT_EQ(with, installData);
}

TEST_F(UninstallOptions, ComeFromThePackageFile) {
    const std::string toml = temp.Path("app.toml");
    WriteFile(toml, "uninstall = true\nversion = \"3.0\"\npublisher = \"Example\"\n");
    CliRun run = Build({toml});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Settings(), "uninstall=1\r\nversion=3.0\r\npublisher=Example\r\n");

    // Without the entry the version describes the installer file alone.
    WriteFile(toml, "uninstall = false\nversion = \"3.0\"\n");
    run = Build({toml}, "file-only.exe");
    EXPECT_EQ(run.status, 0) << run.err;
    // An empty result stands for no settings: the version alone does not ask for an entry.
    EXPECT_EQ(Settings("file-only.exe"), "");
    WriteFile(toml, "uninstall = \"yes\"\n");
    run = Build({toml}, "refused.exe");
    EXPECT_NE(run.err.find("uninstall: expected true or false"), std::string::npos) << run.err;
    // A value the entry cannot carry is named by its key, with every other problem.
    WriteFile(toml, "uninstall = true\nversion = \"\"\npublisher = \"a\\nb\"\n");
    // In the file the publisher's line break is a TOML escape, so the value breaks a line only
    // once it is read, and its line number stays 3.
    run = Build({toml}, "refused.exe");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sfxpack: " + toml + ":2: version: the value is empty; leave it out instead\nsfxpack: " + toml +
                           ":3: publisher: the value must be one line: no line break\n");
    EXPECT_FALSE(Exists(temp.Path("refused.exe")));
}

TEST_F(UninstallOptions, InspectShowsTheSettings) {
    ASSERT_EQ(Build({"--uninstall", "--version", "2.0", "--publisher", "示例"}).status, 0);
    CliRun run = RunCli({"inspect", temp.Path("setup.exe")});
    EXPECT_EQ(run.status, 0) << run.out;
    // Named by the package-file keys that ask for them, after help-url as in a package file.
    EXPECT_NE(run.out.find("\nuninstall: true\nversion: 2.0\npublisher: 示例\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("uninstall-record"), std::string::npos) << run.out;
    run = RunCli({"inspect", "--json", temp.Path("setup.exe")});
    EXPECT_EQ(run.status, 0) << run.out;
    // Among the fields as the keys, and what the installer makes of them.
    const std::size_t fields = run.out.find(R"("fields" : {)"), entry = run.out.find(R"("uninstall" : {)");
    ASSERT_NE(fields, std::string::npos) << run.out;
    ASSERT_NE(entry, std::string::npos) << run.out;
    ASSERT_LT(fields, entry) << run.out;
    // find gives npos, the largest value, for a part that is absent, so the one comparison checks
    // both that it is there and that it comes before the entry.
    for (const char* part : {R"("uninstall" : true)", R"("version" : "2.0")", R"("publisher" : "示例")"})
        EXPECT_LT(run.out.find(part, fields), entry) << part << ": " << run.out;
    // The same values are looked for again behind the start of the second object, which shows what
    // becomes of the settings and not what was stored.
    for (const char* part : {R"("version" : "2.0")", R"("publisher" : "示例")"})
        EXPECT_NE(run.out.find(part, entry), std::string::npos) << part << ": " << run.out;
    EXPECT_NE(run.out.find(R"("entry" : true)", entry), std::string::npos) << run.out;

    // In the text, an installer without the option says nothing of uninstalling; the JSON still
    // reports on it, with entry false.
    ASSERT_EQ(Build({}, "plain.exe").status, 0);
    run = RunCli({"inspect", temp.Path("plain.exe")});
    EXPECT_EQ(run.out.find("uninstall"), std::string::npos) << run.out;
    run = RunCli({"inspect", "--json", temp.Path("plain.exe")});
    EXPECT_EQ(run.out.find(R"("uninstall" : true)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("entry" : false)"), std::string::npos) << run.out;
}

// Settings no packer writes, but a package may carry: the installer would
// refuse it, and inspect says so.
TEST_F(UninstallOptions, InspectFailsOnSettingsTheInstallerRefuses) {
    // The same helper with good settings passes, so the failures below come from what each
    // installer changes.
    EXPECT_EQ(RunCli({"inspect", InstallerWithSettings("uninstall=1\r\n")}).status, 0);
    // version=1 is a good line, but without uninstall=1 the settings count as malformed.
    const std::string bad = InstallerWithSettings("version=1\r\n");
    CliRun run = RunCli({"inspect", bad});
    EXPECT_EQ(run.status, 1);
    // The field as it is, since the installer makes nothing of it.
    EXPECT_NE(run.out.find("\nuninstall:\n  version=1\n  the installer would refuse the package: the uninstall "
                           "settings are malformed"),
              std::string::npos)
        << run.out;
    run = RunCli({"inspect", "--json", bad});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(R"("problem" : "the uninstall settings are malformed)"), std::string::npos) << run.out;
    // A raw string, so this looks for the backslash escapes that JSON writes and not for a real
    // line break.
    EXPECT_NE(run.out.find(R"("text" : "version=1\r\n")"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(R"("uninstall" : true)"), std::string::npos) << run.out;

    // Settings that ask for the entry, but no uninstaller to write.
    const std::string without = InstallerCarrying("uninstall=1\r\n", "App", "");
    // An empty uninstaller field is reported as none carried: the settings are read as good, and
    // the package is refused all the same.
    run = RunCli({"inspect", without});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nuninstall: true\n  the installer would refuse the package: the package asks for the "
                           "uninstall entry but carries no uninstaller to write"),
              std::string::npos)
        << run.out;
    run = RunCli({"inspect", "--json", without});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(R"("problem" : "the package asks for the uninstall entry but carries no uninstaller)"),
              std::string::npos)
        << run.out;

    // Settings the installer takes, but no name to make the entry with.
    const std::string nameless = InstallerWithSettings("uninstall=1\r\n", "");
    run = RunCli({"inspect", nameless});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nuninstall: true\n  the installer cannot make the entry: the package gives no name, "
                           "and the entry's key and the uninstaller, NAME\\uninstall.exe, are named after the "
                           "software: every install would fail to write them\n"),
              std::string::npos)
        << run.out;
    run = RunCli({"inspect", "--json", nameless});
    EXPECT_EQ(run.status, 1);
    // uninstall: true in the text repeats the settings; entry tells what would come of them, and
    // here that is nothing.
    EXPECT_NE(run.out.find(R"("entry" : false)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("problem" : "the package gives no name)"), std::string::npos) << run.out;
}

// An uninstaller the installer could not write, or that would not run as
// one, fails inspect; each made with the package writer.
TEST_F(UninstallOptions, InspectFailsOnAnUninstallerThatWouldNotWork) {
    const ByteBuffer stub = sfx::test::MakePeImage();
    // Joins a package to the stub and escapes the whole image, so that the cases made with it
    // differ only in the package.
    const auto image = [&](ByteView package) {
        std::string installer, error;
        EXPECT_TRUE(AssembleInstallerImage(stub, package, installer, error)) << error;
        return EscapeTagBytes(installer);
    };
    // One bit of the first salt byte differs, which is enough for the check text not to verify.
    ByteBuffer otherSalt(BuiltInPackageSalt());
    otherSalt[0] = char(otherSalt[0] ^ 1);
    PackageValues installerValues;
    installerValues[PackageField::ArchiveBytes] = MakeZip({{"a.txt", "a"}});
    // This package names the record file as an uninstaller's does, but carries an archive too: the
    // name alone does not make it an uninstaller's.
    installerValues[PackageField::UninstallRecordFile] = "uninstall.dat";
    // MZ<not escaped is 14 bytes long, and its '<' is followed by 'n' where a NUL is needed.
    const struct {
        const char* label;
        ByteBuffer field;
        std::string lines;  // what inspect says under "uninstaller: "
    } cases[] = {
        {"the uninstaller", image(BuildUninstallerPackage(BuiltInPackageSalt())),
         "  package: ok, the uninstaller's (its record in uninstall.dat)\n  signature: none\n"},
        {"not escaped", "MZ<not escaped",
         "14 bytes, escaped\n  the uninstaller is unusable: its bytes do not decode (a '<' not followed by a NUL "
         "byte): the installer would refuse the package\n"},
        {"no package", EscapeTagBytes(stub),
         "  package: unusable: it carries no package\n  signature: none\n  the uninstaller is unusable: it carries "
         "no package\n"},
        {"another salt", image(BuildUninstallerPackage(otherSalt)),
         "  package: unusable: its package's check text does not verify\n"},
        {"an installer's package", image(BuildInstallPackage(installerValues, BuiltInPackageSalt())),
         "  package: unusable: its package is not the uninstaller's (the record file's name, uninstall.dat, and "
         "nothing else)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string installer = InstallerCarrying("uninstall=1\r\n", "App", c.field);
        // c is a reference into the array, so its address equals cases for the first entry alone,
        // the one that must pass.
        const bool good = &c == cases;
        CliRun run = RunCli({"inspect", installer});
        EXPECT_EQ(run.status, good ? 0 : 1);
        EXPECT_NE(run.out.find("\nuninstaller: "), std::string::npos) << run.out;
        // The search starts at the uninstaller's line, so text printed before it about the
        // installer cannot be taken for the uninstaller's.
        EXPECT_NE(run.out.find(c.lines, run.out.find("\nuninstaller: ")), std::string::npos) << run.out;
        run = RunCli({"inspect", "--json", installer});
        EXPECT_EQ(run.status, good ? 0 : 1);
        EXPECT_NE(run.out.find(good ? R"("usable" : true)" : R"("usable" : false)"), std::string::npos) << run.out;
    }
}

// An uninstaller is no archive to extract; extract --all of its installer
// writes no uninstaller: build makes it again.
TEST_F(UninstallOptions, ExtractTellsAnUninstallerAndLeavesItToTheRebuild) {
    ASSERT_EQ(Build({"--uninstall"}).status, 0);
    WriteFile(temp.Path("uninstall.exe"), UninstallerOf(temp.Path("setup.exe")));
    CliRun run = RunCli({"extract", temp.Path("uninstall.exe"), temp.Path("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sfxpack: " + temp.Path("uninstall.exe") +
                           ": an uninstaller carries no archive: it removes what the record in uninstall.dat beside "
                           "it lists\n");
    run = RunCli({"extract", "--all", temp.Path("setup.exe"), temp.Path("all")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> listing = FolderListing(temp.Path("all"));
    // Sorted, so that the comparison does not hang on the order of the listing.
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(listing, (std::vector<std::string>{"archive.zip", "files", "sfxkit.toml"}));
    // extract --all writes no stub, so the rebuild is given one; without -o its output lands
    // beside the package file.
    run = RunCli({"build", temp.Path("all/sfxkit.toml"), "--stub", temp.Path("stub.exe")});
    ASSERT_EQ(run.status, 0) << run.err;
    // EXPECT_TRUE over == keeps two binary images out of the failure message, where EXPECT_EQ
    // would print them.
    EXPECT_TRUE(ReadFile(temp.Path("all/setup.exe")) == ReadFile(temp.Path("setup.exe")));
}

// extract --all writes the keys that ask for the settings; settings build
// would write otherwise, or not at all, are named.
TEST_F(UninstallOptions, ExtractAllNamesSettingsARebuildWouldChange) {
    // Build writes uninstall, version and publisher in that order. The second case has them in
    // another order, and the third holds a channel line that build does not write; both still ask
    // for the entry, so the key is written. Malformed settings ask for nothing, so there it is
    // not.
    const struct {
        std::string settings;
        std::string warning;  // empty: none
        bool keys;            // sfxkit.toml asks for the entry
    } cases[] = {
        {"uninstall=1\r\nversion=1\r\n", "", true},
        {"uninstall=1\r\npublisher=P\r\nversion=1\r\n", "uninstall: the settings are not as build writes them", true},
        {"uninstall=1\r\nchannel=beta\r\n", "uninstall: the settings are not as build writes them", true},
        {"version=1\r\n", "uninstall: the settings are malformed", false},
    };
    for (const auto& c : cases) {
        const std::string folder = temp.Path("got" + std::to_string(&c - cases));
        const CliRun run = RunCli({"extract", "--all", InstallerWithSettings(c.settings), folder});
        // A warning does not make extract fail, even when the settings are malformed.
        EXPECT_EQ(run.status, 0) << run.err;
        if (c.warning.empty())
            EXPECT_EQ(run.err, "") << c.settings;
        else
            EXPECT_EQ(run.err.rfind("sfxpack: warning: " + c.warning, 0), 0u) << run.err;
        const std::string toml(ReadFile(folder + "/sfxkit.toml"));
        EXPECT_EQ(toml.find("uninstall = true") != std::string::npos, c.keys) << toml;
    }
}

}  // namespace
}  // namespace sfx::packer::testing
