// What the packer writes into the installer file's own resources: the
// package's icon as the file's icon (RT_ICON images and their RT_GROUP_ICON
// directory) and a version resource (VS_VERSIONINFO) naming the software.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pe/resource_tree.h"
#include "utils/bytes.h"

namespace sfx::packer {

// The language of the resources written: the stub's icon group keeps its own;
// the version resource's strings are simplified Chinese (as the installer's
// texts), stored as UTF-16 (code page 1200).
inline constexpr std::uint16_t kVersionLanguage = 0x0804;
inline constexpr std::uint16_t kVersionCodePage = 1200;

// The icon file's images as RT_ICON resources 1..n and its directory as
// RT_GROUP_ICON 1, in `language`. Takes an icon (.ico) or cursor (.cur)
// file, as the installer's window does. False with a reason ("image 2's data
// lies outside the file") when Windows would not take it as a file's icon:
// no image, an image outside the file or damaged, of a form the window's own
// icon reader refuses.
bool MakeIconResources(ByteView iconFile, std::uint16_t language, std::vector<ResourceEntry>& resources,
                       std::string& problem);

// The four 16-bit numbers of a version text: its leading dotted numbers, up
// to four, the rest 0 ("1.2-beta" is 1.2.0.0; a part above 65535 ends them).
// How many numbers were taken goes to `taken`.
std::array<std::uint16_t, 4> ParseVersionNumbers(std::string_view text, std::size_t* taken = nullptr);

struct VersionStrings {
    std::array<std::uint16_t, 4> fileVersion{};  // the fixed numbers, file and product alike
    // StringFileInfo keys and values (ProductName, ...), each value UTF-16.
    std::map<std::string, std::u16string> strings;
};

// VS_VERSIONINFO with VS_FIXEDFILEINFO (an application for 32-bit Windows),
// one StringFileInfo table 080404b0 and VarFileInfo\Translation 0804, 1200.
ByteBuffer MakeVersionResource(const VersionStrings& version);

// The fixed numbers and the strings of the first string table of a version
// resource; false when it is not one or is damaged.
bool ReadVersionResource(ByteView resource, VersionStrings& version);

// UTF-8 as UTF-16 (ill-formed bytes become U+FFFD).
std::u16string Utf16OfUtf8(std::string_view utf8);
std::string Utf8OfUtf16(const std::u16string& utf16);

}  // namespace sfx::packer
