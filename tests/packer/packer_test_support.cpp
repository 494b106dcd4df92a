/*
 * Sets up what the packer tests work on and reads back what they produce. Paths travel as UTF-8
 * strings and turn into filesystem paths in FsPath, so names outside ASCII survive on Windows too.
 * Archives are written and read in memory, with minizip working through a MemoryStream. The
 * installer readers build on one another, from file to package to uninstaller image, and hand back
 * an empty buffer for the test to judge instead of asserting themselves.
 */
#include "packer_test_support.h"

#include <unzip.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "archive/zip_memory.h"
#include "package/installer_image.h"
#include "package/package_reader.h"
#include "package/tag_escape.h"
#include "sfxpack.h"

namespace sfx::packer::testing {
namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("sfxpack-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(root_);
}

TempFolder::~TempFolder() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ignored;
    // Read-only files would stop the removal on Windows.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

std::string TempFolder::Path(const std::string& relative) const {
    // Joining an empty name would leave a separator at the end of the path, so the root is
    // returned by itself.
    return relative.empty() ? root_.u8string() : (root_ / FsPath(relative)).u8string();
}

fs::path FsPath(const std::string& utf8) { return fs::u8path(utf8); }

void WriteFile(const std::string& path, ByteView bytes) {
    std::ofstream file(FsPath(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

ByteBuffer ReadFile(const std::string& path) {
    // A file that cannot be opened reads as empty, the same as an empty file; use Exists to tell
    // them apart.
    std::ifstream file(FsPath(path), std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return fs::exists(FsPath(path)); }

std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(FsPath(folder))) names.push_back(item.path().filename().u8string());
    return names;
}

CliRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun run;
    run.status = RunSfxpack(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

namespace {

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value is how _putenv_s removes a variable, so on Windows an empty string and no
    // value have the same effect.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the variable changes, because a later change may invalidate
    // the pointer getenv returned.
    if (const char* previous = std::getenv(name)) previous_ = previous;
    SetVariable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { SetVariable(name_, previous_); }

ByteBuffer MakeZip(const std::vector<TestEntry>& entries) {
    ByteBuffer bytes;
    MemoryStream stream(&bytes);
    zlib_filefunc64_def functions = ZipStreamFunctions(stream);
    zipFile zip = zipOpen2_64("test archive", APPEND_STATUS_CREATE, nullptr, &functions);
    for (const TestEntry& entry : entries) {
        zip_fileinfo info{};
        info.dosDate = 0x21;  // 1980-01-01
        info.external_fa = entry.externalAttributes;
        zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, entry.contents.data(), unsigned(entry.contents.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, so the bytes form a readable archive only from here
    // on.
    zipClose(zip, nullptr);
    return bytes;
}

std::string EntryData(ByteView archive, const std::string& name) {
    MemoryStream stream(archive);
    zlib_filefunc64_def functions = ZipStreamFunctions(stream);
    unzFile zip = unzOpen2_64("test archive", &functions);
    std::string data;
    // The 1 asks for a case-sensitive match. A missing entry gives an empty string, just as an
    // entry without data does.
    if (zip && unzLocateFile(zip, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[4096];
        int got;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) data.append(buffer, std::size_t(got));
        unzCloseCurrentFile(zip);
    }
    if (zip) unzClose(zip);
    return data;
}

ByteBuffer PackageOf(const std::string& path) { return ByteBuffer(LocateInstallPackage(ReadFile(path))); }

ByteBuffer UninstallerOf(const std::string& path) {
    const ByteBuffer package = PackageOf(path);
    ByteBuffer image;
    // A failed decode may leave part of the image behind; clearing it makes every failure look
    // like no uninstaller.
    if (!UnescapeTagBytes(ReadInnerField(ReadInstallData(package), PackageField::UninstallerImage), image))
        image.clear();
    return image;
}

std::string HexOf(ByteView bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned so that those from 0x80 up cannot give a negative index:
    // 0x9B gives digits 9 and 11, "9b".
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

}  // namespace sfx::packer::testing
