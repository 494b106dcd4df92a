// Any file given to the stub or to `sfxpack inspect`: locating the package,
// reading its fields (as an installer's or an uninstaller's) and checking it
// must never crash or read out of bounds, and the one-pass scan must find
// exactly what the plain field reader finds, in windows of any size and over
// bytes in memory as the packer reads them.
#include <cstddef>
#include <cstdint>

#include "stub/process/load_package.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/md5.h"
#include "package/package_reader.h"
#include "package/package_scan.h"
#include "plans/uninstall_record.h"

namespace {

sfx::ByteView Slice(sfx::ByteView bytes, sfx::ByteRange range) {
    return bytes.substr(std::size_t(range.offset), std::size_t(range.length));
}

void CheckScanAgrees(sfx::ByteView package, std::size_t window) {
    sfx::MemoryByteSource source(package);
    const sfx::PackageScan scan = sfx::ScanInstallPackage(source, {0, package.size()}, window);
    const sfx::ByteView installData = sfx::ReadInstallData(package);
    bool same = scan.readable && Slice(package, scan.installData) == installData &&
                scan.installDataDigest == sfx::Md5Text(installData) &&
                sfx::TextOf(Slice(package, scan.storedCheckText)) == sfx::ReadStoredCheckText(package);
    const sfx::PackageContents contents = sfx::ScanPackageContents(package);
    same = same && contents.installData == installData && contents.installDataDigest == scan.installDataDigest &&
           contents.storedCheckText == sfx::ReadStoredCheckText(package);
    for (const sfx::PackageFieldInfo& info : sfx::kPackageFields) {
        const sfx::ByteView value = Slice(package, scan.Field(info.field));
        const sfx::ByteView expected = sfx::ReadInnerField(installData, info.field);
        same = same && (info.kind == sfx::FieldKind::Text ? sfx::TextOf(value) : value) == expected &&
               contents.Field(info.field) == expected;
    }
    if (!same) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sfx::ByteView bytes(reinterpret_cast<const char*>(data), size);
    // The bytes as a whole installer image, and as a bare package.
    for (const sfx::ByteView package : {sfx::LocateInstallPackage(bytes), bytes}) {
        sfx::InstallerState state;
        sfx::LoadPackageInto(package, sfx::BuiltInPackageSalt(), state);
        sfx::UninstallRecord record;
        sfx::LoadUninstallRecord(package, sfx::BuiltInPackageSalt(), record);
        CheckScanAgrees(package, size == 0 ? 1 : 1 + data[0] % 64);
    }
    return 0;
}
