#include "archive/zip_memory.h"

#include <cstring>

namespace sfx {
namespace {

MemoryStream& StreamOf(voidpf stream) { return *static_cast<MemoryStream*>(stream); }

std::uint64_t SizeOf(const MemoryStream& stream) {
    return stream.writable ? stream.writable->size() : stream.readable.size();
}

const char* DataOf(const MemoryStream& stream) {
    return stream.writable ? stream.writable->data() : stream.readable.data();
}

voidpf ZCALLBACK Open(voidpf opaque, const void*, int) {
    MemoryStream& stream = StreamOf(opaque);
    stream.position = 0;
    return opaque;
}

uLong ZCALLBACK Read(voidpf, voidpf handle, void* buffer, uLong size) {
    MemoryStream& stream = StreamOf(handle);
    const std::uint64_t total = SizeOf(stream);
    const std::uint64_t available = stream.position < total ? total - stream.position : 0;
    const std::uint64_t count = size < available ? size : available;
    if (count > 0) std::memcpy(buffer, DataOf(stream) + stream.position, std::size_t(count));
    stream.position += count;
    return uLong(count);
}

uLong ZCALLBACK Write(voidpf, voidpf handle, const void* buffer, uLong size) {
    MemoryStream& stream = StreamOf(handle);
    if (!stream.writable) return 0;
    try {  // no exception may cross minizip's C frames
        const std::uint64_t end = stream.position + size;
        if (end > stream.writable->size()) stream.writable->resize(std::size_t(end));
    } catch (...) {
        stream.failed = true;
        return 0;
    }
    if (size > 0) std::memcpy(stream.writable->data() + stream.position, buffer, size);
    stream.position += size;
    return size;
}

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf handle) { return StreamOf(handle).position; }

long ZCALLBACK Seek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    MemoryStream& stream = StreamOf(handle);
    std::uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = stream.position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = SizeOf(stream);
            break;
        default:
            return -1;
    }
    const std::uint64_t target = base + offset;
    if (target > SizeOf(stream)) return -1;
    stream.position = target;
    return 0;
}

int ZCALLBACK Close(voidpf, voidpf) { return 0; }

int ZCALLBACK Error(voidpf, voidpf handle) { return StreamOf(handle).failed ? 1 : 0; }

}  // namespace

zlib_filefunc64_def MemoryFileFunctions(MemoryStream& stream) {
    zlib_filefunc64_def functions;
    functions.zopen64_file = Open;
    functions.zread_file = Read;
    functions.zwrite_file = Write;
    functions.ztell64_file = Tell;
    functions.zseek64_file = Seek;
    functions.zclose_file = Close;
    functions.zerror_file = Error;
    functions.opaque = &stream;
    return functions;
}

}  // namespace sfx
