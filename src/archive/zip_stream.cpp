/*
 * Adapts a ZipStream to minizip's table of C callbacks. The stream's own address is the opaque
 * pointer, OpenCall hands it back as the handle, and the other calls cast that handle to reach the
 * same object. Nothing is allocated, so closing frees nothing here.
 */
#include "archive/zip_stream.h"

namespace sfx {
namespace {

// Valid only because ZipStreamFunctions stores the address as a ZipStream pointer, the same type
// the cast restores.
ZipStream& StreamOf(voidpf stream) { return *static_cast<ZipStream*>(stream); }

voidpf ZCALLBACK OpenCall(voidpf opaque, const void*, int) { return StreamOf(opaque).Open() ? opaque : nullptr; }

uLong ZCALLBACK ReadCall(voidpf, voidpf stream, void* buffer, uLong size) {
    return uLong(StreamOf(stream).Read(buffer, size));
}

uLong ZCALLBACK WriteCall(voidpf, voidpf stream, const void* buffer, uLong size) {
    // All or nothing: a refused write reports 0 bytes, which minizip sees as a short write.
    return StreamOf(stream).Write(ByteView(static_cast<const char*>(buffer), size)) ? size : 0;
}

ZPOS64_T ZCALLBACK TellCall(voidpf, voidpf stream) { return StreamOf(stream).Position(); }

// Returns 0 on success and -1 on refusal. From position 100, an offset of -4 arrives as 2^64 - 4
// and the sum wraps to 96.
long ZCALLBACK SeekCall(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    ZipStream& stream = StreamOf(handle);
    std::uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = stream.Position();
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = stream.Size();
            break;
        default:
            return -1;
    }
    // minizip passes negative offsets as wrapped unsigned values: the sum
    // wraps back, or lands far past any end, where every stream stops it.
    return stream.Seek(base + offset) ? 0 : -1;
}

int ZCALLBACK CloseCall(voidpf, voidpf stream) { return StreamOf(stream).Close() ? 0 : -1; }

int ZCALLBACK ErrorCall(voidpf, voidpf stream) { return StreamOf(stream).Failed() ? 1 : 0; }

}  // namespace

zlib_filefunc64_def ZipStreamFunctions(ZipStream& stream) {
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = OpenCall;
    functions.zread_file = ReadCall;
    functions.zwrite_file = WriteCall;
    functions.ztell64_file = TellCall;
    functions.zseek64_file = SeekCall;
    functions.zclose_file = CloseCall;
    functions.zerror_file = ErrorCall;
    functions.opaque = &stream;
    return functions;
}

}  // namespace sfx
