// Every field of a package found in one pass over it, with the check digest
// taken in the same pass: start-up costs one read of the package, whichever
// fields are present.
#pragma once

#include <array>
#include <string>

#include "package/byte_source.h"
#include "package/package_layout.h"

namespace sfx {

struct PackageScan {
    bool readable = true;  // false when a view of the package could not be read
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

}  // namespace sfx
