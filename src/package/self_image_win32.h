// The installer's own executable file, open for reading for the whole process.
#pragma once

#include "package/byte_source.h"
#include "package/package_scan.h"

namespace sfx {

// The bytes of this process's executable file through bounded views, or null
// when it cannot be opened. The source lives until the process ends.
ByteSource* OwnExecutableImage();

// Every field of this executable's package, scanned once: the scan tells an
// uninstaller from an installer, and the installer's fields are loaded from it.
const PackageScan& OwnPackageScan();

}  // namespace sfx
