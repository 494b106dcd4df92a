// The salted check text that proves a package complete and untouched.
#pragma once

#include <string>

#include "utils/bytes.h"

namespace sfx {

inline constexpr std::size_t kPackageSaltSize = 79;
inline constexpr std::size_t kIntegrityTextSize = 54;

// The salt built into this program (a build setting shared by stub and packer).
ByteView BuiltInPackageSalt();

// 54 lower-case hexadecimal characters made from InstallData and the salt.
std::string ComputeIntegrityText(ByteView installData, ByteView salt);
// The same from the MD5 text of InstallData, taken while reading it.
std::string IntegrityTextOfDigest(ByteView installDataDigest, ByteView salt);

// The package's stored check text equals the computed one, byte for byte.
bool IntegrityTextMatches(ByteView installData, ByteView storedCheckText, ByteView salt);

}  // namespace sfx
