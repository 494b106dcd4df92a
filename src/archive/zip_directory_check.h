// What minizip's reading of the central directory leaves out, shared by the
// installer's reader and the packer.
#pragma once

#include <unzip.h>

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

// With the reader on the last entry the end record counts: whether another
// directory record follows it. An end record whose count is too low would
// otherwise hide the entries after it. The reader is back on that entry
// afterwards (true also when it could not be put back).
bool ZipDirectoryGoesOnAfter(unzFile reader, const unz_file_info64& lastEntry);

}  // namespace sfx
