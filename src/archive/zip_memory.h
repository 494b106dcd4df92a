// minizip file functions over a block of memory, so that archives are made
// and read without temporary files.
#pragma once

#include <ioapi.h>

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

// A seekable stream over `readable`, or over `*writable` when that is set
// (then it grows as minizip writes). Must outlive the minizip handle.
struct MemoryStream {
    ByteView readable;
    ByteBuffer* writable = nullptr;
    std::uint64_t position = 0;
    bool failed = false;
};

// Functions for zipOpen2_64 / unzOpen2_64; the path argument is ignored.
zlib_filefunc64_def MemoryFileFunctions(MemoryStream& stream);

}  // namespace sfx
