// Every field of a package found in one pass over it, with the check digest
// taken in the same pass: start-up costs one read of the package, whichever
// fields are present. The stub and every packer command read packages
// through it; the plain field reader (package_reader.h) is its reference.
#pragma once

#include <array>
#include <string>

#include "package/byte_source.h"
#include "package/package_layout.h"

namespace sfx {

// Each view is searched, then hashed, a block of this many bytes at a time:
// the digest reads the block while the search has just brought it into the
// cache.
inline constexpr std::size_t kScanBlockSize = std::size_t(64) << 10;

struct PackageScan {
    bool readable = true;  // false when a view of the package could not be read
    ByteRange package;     // what was scanned
    ByteRange installData;
    ByteRange storedCheckText;  // the whole field; its text ends at the first NUL
    std::array<ByteRange, kPackageFields.size()> fields;  // by PackageField; texts end at their first NUL
    std::string installDataDigest;  // MD5 text of installData

    ByteRange Field(PackageField field) const { return fields[std::size_t(field)]; }
};

// The fields that ReadInstallData, ReadStoredCheckText and ReadInnerField
// give for the bytes of `package`, as positions in `source`. Views of at most
// `windowSize` bytes (plus a tag's length) are asked for, one at a time.
PackageScan ScanInstallPackage(ByteSource& source, ByteRange package, std::size_t windowSize = kPackageWindowSize);

// The scanned package's stored check text is the one its InstallData and
// `salt` give. False too when the package could not be read.
bool ScannedCheckHolds(ByteSource& source, const PackageScan& scan, ByteView salt,
                       std::size_t windowSize = kPackageWindowSize);

// A package in memory, scanned: its values as views into it.
struct PackageContents {
    ByteView installData;
    ByteView storedCheckText;  // up to its first NUL
    std::array<ByteView, kPackageFields.size()> fields;  // texts up to their first NUL
    std::string installDataDigest;

    ByteView Field(PackageField field) const { return fields[std::size_t(field)]; }
    // The stored check text is the one InstallData and `salt` give.
    bool CheckHolds(ByteView salt) const;
};

PackageContents ScanPackageContents(ByteView package);

}  // namespace sfx
