#include "archive/zip_directory_check.h"

namespace sfx {
namespace {

constexpr ZPOS64_T kDirectoryRecordSize = 46;  // before the name, extra field and comment
constexpr std::size_t kEndRecordSize = 22;      // before the comment
constexpr std::size_t kMinizipReach = 0xFFFF;   // bytes before the end it searches

}  // namespace

bool ZipDirectoryGoesOnAfter(unzFile reader, const unz_file_info64& lastEntry) {
    unz64_file_pos lastPosition;
    const ZPOS64_T recordOffset = unzGetOffset64(reader);
    if (unzGetFilePos64(reader, &lastPosition) != UNZ_OK) return true;
    const ZPOS64_T nextRecord = recordOffset + kDirectoryRecordSize + lastEntry.size_filename +
                                lastEntry.size_file_extra + lastEntry.size_file_comment;
    // minizip accepts a position only where a directory record's signature is.
    const bool more = unzSetOffset64(reader, nextRecord) == UNZ_OK;
    return unzGoToFilePos64(reader, &lastPosition) != UNZ_OK || more;
}

std::uint64_t LengthWithoutHidingComment(ByteView tail, std::uint64_t tailStart) {
    const unsigned char* bytes = BytePointer(tail);
    if (tail.size() <= kMinizipReach) return 0;
    for (std::size_t record = tail.size() - kMinizipReach; record-- > 0;) {
        if (tail.compare(record, 4, ByteView("PK\x05\x06", 4)) != 0) continue;
        if (ReadLittleEndian16(bytes + record + 20) == tail.size() - record - kEndRecordSize)
            return tailStart + record + kEndRecordSize;
    }
    return 0;
}

}  // namespace sfx
