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

// minizip looks for the end record only in an archive's last 65,535 bytes, so
// an archive comment of 65,514 bytes or more hides it. `tail` holds the
// archive's last kLongestEndRecord bytes (or all of a shorter archive), from
// `tailStart` on. Returns the archive's length without its comment when the
// end record is out of minizip's reach and its comment runs exactly to the
// archive's end, else 0. The comment is never used, so reading the archive
// cut there loses nothing.
inline constexpr std::size_t kLongestEndRecord = 22 + 65535;
std::uint64_t LengthWithoutHidingComment(ByteView tail, std::uint64_t tailStart);

}  // namespace sfx
