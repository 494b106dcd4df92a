// Reading an archive's directory in memory, and telling whether the
// installer could install everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/bytes.h"

namespace sfx::packer {

struct ZipEntry {
    AnsiText name;  // as stored: code page 936, '/' separators
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t versionMadeBy = 0;
    std::uint32_t dosDateTime = 0;  // date in the high half, time in the low half
    std::uint32_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t flags = 0;
    ByteBuffer centralExtra;
    ByteBuffer localExtra;
    bool localHeaderMatches = false;  // minizip accepts the entry's local header
};

// The installer's own test of a folder entry: the MS-DOS folder bit or a
// folder file type in the Unix mode. A trailing '/' does not count.
bool IsFolderEntry(std::uint32_t externalAttributes);

// Every entry of the archive in directory order; false (with a reason) when
// minizip cannot read the central directory.
bool ListZipEntries(ByteView archive, std::vector<ZipEntry>& entries, std::string& error);

// The first reason the installer would fail on this archive (UTF-8, one
// line), or an empty string when it would install every entry.
std::string FindInstallProblem(ByteView archive, const std::vector<ZipEntry>& entries);

// An entry name that looks like UTF-8 rather than code page 936 (the UTF-8
// flag, or non-ASCII bytes that form valid UTF-8), or an empty string. The
// installer would show such names garbled.
AnsiText FindUtf8LookingName(const std::vector<ZipEntry>& entries);

}  // namespace sfx::packer
