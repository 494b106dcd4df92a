// Finding tagged fields in a package.
#pragma once

#include "package/package_layout.h"
#include "utils/bytes.h"

namespace sfx {

// The bytes between the first `openingTag` in `scope` and the first
// `closingTag` that starts after it; empty when either is missing. The result
// is a view into `scope`.
ByteView ReadPackageField(ByteView scope, ByteView openingTag, ByteView closingTag);

// InstallData: the outer data field of a whole package.
ByteView ReadInstallData(ByteView package);
// The stored check text, up to its first NUL byte.
ByteView ReadStoredCheckText(ByteView package);
// One inner field, searched from the start of InstallData. Text fields end at
// their first NUL byte; bytes fields are whole.
ByteView ReadInnerField(ByteView installData, PackageField field);

}  // namespace sfx
