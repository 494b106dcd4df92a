// Archives made at test time by the tools people pack with (Info-ZIP zip,
// 7-Zip, bsdtar, Python's zipfile, a short script for what none of them
// writes), packed and extracted by the installer's own extraction. Each is
// either installed as the same tree Info-ZIP unzip gives, or refused with the
// entry named; `sfxpack extract` never reports success with an entry missing.
// Needs zip, unzip, 7z, bsdtar and python3 (scripts/setup installs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// Relative UTF-8 path to the file's bytes, or "<folder>".
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).generic_u8string();
        tree[relative] = item.is_directory() ? "<folder>" : ReadFile(item.path().u8string());
    }
    return tree;
}

// Runs a shell command in `folder` with a UTF-8 locale; its exit status.
int Shell(const std::string& folder, const std::string& command) {
    const int status = std::system(("cd '" + folder + "' && LC_ALL=C.UTF-8 " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Unicode Path extra field (0x7075) beside an ASCII name, which Info-ZIP
// zip writes only for names it cannot store otherwise.
constexpr const char* kUnicodePathScript = R"(python3 -c '
import struct, sys, zlib
name, utf8, data = b"_.txt", "中文目录/文件.txt".encode(), b"named by the Unicode Path field\n"
field = struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(name)) + utf8
crc = zlib.crc32(data)
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
local += name + data
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                      len(name), len(field), 0, 0, 0, 0x20, 0) + name + field
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
open(sys.argv[1], "wb").write(local + central + end)' ARCHIVE)";

// Files only, no folder entries: what zipfile writes when given files.
constexpr const char* kPythonFilesOnlyScript = R"(python3 -c '
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for folder, _, files in os.walk("."):
        for name in sorted(files):
            archive.write(os.path.join(folder, name), os.path.relpath(os.path.join(folder, name)))' ARCHIVE)";

// Gives ARCHIVE a comment of `length` bytes.
std::string CommentScript(int length) {
    return "python3 -c 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], \"a\") as z: z.comment = b\"c\" * " +
           std::to_string(length) + "' ARCHIVE";
}

constexpr const char* kLowerEndRecordCount = R"(python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
end = data.rfind(b"PK\x05\x06")
data[end + 8] -= 1
data[end + 10] -= 1
open(sys.argv[1], "wb").write(data)' ARCHIVE)";

struct ProducerCase {
    const char* label;
    std::string command;         // run in the source folder; ARCHIVE stands for the archive's path
    std::string refusal;         // empty: packed and installed like unzip; else part of each error line
    std::string extraFile = {};  // a further file for the source folder
};

void PrintTo(const ProducerCase& c, std::ostream* os) { *os << c.label; }

std::string Substituted(std::string command, const std::string& archive) {
    for (std::size_t at; (at = command.find("ARCHIVE")) != std::string::npos;)
        command.replace(at, 7, "'" + archive + "'");
    return command;
}

class ProducerArchive : public ::testing::TestWithParam<ProducerCase> {
protected:
    void SetUp() override {
        fs::create_directories(FsPath(temp.Path("src/a/b")));
        fs::create_directories(FsPath(temp.Path("src/中文目录")));
        WriteFile(temp.Path("src/a/one.txt"), "one\n");
        WriteFile(temp.Path("src/a/b/two.txt"), std::string(20000, 't'));
        WriteFile(temp.Path("src/top.txt"), "top\n");
        WriteFile(temp.Path("src/中文目录/文件.txt"), "文件\n");
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("prefix.bin"), "MZ" + std::string(5000, '\x90'));
    }

    TempFolder temp;
};

TEST_P(ProducerArchive, InstallsWhatUnzipGivesOrIsRefusedByName) {
    const ProducerCase& c = GetParam();
    if (!c.extraFile.empty()) WriteFile(temp.Path("src/" + c.extraFile), "extra\n");
    const std::string archive = temp.Path("a.zip");
    ASSERT_EQ(Shell(temp.Path("src"), Substituted(c.command, archive)), 0) << c.command;
    // unzip's warnings (data in front of the archive) still give its tree;
    // it gets no password.
    const int unzipped = Shell(temp.Path(), "unzip -q '" + archive + "' -d unzipped </dev/null");

    const CliRun plain = RunCli({"extract", archive, temp.Path("plain")});
    if (plain.status == 0) {
        ASSERT_LE(unzipped, 1);
        EXPECT_EQ(Snapshot(FsPath(temp.Path("plain"))), Snapshot(FsPath(temp.Path("unzipped"))));
    } else {
        EXPECT_EQ(std::count(plain.err.begin(), plain.err.end(), '\n'), 1) << plain.err;
    }

    const CliRun build =
        RunCli({"build", "-o", temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"), "--zip", archive});
    if (!c.refusal.empty()) {
        EXPECT_EQ(build.status, 1) << build.out;
        EXPECT_NE(build.err.find(c.refusal), std::string::npos) << build.err;
        // One line for each entry refused, all at once.
        for (std::size_t start = 0, end; (end = build.err.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = build.err.substr(start, end - start);
            EXPECT_EQ(line.rfind("sfxpack: --zip: " + archive + ": ", 0), 0u) << line;
            EXPECT_NE(line.find(c.refusal), std::string::npos) << line;
        }
        EXPECT_FALSE(Exists(temp.Path("setup.exe")));
        return;
    }
    ASSERT_EQ(build.status, 0) << build.err;
    ASSERT_LE(unzipped, 1);
    const CliRun installed = RunCli({"extract", temp.Path("setup.exe"), temp.Path("installed")});
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(Snapshot(FsPath(temp.Path("installed"))), Snapshot(FsPath(temp.Path("unzipped"))));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ProducerArchive,
    ::testing::Values(
        ProducerCase{"info_zip", "zip -qr ARCHIVE .", ""},
        ProducerCase{"info_zip_without_folder_entries", "zip -qrD ARCHIVE .", ""},
        ProducerCase{"info_zip_zip64", "zip -qr -fz ARCHIVE .", ""},
        ProducerCase{"info_zip_zip64_without_folder_entries", "zip -qrD -fz ARCHIVE .", ""},
        ProducerCase{"seven_zip_utf8_names", "7z a -tzip -mcu=on ARCHIVE .", ""},
        // What 7-Zip reads from standard input gets ZIP64 fields: its size is not known ahead.
        ProducerCase{"seven_zip_zip64_from_standard_input",
                     "7z a -tzip ARCHIVE . && 7z a -tzip -sistandard-input.txt ARCHIVE < top.txt", ""},
        ProducerCase{"bsdtar_dot_names", "bsdtar --format zip -cf ARCHIVE .", ""},
        ProducerCase{"python_files_only", kPythonFilesOnlyScript, ""},
        ProducerCase{"unicode_path_field", kUnicodePathScript, ""},
        ProducerCase{"data_in_front", "zip -qr inner.zip . && cat ../prefix.bin inner.zip > ARCHIVE && rm inner.zip",
                     ""},
        ProducerCase{"data_in_front_offsets_adjusted",
                     "zip -qr inner.zip . && cat ../prefix.bin inner.zip > ARCHIVE && rm inner.zip && zip -qA ARCHIVE",
                     ""},
        ProducerCase{"long_comment", "zip -qr ARCHIVE . && python3 -c 'print(\"c\" * 64999)' | zip -qz ARCHIVE", ""},
        // minizip searches only the last 65,535 bytes for the end record.
        ProducerCase{"longest_comment", std::string("zip -qr ARCHIVE . && ") + CommentScript(65535), ""},
        ProducerCase{"comment_just_out_of_reach", std::string("zip -qr ARCHIVE . && ") + CommentScript(65514), ""},
        ProducerCase{"bzip2", "zip -qr -Z bzip2 ARCHIVE .", "uses compression method 12 (bzip2)"},
        ProducerCase{"lzma", "7z a -tzip -mm=LZMA ARCHIVE .", "uses compression method 14 (LZMA)"},
        ProducerCase{"ppmd", "7z a -tzip -mm=PPMd ARCHIVE .", "uses compression method 98 (PPMd)"},
        ProducerCase{"aes", "7z a -tzip -mem=AES256 -psecret ARCHIVE .", "is encrypted"},
        ProducerCase{"zip_crypto", "zip -qr -P secret ARCHIVE .", "is encrypted"},
        ProducerCase{"name_outside_code_page_936", "7z a -tzip -mcu=on ARCHIVE .",
                     "'smile😀.txt' has a UTF-8 name that the installer cannot use: U+1F600", "smile😀.txt"},
        ProducerCase{"end_record_counting_too_few", std::string("zip -qr ARCHIVE . && ") + kLowerEndRecordCount,
                     "the central directory holds more (the end record is damaged)"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace sfx::packer::testing
