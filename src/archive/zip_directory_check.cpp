#include "archive/zip_directory_check.h"

#include "archive/entry_name_decoding.h"

namespace sfx {
namespace {

constexpr ZPOS64_T kDirectoryRecordSize = 46;  // before the name, extra field and comment
constexpr std::uint16_t kZip64FieldId = 0x0001;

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

void FillZip64Sizes(ByteView centralExtra, ZPOS64_T& uncompressedSize, ZPOS64_T& compressedSize) {
    constexpr ZPOS64_T kEscaped = 0xFFFFFFFF;
    ByteView block;
    if (!FindExtraBlock(centralExtra, kZip64FieldId, block)) return;
    // The block holds, in this order, only the values whose fields are escaped.
    std::size_t at = 0;
    for (ZPOS64_T* size : {&uncompressedSize, &compressedSize}) {
        if (*size != kEscaped) continue;
        if (at + 8 > block.size()) return;
        *size = ReadLittleEndian64(BytePointer(block) + at);
        at += 8;
    }
}

}  // namespace sfx
