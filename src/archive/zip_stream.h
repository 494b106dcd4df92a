// What minizip reads or writes an archive through: the stub's archive file,
// the packer's scratch file, a block of memory. Each implements this small
// interface; one set of minizip file functions serves them all.
#pragma once

#include <ioapi.h>

#include <cstddef>
#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

class ZipStream {
public:
    // minizip opens the stream; false refuses it.
    virtual bool Open() { return true; }
    // Up to `size` bytes at the position, fewer at the end or on failure;
    // a stream only written reads nothing.
    virtual std::size_t Read(void*, std::size_t) { return 0; }
    // All of `bytes` at the position, or false, as for a stream only read.
    virtual bool Write(ByteView) { return false; }
    virtual std::uint64_t Position() const = 0;
    virtual std::uint64_t Size() const = 0;
    // Each stream decides how far it may go.
    virtual bool Seek(std::uint64_t position) = 0;
    // minizip is done with the stream.
    virtual bool Close() { return true; }
    virtual bool Failed() const = 0;

protected:
    ~ZipStream() = default;  // never deleted through the interface
};

// Functions for zipOpen2_64 / unzOpen2_64 over `stream`, which must outlive
// the minizip handle; the path minizip is given is ignored.
zlib_filefunc64_def ZipStreamFunctions(ZipStream& stream);

}  // namespace sfx
