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

// Sizes that still read 0xFFFFFFFF after minizip are taken from the entry's
// ZIP64 block (0x0001) of `centralExtra`. Debian's minizip 1.1 leaves them so
// on 64-bit Linux (it compares with (unsigned long)-1); where minizip read
// them, nothing is 0xFFFFFFFF any more and nothing changes.
void FillZip64Sizes(ByteView centralExtra, ZPOS64_T& uncompressedSize, ZPOS64_T& compressedSize);

}  // namespace sfx
