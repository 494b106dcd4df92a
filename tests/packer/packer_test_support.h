// Helpers shared by the sfxpack tests: scratch folders, files, a minimal PE
// stub and in-process runs of the command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/bytes.h"

namespace sfx::packer::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // UTF-8 path of `relative` (UTF-8) inside the folder.
    std::string Path(const std::string& relative = "") const;

private:
    std::filesystem::path root_;
};

std::filesystem::path FsPath(const std::string& utf8);
void WriteFile(const std::string& path, sfx::ByteView bytes);
sfx::ByteBuffer ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The names in `folder` (UTF-8), in no particular order.
std::vector<std::string> FolderListing(const std::string& folder);


struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};
CliRun RunCli(const std::vector<std::string>& args);

// Sets (or, with nothing, removes) an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value);
    ~ScopedEnvironment();

private:
    std::string name_;
    std::optional<std::string> previous_;
};

struct TestEntry {
    std::string name;  // stored as given
    std::string contents;
    std::uint32_t externalAttributes = 0;
};
// A ZIP archive made with minizip from exactly these entries, in this order.
sfx::ByteBuffer MakeZip(const std::vector<TestEntry>& entries);
// The decompressed data of the entry called `name`, read with minizip.
std::string EntryData(sfx::ByteView archive, const std::string& name);

// The package of the installer at `path`, empty when there is none.
sfx::ByteBuffer PackageOf(const std::string& path);
// The uninstaller the installer at `path` carries, decoded: the file it
// writes as uninstall.exe. Empty when there is none or it does not decode.
sfx::ByteBuffer UninstallerOf(const std::string& path);
// The salt as sfxpack's --salt-hex takes it.
std::string HexOf(sfx::ByteView bytes);

}  // namespace sfx::packer::testing
