// Writing a package: the packer's half of the layout, kept beside the reader
// so that both always agree.
#pragma once

#include <array>
#include <optional>

#include "package/package_layout.h"
#include "utils/bytes.h"

namespace sfx {

// The values of the inner fields, as code page 936 bytes.
class PackageValues {
public:
    ByteBuffer& operator[](PackageField field) { return values_[std::size_t(field)]; }
    const ByteBuffer& operator[](PackageField field) const { return values_[std::size_t(field)]; }

private:
    std::array<ByteBuffer, kPackageFields.size()> values_;
};

// InstallData: every field, in the packer's order, archive last; optional
// fields only when they have a value.
ByteBuffer BuildInstallData(const PackageValues& values);

// The whole package: InstallData and its check text in their outer tags.
ByteBuffer BuildInstallPackage(const PackageValues& values, ByteView salt);

// The first field that the installer would not read back exactly as given
// (a value holding a tag's bytes, a NUL in a text), or nothing when all do.
std::optional<PackageField> FindFieldThatDoesNotReadBack(ByteView package, const PackageValues& values);

}  // namespace sfx
