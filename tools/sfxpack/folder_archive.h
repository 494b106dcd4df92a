// The ZIP archive that `--files DIR` packs: a folder entry for every folder,
// names in code page 936, entries in byte order of their names (a folder
// before its contents), so that equal inputs give equal bytes.
#pragma once

#include <ioapi.h>

#include <cstdint>
#include <optional>
#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

// MS-DOS date (high half) and time (low half) of a moment, taken as UTC and
// held to the range MS-DOS dates can express.
std::uint32_t DosDateTime(std::int64_t unixTime);

// Packs the contents of `folder` (not the folder itself) into the file that
// `output` (minizip file functions) writes, one file's piece at a time.
// `fixedTime`, when set, replaces every modification time. ZIP64 records go
// in only where the archive needs them. False with a one-line reason when
// something cannot be packed: links and other special files, names that code
// page 936 or Windows cannot hold, an empty folder, or a failed write.
bool MakeFolderArchive(const std::string& folder, std::optional<std::int64_t> fixedTime, zlib_filefunc64_def output,
                       std::size_t& entryCount, std::string& error);

}  // namespace sfx::packer
