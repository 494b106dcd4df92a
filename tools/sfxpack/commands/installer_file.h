// The installer file as sfxpack writes it: stub, padding, package and
// trailer, written piece by piece into a scratch file beside the output
// (InstallData passes through MD5 on its way out), read back from that file,
// and only then moved into place, so that the output is untouched or
// complete. Nothing large is held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "package/package_layout.h"
#include "platform/platform.h"
#include "utils/bytes.h"

namespace sfx::packer {

// Windows starts no executable of 4 GiB or more.
inline constexpr std::uint64_t kLargestInstallerSize = 0xFFFFFFFF;

// The field values, as views of bytes kept elsewhere.
class PackageViews {
public:
    ByteView& operator[](PackageField field) { return values_[std::size_t(field)]; }
    ByteView operator[](PackageField field) const { return values_[std::size_t(field)]; }

private:
    std::array<ByteView, kPackageFields.size()> values_;
};

struct InstallerLayout {
    std::uint64_t padding = 0;  // zero bytes between stub and package
    std::uint64_t installDataSize = 0;
    std::uint64_t packageSize = 0;
    std::uint64_t installerSize = 0;
};

InstallerLayout PlanInstaller(ByteView stub, const PackageViews& values);

// "4,294,967,296 bytes (4.00 GiB)".
std::string SizeText(std::uint64_t bytes);

class InstallerFile {
public:
    InstallerFile();
    ~InstallerFile();
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Writes the whole file beside `output` and maps it for reading back.
    bool Write(const std::string& output, ByteView stub, const PackageViews& values, ByteView salt,
               std::string& error);
    // The written file's bytes.
    ByteView Bytes() const;
    // Replaces `output` with the written file.
    bool MoveIntoPlace(const std::string& output, std::string& error);

private:
    ScratchFile file_;
    std::unique_ptr<MappedFile> mapped_;  // goes before the file does
};

}  // namespace sfx::packer
