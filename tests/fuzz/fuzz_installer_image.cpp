// Any file given to the stub or to `sfxpack inspect`: locating the package,
// reading its fields and checking it must never crash or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "installer/load_package.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sfx::ByteView bytes(reinterpret_cast<const char*>(data), size);
    // The bytes as a whole installer image, and as a bare package.
    for (const sfx::ByteView package : {sfx::LocateInstallPackage(bytes), bytes}) {
        sfx::InstallerState state;
        sfx::LoadPackageInto(package, sfx::BuiltInPackageSalt(), state);
        const sfx::ByteView installData = sfx::ReadInstallData(package);
        for (const sfx::PackageFieldInfo& info : sfx::kPackageFields) sfx::ReadInnerField(installData, info.field);
    }
    return 0;
}
