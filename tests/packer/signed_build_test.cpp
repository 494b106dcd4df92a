// build --sign with a real signer: osslsigncode and a throw-away certificate
// authority made by openssl. What the packer signs, osslsigncode verifies;
// what inspect says of it, and of the same file changed after signing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_writer.h"
#include "package/tag_escape.h"
#include "packer_test_support.h"
#include "signing/authenticode.h"
#include "signing/sign_command.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// The result is dereferenced at once, so the path must be one QuotedPath can quote. RunShell,
// Signer and Verify pass their paths through here, because sh would split or expand a raw one.
std::string Quoted(const std::string& path) { return *QuotedPath(path, CommandShell::PosixShell); }

// Runs a command in sh, its output kept in `log`; its exit status.
int RunShell(const std::string& command, const std::string& log) {
    // The log is opened before stderr is pointed at stdout; the other way round, error text would
    // miss it. Each run overwrites the log. The value is what std::system gives, on POSIX a wait
    // status and not the bare exit code, so callers only compare it with 0.
    return std::system((command + " >" + Quoted(log) + " 2>&1").c_str());
}

// The keys are made once for the suite and shared through a static pointer, while gtest gives each
// test a new fixture object and so its own temp folder with stub and files. A test hands Build a
// command from Signer, then looks at the result with Verify, inspect or a folder listing.
class SignedBuild : public ::testing::Test {
protected:
    // One certificate authority, a code-signing certificate it issued, and a time-stamping one.
    static void SetUpTestSuite() {
        keys = new TempFolder;
        const std::string k = keys->Path() + "/";
        // Order counts: the x509 step reads ca.pem, ca.key and signer.csr, which earlier commands
        // write. The time-stamping certificate is self-signed and does not hang on the CA. -nodes
        // leaves the keys without a passphrase, so no command stops to ask for one.
        const std::string commands[] = {
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=sfxkit test CA' -keyout " + k +
                "ca.key -out " + k + "ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
            "openssl req -newkey rsa:2048 -nodes -subj '/O=Example Org/CN=sfxkit test signer' -keyout " + k +
                "signer.key -out " + k + "signer.csr",
            "printf 'extendedKeyUsage=codeSigning\\nkeyUsage=digitalSignature\\n' >" + k + "signer.ext",
            "openssl x509 -req -in " + k + "signer.csr -CA " + k + "ca.pem -CAkey " + k + "ca.key -CAcreateserial -days 2 -out " +
                k + "signer.pem -extfile " + k + "signer.ext",
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=sfxkit test TSA' -keyout " + k + "tsa.key -out " +
                k + "tsa.pem -addext extendedKeyUsage=critical,timeStamping",
        };
        // ASSERT_EQ leaves the function at the first failure, since later commands need the files
        // of earlier ones.
        for (const std::string& command : commands) ASSERT_EQ(RunShell(command, k + "openssl.log"), 0) << command;
    }
    static void TearDownTestSuite() {
        delete keys;
        keys = nullptr;
    }

    void SetUp() override {
        fs::create_directories(FsPath(temp.Path("src/App")));
        WriteFile(temp.Path("src/App/App.exe"), std::string(5000, 'p'));
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    }

    // osslsigncode's command for --sign, with `options` before -in.
    static std::string Signer(const std::string& options = "") {
        const std::string k = keys->Path() + "/";
        // osslsigncode writes to a second file, and mv puts it over the first. The && keeps a
        // failed signing from being followed by the move and makes its status the command's.
        // {file} stands unquoted here, so whatever replaces it must already be fit for sh, also
        // with .signed joined to it.
        return "osslsigncode sign -certs " + Quoted(k + "signer.pem") + " -key " + Quoted(k + "signer.key") + " " +
               options + " -in {file} -out {file}.signed >/dev/null && mv {file}.signed {file}";
    }

    CliRun Build(const std::string& output, const std::string& command, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"build", "-o", output, "--stub", temp.Path("stub.exe"), "--files",
                                         temp.Path("src"), "--name", "App", "--sign", command};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }
    int Verify(const std::string& file) {
        // The signer's certificate has to lead back to ca.pem for this to give 0. Callers print
        // verify.log on failure; the next Verify overwrites it.
        return RunShell("osslsigncode verify -CAfile " + Quoted(keys->Path("ca.pem")) + " -in " + Quoted(file),
                        temp.Path("verify.log"));
    }

    static TempFolder* keys;
    TempFolder temp;
};

TempFolder* SignedBuild::keys = nullptr;

// Into a folder whose name sh would take apart unquoted.
TEST_F(SignedBuild, TheSignedInstallerVerifiesChecksAndNamesItsSigner) {
    const std::string folder = temp.Path("out dir 'q' \"d\" $HOME `x`;y");
    fs::create_directories(FsPath(folder));
    const std::string output = folder + "/setup.exe";
    const CliRun build = Build(output, Signer());
    ASSERT_EQ(build.status, 0) << build.err;
    // The size is read from the file as it now stands, signature included, so build must report
    // the size after signing.
    EXPECT_NE(build.out.find("wrote " + output + ": " + std::to_string(ReadFile(output).size()) + " bytes"),
              std::string::npos)
        << build.out;
    EXPECT_EQ(FolderListing(folder), std::vector<std::string>{"setup.exe"});
    EXPECT_EQ(Verify(output), 0) << ReadFile(temp.Path("verify.log"));

    CliRun inspect = RunCli({"inspect", output});
    EXPECT_EQ(inspect.status, 0) << inspect.out << inspect.err;
    // A leading newline ties each text to the start of a line and a trailing one to its end; the
    // last has no trailing newline because its line goes on.
    for (const char* line : {"\ncheck: ok\n", "\nsignature: Authenticode, sha256\n",
                             "\n  signer: CN=sfxkit test signer, O=Example Org\n", "\n  time stamp: none\n",
                             "\n  signed hash: matches the file (the certificate chain is not checked"})
        EXPECT_NE(inspect.out.find(line), std::string::npos) << line << inspect.out;
    inspect = RunCli({"inspect", "--json", output});
    EXPECT_EQ(inspect.status, 0);
    // chain_verified is false even here, where osslsigncode accepts the chain: inspect compares
    // the hash and does not judge who issued the certificate.
    for (const char* field : {R"("signed" : true)", R"("hash" : "matches")", R"("chain_verified" : false)",
                              R"("signer" : "CN=sfxkit test signer, O=Example Org")", R"("check" : "ok")"})
        EXPECT_NE(inspect.out.find(field), std::string::npos) << field << inspect.out;
}

// A byte of the package, or of the stub, changed after signing.
TEST_F(SignedBuild, AChangedByteIsAHashThatDoesNotMatch) {
    ASSERT_EQ(Build(temp.Path("signed.exe"), Signer()).status, 0);
    const ByteBuffer image = ReadFile(temp.Path("signed.exe"));
    // package is a view into image, which is why the pointer difference below gives its offset,
    // and why image must stay unchanged while it is used.
    const ByteView package = LocateInstallPackage(ByteView(image));
    // The two cases tell the checks apart. The package's own check notices only a change in the
    // package, while the signature's hash also covers the stub, so at 0x300 check stays ok and
    // inspect still fails.
    const struct {
        const char* label;
        std::size_t at;
        const char* check;
    } cases[] = {
        {"in the package", std::size_t(package.data() - image.data()) + package.size() / 2, "check: mismatch"},
        {"in the stub's section", 0x300, "check: ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ByteBuffer changed = image;
        // Flipping one bit changes the byte whatever it held; changed is a new copy on each pass,
        // so exactly one byte differs from the signed file.
        changed[c.at] = char(changed[c.at] ^ 0x01);
        WriteFile(temp.Path("changed.exe"), changed);
        CliRun inspect = RunCli({"inspect", temp.Path("changed.exe")});
        EXPECT_EQ(inspect.status, 1);
        EXPECT_NE(inspect.out.find(std::string("\n") + c.check + "\n"), std::string::npos) << inspect.out;
        EXPECT_NE(inspect.out.find("\n  signed hash: does not match the file"), std::string::npos) << inspect.out;
        inspect = RunCli({"inspect", "--json", temp.Path("changed.exe")});
        EXPECT_EQ(inspect.status, 1);
        EXPECT_NE(inspect.out.find(R"("hash" : "mismatch")"), std::string::npos) << inspect.out;
    }
}

// Signers that sign, then break what they signed.
TEST_F(SignedBuild, ASignerThatBreaksTheInstallerStopsTheBuild) {
    // A folder apart from the stub and the sources, so that an empty listing means the build left
    // nothing.
    fs::create_directories(FsPath(temp.Path("out")));
    // Where the package lies, as an unsigned build of the same has it.
    ASSERT_EQ(RunCli({"build", "-o", temp.Path("unsigned.exe"), "--stub", temp.Path("stub.exe"), "--files",
                      temp.Path("src"), "--name", "App"})
                  .status,
              0);
    const ByteBuffer unsignedImage = ReadFile(temp.Path("unsigned.exe"));
    // The offset holds for the signed installer too, as the signature's table goes behind the
    // package.
    const std::size_t packageAt = std::size_t(LocateInstallPackage(ByteView(unsignedImage)).data() - unsignedImage.data());
    // The four bytes of 'tail' show up as the '(4 bytes' of the message. The third case needs
    // conv=notrunc: without it dd would cut the file off after the byte it writes, and the case
    // would test truncation.
    const struct {
        const char* label;
        std::string after;
        const char* message;
    } cases[] = {
        {"appends bytes", "printf 'tail' >>{file}", "the hash the signature carries is not the installer's (4 bytes"},
        {"truncates", "truncate -s -100 {file}", "after the command, the installer does not read back"},
        {"changes a package byte",
         "printf 'Z' | dd of={file} bs=1 seek=" + std::to_string(packageAt + 20) + " conv=notrunc 2>/dev/null",
         "after the command, the package's check text does not verify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The && runs the damage only after a signing that worked. The whole command still exits
        // with 0, so the build has to find the damage itself.
        const CliRun run = Build(temp.Path("out/setup.exe"), Signer() + " && " + c.after);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("sfxpack: --sign: ") + c.message), std::string::npos) << run.err;
        EXPECT_TRUE(FolderListing(temp.Path("out")).empty());
    }
}

// With --uninstall the uninstaller is signed first, and the installer
// carries it signed: both verify, and inspect names both signers.
TEST_F(SignedBuild, TheUninstallerIsSignedBeforeTheInstaller) {
    fs::create_directories(FsPath(temp.Path("out")));
    const std::string output = temp.Path("out/setup.exe");
    const CliRun build = Build(output, Signer(), {"--uninstall"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(FolderListing(temp.Path("out")), std::vector<std::string>{"setup.exe"});
    const ByteBuffer uninstaller = UninstallerOf(output);
    ASSERT_FALSE(uninstaller.empty());
    const std::string uninstall = temp.Path("uninstall.exe");
    WriteFile(uninstall, uninstaller);
    EXPECT_EQ(Verify(uninstall), 0) << ReadFile(temp.Path("verify.log"));
    EXPECT_EQ(Verify(output), 0) << ReadFile(temp.Path("verify.log"));

    CliRun inspect = RunCli({"inspect", output});
    EXPECT_EQ(inspect.status, 0) << inspect.out;
    // The uninstaller's report is indented two spaces deeper than the installer's, which is how
    // the two signatures are told apart in the text.
    EXPECT_NE(inspect.out.find("\nuninstaller: " + std::to_string(uninstaller.size()) +
                               " bytes\n  package: ok, the uninstaller's (its record in uninstall.dat)\n"
                               "  signature: Authenticode, sha256\n    signer: CN=sfxkit test signer, O=Example Org\n"
                               "    time stamp: none\n    signed hash: matches the file"),
              std::string::npos)
        << inspect.out;
    EXPECT_NE(inspect.out.find("\nsignature: Authenticode, sha256\n  signer: CN=sfxkit test signer"), std::string::npos)
        << inspect.out;
    inspect = RunCli({"inspect", "--json", output});
    EXPECT_EQ(inspect.status, 0) << inspect.out;
    // The search starts at the uninstaller's object, so the installer's fields printed before it
    // cannot satisfy it.
    const std::size_t at = inspect.out.find(R"("uninstaller" : {)");
    ASSERT_NE(at, std::string::npos) << inspect.out;
    for (const char* field : {R"("signer" : "CN=sfxkit test signer, O=Example Org")", R"("hash" : "matches")",
                              R"("package" : "ok")", R"("usable" : true)"})
        EXPECT_NE(inspect.out.find(field, at), std::string::npos) << field << inspect.out;
    inspect = RunCli({"inspect", uninstall});
    EXPECT_EQ(inspect.status, 0) << inspect.out;
    EXPECT_NE(inspect.out.find("\ncheck: ok\nsignature: Authenticode, sha256\n  signer: CN=sfxkit test signer"),
              std::string::npos)
        << inspect.out;

    // A rebuild from extract --all makes neither signature.
    const CliRun extract = RunCli({"extract", "--all", output, temp.Path("got")});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.err, "sfxpack: warning: the installer and its uninstaller are signed; sfxkit.toml names no "
                           "signer, so a rebuild is signed only with --sign (by a signature of its own)\n");

    // Changed after signing, and carried so by an installer the package writer makes: inspect fails on it.
    ByteBuffer changed = uninstaller;
    // The change is made before escaping and outside the uninstaller's package, so only the signed
    // hash gives it away.
    changed[0x300] = char(changed[0x300] ^ 0x01);
    PackageValues values;
    const ByteBuffer archive = MakeZip({{"App/", ""}, {"App/App.exe", "p"}});
    const ByteBuffer escaped = EscapeTagBytes(changed);
    values[PackageField::ArchiveBytes] = archive;
    values[PackageField::SoftwareName] = "App";
    values[PackageField::UninstallSettings] = "uninstall=1\r\n";
    values[PackageField::UninstallerImage] = escaped;
    std::string installer, error;
    ASSERT_TRUE(AssembleInstallerImage(sfx::test::MakePeImage(), BuildInstallPackage(values, BuiltInPackageSalt()),
                                       installer, error));
    WriteFile(temp.Path("changed.exe"), installer);
    inspect = RunCli({"inspect", temp.Path("changed.exe")});
    EXPECT_EQ(inspect.status, 1);
    // check: ok speaks of the outer package, which is whole; the uninstaller inside it is what
    // makes the status 1.
    for (const char* line : {"\n    signed hash: does not match the file",
                             "\n  the uninstaller is unusable: its signed hash does not match it: it was changed after "
                             "signing\n", "\ncheck: ok\n"})
        EXPECT_NE(inspect.out.find(line), std::string::npos) << line << inspect.out;
    inspect = RunCli({"inspect", "--json", temp.Path("changed.exe")});
    EXPECT_EQ(inspect.status, 1);
    EXPECT_NE(inspect.out.find(R"("hash" : "mismatch")"), std::string::npos) << inspect.out;
}

// Either signing failing stops the build: nothing is written at or beside
// the output, and an earlier installer there stays.
TEST_F(SignedBuild, ASignerThatFailsOnEitherFileLeavesTheOutputAsItWas) {
    fs::create_directories(FsPath(temp.Path("out")));
    // The marker lies outside the out folder, or it would spoil the listing compared below.
    const std::string output = temp.Path("out/setup.exe"), marker = Quoted(temp.Path("signed-once"));
    WriteFile(output, "an earlier installer");
    // Where the uninstaller's package lies, as an unsigned build has it.
    ASSERT_EQ(RunCli({"build", "-o", temp.Path("unsigned.exe"), "--stub", temp.Path("stub.exe"), "--files",
                      temp.Path("src"), "--name", "App", "--uninstall"})
                  .status,
              0);
    const ByteBuffer unsignedUninstaller = UninstallerOf(temp.Path("unsigned.exe"));
    // The offset is within the uninstaller's own image, not within the installer that carries it.
    const std::size_t packageAt =
        std::size_t(LocateInstallPackage(ByteView(unsignedUninstaller)).data() - unsignedUninstaller.data());
    // The first run of the command signs the uninstaller; the second, the installer.
    const auto onRun = [&](const std::string& first, const std::string& second) {
        // The marker is made before the first command runs, so that even a failing one counts as
        // the first run.
        return "if [ -e " + marker + " ]; then " + second + "; else touch " + marker + " && " + first + "; fi";
    };
    // In the first case the uninstaller is signed and the second run exits with 3. 'true' succeeds
    // without signing anything, so an exit status of 0 is not enough for the build to go on.
    const struct {
        const char* label;
        std::string command;
        const char* message;
    } cases[] = {
        {"fails on the installer", onRun(Signer(), "exit 3"),
         "--sign: the command failed with exit code 3; no installer was written"},
        {"fails on the uninstaller", onRun("exit 4", Signer()),
         "--sign: the command failed with exit code 4 signing the uninstaller; no installer was written"},
        {"signs nothing of the uninstaller", onRun("true", Signer()),
         "--sign: the command did not sign the uninstaller: it carries no certificate table; no installer was written"},
        {"appends to the signed uninstaller", onRun(Signer() + " && printf tail >>{file}", Signer()),
         "--sign: the hash the signature carries is not the uninstaller's (4 bytes"},
        {"changes its package",
         onRun(Signer() + " && printf 'Z' | dd of={file} bs=1 seek=" + std::to_string(packageAt + 20) +
                   " conv=notrunc 2>/dev/null",
               Signer()),
         "--sign: after the command, the uninstaller does not read back: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A marker left by the case before would send the first run to the second branch.
        fs::remove(FsPath(temp.Path("signed-once")));
        const CliRun run = Build(output, c.command, {"--uninstall"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(std::string("sfxpack: ") + c.message, 0), 0u) << run.err;
        EXPECT_EQ(FolderListing(temp.Path("out")), std::vector<std::string>{"setup.exe"});
        EXPECT_EQ(std::string(ReadFile(output)), "an earlier installer");
    }
}

TEST_F(SignedBuild, TimeStampsAndSha1SignaturesAreReported) {
    const std::string k = keys->Path() + "/";
    // The time stamp is made locally with the test's own key, without a server, and -TSA-time
    // fixes it: 1800000000 seconds after the start of 1970 is 2027-01-15T08:00:00Z.
    const struct {
        const char* label;
        std::string options;
        const char* lines[2];
    } cases[] = {
        {"RFC 3161 time stamp",
         "-TSA-certs " + Quoted(k + "tsa.pem") + " -TSA-key " + Quoted(k + "tsa.key") + " -TSA-time 1800000000",
         {"\n  time stamp: 2027-01-15T08:00:00Z (RFC 3161)\n", "\nsignature: Authenticode, sha256\n"}},
        {"SHA-1", "-h sha1", {"\nsignature: Authenticode, sha1\n", "\n  time stamp: none\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun build = Build(temp.Path("signed.exe"), Signer(c.options));
        ASSERT_EQ(build.status, 0) << build.err;
        const CliRun inspect = RunCli({"inspect", temp.Path("signed.exe")});
        EXPECT_EQ(inspect.status, 0) << inspect.out;
        for (const char* line : c.lines) EXPECT_NE(inspect.out.find(line), std::string::npos) << line << inspect.out;
        EXPECT_NE(inspect.out.find("\n  signed hash: matches the file"), std::string::npos) << inspect.out;
    }
}

// Every prefix and every one-byte change of a real signature reads without
// a crash (the sanitizers watch), and a cut one is never taken whole.
TEST_F(SignedBuild, CutOrChangedSignaturesReadSafely) {
    ASSERT_EQ(Build(temp.Path("signed.exe"), Signer()).status, 0);
    const ByteBuffer image = ReadFile(temp.Path("signed.exe"));
    const PeLayout pe = ReadPeLayout(ByteView(image));
    // The certificate table's entry starts with 8 bytes of header: a four-byte length, two bytes
    // of revision and two of type. The signature structure follows, then padding to a multiple of
    // 8.
    const ByteView blob = ByteView(image).substr(std::size_t(pe.certificateOffset) + 8);
    // The whole blob must read without a problem, or the loops below would prove nothing.
    ASSERT_EQ(ReadSignedData(blob).problem, "");
    for (std::size_t length = 0; length < blob.size(); ++length) {
        const SignatureReport cut = ReadSignedData(blob.substr(0, length));
        // The padding after the structure is all that may go.
        if (cut.problem.empty()) {
            // At most 7 bytes are padding, so a prefix that reads without a problem is at least
            // blob.size() - 7 long.
            EXPECT_GT(length, blob.size() - 8) << length;
        }
    }
    for (std::size_t at = 0; at < blob.size(); ++at) {
        ByteBuffer changed(blob);
        // The top bit of a length octet chooses between short and long form, so flipping it turns
        // a length of 0x30 into 0xb0, a claim of 48 length octets. The report is dropped, because
        // a change may also land where the structure stays readable.
        changed[at] = char(changed[at] ^ 0x80);
        (void)ReadSignedData(changed);
    }
}

}  // namespace
}  // namespace sfx::packer::testing
