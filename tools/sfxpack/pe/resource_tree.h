// A PE resource directory (type, name, language, data) as a flat list of
// resources, read from an image and written back as a section's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/bytes.h"

namespace sfx::packer {

struct PeHeaders;

inline constexpr std::uint16_t kResourceIcon = 3;
inline constexpr std::uint16_t kResourceGroupIcon = 14;
inline constexpr std::uint16_t kResourceVersion = 16;
inline constexpr std::uint16_t kResourceManifest = 24;

// A number, or (when `name` is not empty) a name of UTF-16 code units.
struct ResourceId {
    std::uint16_t number = 0;
    std::u16string name;
    bool operator==(const ResourceId& other) const { return number == other.number && name == other.name; }
};

struct ResourceEntry {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    ByteBuffer data;
};

// Every resource of the image, in the directory's order. False with a reason
// when the directory is damaged: a table, string or data entry outside the
// image, a loop, more than three levels, or an image without a resource
// directory gives an empty list and true.
bool ReadResources(ByteView image, const PeHeaders& headers, std::vector<ResourceEntry>& resources,
                   std::string& error);

// The resource directory of `resources` as the bytes of a section at `rva`:
// tables sorted as the system looks them up (names before numbers), then the
// data entries, the names and the data, each piece aligned.
ByteBuffer WriteResourceSection(const std::vector<ResourceEntry>& resources, std::uint32_t rva);

}  // namespace sfx::packer
