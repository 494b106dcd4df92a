#include "archive/zip_directory_check.h"

namespace sfx {
namespace {

constexpr ZPOS64_T kDirectoryRecordSize = 46;  // before the name, extra field and comment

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

}  // namespace sfx
