#include "archive/entry_name_decoding.h"

#include <zlib.h>

#include "archive/archive_file_system.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr unsigned char kUnicodePathVersion = 1;
constexpr std::size_t kUnicodePathHeader = 5;  // version, CRC-32 of the stored name

}  // namespace

bool FindExtraBlock(ByteView extra, std::uint16_t id, ByteView& data) {
    const unsigned char* bytes = BytePointer(extra);
    for (std::size_t offset = 0; offset + 4 <= extra.size();) {
        const std::size_t size = ReadLittleEndian16(bytes + offset + 2);
        if (offset + 4 + size > extra.size()) return false;
        if (ReadLittleEndian16(bytes + offset) == id) {
            data = extra.substr(offset + 4, size);
            return true;
        }
        offset += 4 + size;
    }
    return false;
}

EntryNameSource FindEntryNameSource(ByteView storedName, std::uint32_t flags, ByteView centralExtra, ByteView& text) {
    ByteView field;
    // A field whose CRC-32 does not match was written for another name (the
    // name was changed by a tool that knew nothing of the field): ignored.
    if (FindExtraBlock(centralExtra, kUnicodePathFieldId, field) && field.size() >= kUnicodePathHeader &&
        BytePointer(field)[0] == kUnicodePathVersion &&
        ReadLittleEndian32(BytePointer(field) + 1) ==
            crc32(0, BytePointer(storedName), static_cast<uInt>(storedName.size()))) {
        text = field.substr(kUnicodePathHeader);
        return EntryNameSource::UnicodePathField;
    }
    text = storedName;
    return (flags & kUtf8NameFlag) ? EntryNameSource::Utf8Flag : EntryNameSource::Stored;
}

bool DecodeEntryName(ByteView storedName, std::uint32_t flags, ByteView centralExtra, AnsiText& name) {
    ByteView text;
    // A name is judged as code page 936 characters and handed to Windows as
    // such: bytes that are not (an escape's lead byte 0xFF, a NUL, a broken
    // pair) would be read one way by the checks and another by the system.
    if (FindEntryNameSource(storedName, flags, centralExtra, text) == EntryNameSource::Stored) {
        name.assign(text.data(), text.size());
        return IsWellFormedCp936(name);
    }
    if (archive_fs::ConvertUtf8ToCodePage936(text, name) && IsWellFormedCp936(name)) return true;
    name.assign(text.data(), text.size());
    return false;
}

}  // namespace sfx
