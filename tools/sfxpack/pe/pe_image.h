// The stub's PE image as the packer edits it: its headers and sections, the
// image checksum, and the rebuilding of its resource section with other
// resources. Reads untrusted bytes (any --stub): every offset is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pe/resource_tree.h"
#include "utils/bytes.h"

namespace sfx::packer {

struct PeSection {
    std::string name;
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t characteristics = 0;
};

struct PeDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

inline constexpr std::size_t kResourceDirectory = 2;
inline constexpr std::size_t kBaseRelocationDirectory = 5;

struct PeHeaders {
    std::size_t optionalAt = 0;      // file offset of the optional header
    std::size_t checksumAt = 0;      // file offset of the CheckSum field
    std::size_t directoriesAt = 0;   // file offset of the first data directory
    std::size_t sectionTableAt = 0;  // file offset of the first section header
    std::uint32_t directoryCount = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint32_t sizeOfImage = 0;
    std::uint32_t sizeOfInitializedData = 0;
    std::uint32_t checksum = 0;
    std::uint32_t symbolTable = 0;  // file offset of COFF symbols, 0 when stripped
    std::vector<PeSection> sections;
    std::vector<PeDirectory> directories;

    // The section holding `rva`, or nullptr.
    const PeSection* SectionAt(std::uint32_t rva) const;
    // The file bytes of `size` bytes at `rva`, empty when they are not all in one section's raw data.
    ByteView BytesAt(ByteView image, std::uint32_t rva, std::uint32_t size) const;
};

// False with a reason when `image` is no PE image whose headers and
// sections lie whole in it, in order and without overlapping.
bool ReadPeHeaders(ByteView image, PeHeaders& headers, std::string& error);

// The PE image checksum (as the system's CheckSumMappedFile computes it),
// fed piece by piece: 16-bit words summed with end-around carry, the CheckSum
// field itself counted as zero, then the file's length added.
class PeChecksum {
public:
    explicit PeChecksum(std::uint64_t checksumAt) : checksumAt_(checksumAt) {}
    void Update(ByteView bytes);
    std::uint32_t Finish() const;

private:
    std::uint64_t checksumAt_;
    std::uint64_t position_ = 0;
    std::uint64_t sum_ = 0;
};

std::uint32_t ComputePeChecksum(ByteView file, std::size_t checksumAt);
// Sets the CheckSum field of a whole file held in memory to its checksum;
// false with the reason when its headers do not read.
bool StorePeChecksum(ByteBuffer& file, std::string& error);

// The stub with its resources replaced: every resource of the stub whose
// type is in `replacedTypes` dropped, `added` put in (an added one takes the
// place of the stub's of the same type, name and language). The resource
// section is rebuilt where it was, with a base relocation section behind it
// moved behind the new one (nothing points into it but its own directory);
// a stub with none gets a new last section. Every header that depends on it
// follows: section sizes, SizeOfImage, SizeOfInitializedData, the resource
// and relocation directories; the checksum is cleared (it covers the whole
// installer, which is not written yet). False, with the reason, for a stub
// whose layout cannot take it safely.
bool ReplaceResources(ByteView stub, const std::vector<std::uint16_t>& replacedTypes,
                      const std::vector<ResourceEntry>& added, ByteBuffer& result, std::string& error);

// The written installer (or the uninstaller it carries: `file` names which
// in the reason), read back: headers that agree with its sections, the
// checksum as stored, and each of `expected` in its resources byte for byte.
// False with the reason.
bool CheckInstallerImage(ByteView installer, const std::vector<ResourceEntry>& expected, std::string& error,
                         const std::string& file = "installer");

}  // namespace sfx::packer
