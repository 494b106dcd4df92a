// Archives past the limits of the original ZIP format (more than 65,535
// entries, sizes and offsets beyond 32 bits) and the 4 GiB an installer must
// stay below. The large files are sparse, so nothing that large is written.
// Needs zip, python3, truncate and diff (scripts/setup installs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "package/package_reader.h"
#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFourGiB = 1ull << 32;

// 70 folders of 1,000 files: 70,070 entries.
constexpr const char* kSeventyThousandFiles = R"(python3 -c '
import os
for folder in range(70):
    os.makedirs("src/d%d" % folder)
    for file in range(1000):
        with open("src/d%d/f%d" % (folder, file), "w") as out: out.write(str(folder * file))')";

// Runs a shell command in `folder`; its exit status.
int Shell(const std::string& folder, const std::string& command) {
    const int status = std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ByteView ArchiveOf(ByteView package) { return ReadInnerField(ReadInstallData(package), PackageField::ArchiveBytes); }

// Files of sfxpack's own making left in `folder`.
std::vector<std::string> LeftOver(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(FsPath(folder)))
        if (item.path().filename().u8string().rfind(".sfxpack-", 0) == 0) names.push_back(item.path().u8string());
    return names;
}

// One test, so that the 70,000 files are made once for every producer.
TEST(ManyEntries, SeventyThousandFilesPackWithZip64RecordsAndInstallWhole) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    ASSERT_EQ(Shell(temp.Path(), kSeventyThousandFiles), 0);
    ASSERT_EQ(Shell(temp.Path("src"), "zip -qr ../info-zip.zip ."), 0);

    const struct {
        const char* label;
        std::vector<std::string> input;
    } producers[] = {
        {"sfxpack --files", {"--files", temp.Path("src")}},
        {"Info-ZIP zip", {"--zip", temp.Path("info-zip.zip")}},
    };
    for (const auto& producer : producers) {
        SCOPED_TRACE(producer.label);
        std::vector<std::string> args = {"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe")};
        args.insert(args.end(), producer.input.begin(), producer.input.end());
        const CliRun build = RunCli(args);
        ASSERT_EQ(build.status, 0) << build.err;
        EXPECT_NE(build.out.find(", 70070 archive entries"), std::string::npos) << build.out;
        const ByteBuffer package = PackageOf(temp.Path("setup.exe"));
        EXPECT_NE(ArchiveOf(package).find(ByteView("PK\x06\x06", 4)), ByteView::npos) << "a ZIP64 end record";

        ASSERT_EQ(Shell(temp.Path(), "rm -rf installed"), 0);
        const CliRun installed = RunCli({"extract", temp.Path("setup.exe"), temp.Path("installed")});
        ASSERT_EQ(installed.status, 0) << installed.err;
        EXPECT_EQ(Shell(temp.Path(), "diff -r src installed"), 0) << "the installed tree is the source tree";
    }
    ASSERT_EQ(Shell(temp.Path(), "rm -rf src installed"), 0);  // quicker than one by one
}

// minizip counts 65,535 entries with the value that otherwise says "see the
// ZIP64 record", and steps past the last one unless told where to stop.
TEST(ManyEntries, ExactlySixtyFiveThousandFiveHundredThirtyFiveAreAllListed) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    ASSERT_EQ(Shell(temp.Path(), "python3 -c 'import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], \"w\") as archive:\n"
                                 "    for i in range(65535): archive.writestr(\"f%05d\" % i, str(i))' a.zip"),
              0);
    const CliRun build = RunCli(
        {"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("a.zip")});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_NE(build.out.find(", 65535 archive entries"), std::string::npos) << build.out;
}

// A stored entry of `size` zero bytes, written by Python's zipfile through a
// file that leaves holes where the zeros go.
constexpr const char* kSparseZipScript = R"(python3 -c '
import sys, zipfile
class Sparse:
    def __init__(self, file): self.file = file
    def write(self, data):
        if data.count(0) == len(data): self.file.seek(len(data), 1)
        else: self.file.write(data)
        return len(data)
    def __getattr__(self, name): return getattr(self.file, name)
with open(sys.argv[1], "wb") as file, zipfile.ZipFile(Sparse(file), "w") as archive:
    with archive.open("zeros.bin", "w", force_zip64=True) as entry:
        left, chunk = int(sys.argv[2]), bytes(1 << 26)
        while left > 0:
            entry.write(chunk[:left])
            left -= len(chunk)' )";

TEST(FourGiB, AnInstallerThatWouldReachItIsRefusedWithItsSize) {
    TempFolder temp;
    // Stub and archive each below 4 GiB, together above it.
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage(64 * 1024));
    const std::uint64_t zeros = kFourGiB - 32 * 1024;
    ASSERT_EQ(Shell(temp.Path(), kSparseZipScript + std::string("big.zip ") + std::to_string(zeros)), 0);
    ASSERT_LT(fs::file_size(FsPath(temp.Path("big.zip"))), kFourGiB);

    const CliRun build = RunCli(
        {"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("big.zip")});
    EXPECT_EQ(build.status, 1);
    EXPECT_EQ(build.err.rfind("sfxpack: the installer would be 4,295,", 0), 0) << build.err;
    EXPECT_NE(build.err.find(" (4.00 GiB), but Windows does not start an executable of 4 GiB or more "
                             "(at most 4,294,967,295 bytes (3.99 GiB))\n"),
              std::string::npos)
        << build.err;
    EXPECT_EQ(std::count(build.err.begin(), build.err.end(), '\n'), 1) << build.err;
    EXPECT_FALSE(Exists(temp.Path("setup.exe")));
    EXPECT_EQ(LeftOver(temp.Path()), std::vector<std::string>());
}

// Another self-extractor's 4 GiB in front: the archive's offsets all lie
// beyond 32 bits, and rewriting drops what is in front.
TEST(FourGiB, AnArchiveBehindFourGiBOfOtherBytesIsCutOut) {
    TempFolder temp;
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    fs::create_directories(FsPath(temp.Path("src/a")));
    WriteFile(temp.Path("src/a/one.txt"), "one\n");
    WriteFile(temp.Path("src/top.txt"), std::string(5000, 't'));
    ASSERT_EQ(Shell(temp.Path("src"), "zip -qr ../small.zip ."), 0);
    ASSERT_EQ(Shell(temp.Path(), "(truncate -s 4G big.zip && cat small.zip >> big.zip)"), 0);

    const CliRun build = RunCli(
        {"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"), "--zip", temp.Path("big.zip")});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_NE(build.out.find("dropped 4294967296 bytes in front of the archive"), std::string::npos) << build.out;
    EXPECT_LT(fs::file_size(FsPath(temp.Path("setup.exe"))), 64u * 1024);
    const CliRun installed = RunCli({"extract", temp.Path("setup.exe"), temp.Path("installed")});
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(Shell(temp.Path(), "diff -r src installed"), 0) << "the installed tree is the source tree";
    EXPECT_EQ(LeftOver(temp.Path()), std::vector<std::string>());
}

}  // namespace
}  // namespace sfx::packer::testing

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Hundreds of thousands of allocations of zlib's and minizip's per entry:
// without the quarantine freed memory is used again at once, which halves this
// program's time. The same code runs under the full checks in the other tests.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"; }
#endif
#endif
