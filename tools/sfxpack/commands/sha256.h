// SHA-256 (FIPS 180-4), for the digests `sfxpack inspect --json` reports.
#pragma once

#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(ByteView bytes);

}  // namespace sfx::packer
