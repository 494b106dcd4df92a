// Finding tagged fields in a package.
#pragma once

#include "package/package_layout.h"
#include "utils/bytes.h"

namespace sfx {

// What reading a package (an installer's or an uninstall record's) found.
enum class PackageLoadResult {
    Loaded,
    Incomplete,  // the check text does not match (or is missing)
    Damaged,     // the check matches but there is no archive, a value is too large, a text is not code page 936,
                 // or a text breaks its own syntax (name, shortcut, uninstall settings)
};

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
