// The code page 936 name of an entry. Current tools store non-ASCII names as
// UTF-8 (general-purpose flag bit 11) or add a UTF-8 name in a Unicode Path
// extra field (0x7075) beside a legacy one; the installer's paths are code
// page 936, so such names are converted, never taken byte for byte.
#pragma once

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

constexpr std::uint32_t kUtf8NameFlag = 0x800;
constexpr std::uint16_t kUnicodePathFieldId = 0x7075;

enum class EntryNameSource {
    Stored,
    Utf8Flag,
    UnicodePathField,
    UnmarkedUtf8,  // the packer's reading of Unix tools' plain UTF-8 names; never the installer's
};

// Where the entry's name comes from: a Unicode Path field whose CRC-32
// matches the stored name, else flag bit 11, else the stored bytes.
EntryNameSource FindEntryNameSource(ByteView storedName, std::uint32_t flags, ByteView centralExtra, ByteView& text);

// The name as code page 936 bytes. False when its UTF-8 is ill-formed or
// holds a character code page 936 cannot write (`name` then holds the UTF-8),
// or when stored bytes are not well-formed code page 936 (`name` holds them).
bool DecodeEntryName(ByteView storedName, std::uint32_t flags, ByteView centralExtra, AnsiText& name);

// The data of the first extra-field block with this id, if any.
bool FindExtraBlock(ByteView extra, std::uint16_t id, ByteView& data);

}  // namespace sfx
