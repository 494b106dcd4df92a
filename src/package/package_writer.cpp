#include "package/package_writer.h"

#include "package/integrity.h"
#include "package/package_scan.h"

namespace sfx {

static void AppendField(ByteBuffer& out, ByteView name, ByteView value) {
    out += OpeningTag(name);
    out += value;
    out += ClosingTag(name);
}

ByteBuffer BuildInstallData(const PackageValues& values) {
    ByteBuffer data;
    std::size_t size = 0;
    // 64 bytes cover both tags: the longest name has 20 bytes, making 22 + 23 = 45.
    for (const PackageFieldInfo& info : kPackageFields) size += values[info.field].size() + 64;
    data.reserve(size);
    for (const PackageFieldInfo& info : kPackageFields)
        if (IsFieldWritten(info, values[info.field])) AppendField(data, info.tagName, values[info.field]);
    return data;
}

ByteBuffer BuildInstallPackage(const PackageValues& values, ByteView salt) {
    const ByteBuffer installData = BuildInstallData(values);
    ByteBuffer package;
    package.reserve(installData.size() + 128);
    AppendField(package, tag_names::kInstallData, installData);
    // The check text covers the bytes between the outer tags, not the tags themselves.
    AppendField(package, tag_names::kIntegrityCheck, ComputeIntegrityText(installData, salt));
    return package;
}

std::optional<PackageField> FindFieldThatDoesNotReadBack(ByteView package, const PackageValues& values) {
    const PackageContents contents = ScanPackageContents(package);
    for (const PackageFieldInfo& info : kPackageFields)
        if (contents.Field(info.field) != values[info.field]) return info.field;
    return std::nullopt;
}

}  // namespace sfx
