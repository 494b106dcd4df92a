// Reading and verifying the package into the installer state.
#pragma once

#include "stub/window/installer_state.h"
#include "package/byte_source.h"
#include "package/package_reader.h"
#include "package/package_scan.h"
#include "utils/bytes.h"

namespace sfx {

// Fills the package fields of `state` from the `package` bytes of
// `source` and applies the text defaults: the archive and the uninstaller's
// image stay where they are (their ranges), the rest is copied. An image
// that is not tag-escaped, or its absence when the settings ask for the
// entry, is damage. Fields are left untouched unless the result is
// Loaded. The source is read in views of `windowSize` bytes.
PackageLoadResult LoadPackageInto(ByteSource& source, ByteRange package, ByteView salt, InstallerState& state,
                                  std::size_t windowSize = kPackageWindowSize);
// The same from a scan of the package already made.
PackageLoadResult LoadPackageFromScan(ByteSource& source, const PackageScan& scan, ByteView salt,
                                      InstallerState& state, std::size_t windowSize = kPackageWindowSize);
// The same over a package in memory; the archive's range is a position in it.
PackageLoadResult LoadPackageInto(ByteView package, ByteView salt, InstallerState& state);

// The two fatal messages, each starting with the executable's file name.
AnsiText IncompletePackageMessage(ByteView executableName);
AnsiText DamagedPackageMessage(ByteView executableName);
// Caption of the fatal message box: 安装程序已经损坏
inline constexpr ByteView kDamagedInstallerCaption = "\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xD2\xD1\xBE\xAD\xCB\xF0\xBB\xB5";

}  // namespace sfx
