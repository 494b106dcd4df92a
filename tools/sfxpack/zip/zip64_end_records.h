// minizip builds that write no ZIP64 end records (Debian's 1.1) leave an
// archive of more than 65,535 entries with 0xFFFF in its end record and
// nothing to say how many there are; the records they leave out are added
// here, as newer minizip builds write them.
#pragma once

#include <cstdint>

#include "zip/file_output.h"

namespace sfx::packer {

// Call right after zipClose (no archive comment), with the number of entries
// written. False only when writing fails.
bool CompleteZip64EndRecords(FileOutput& out, std::uint64_t entryCount);

}  // namespace sfx::packer
