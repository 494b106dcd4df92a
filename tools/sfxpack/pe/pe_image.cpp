#include "pe/pe_image.h"

#include <algorithm>

namespace sfx::packer {
namespace {

constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDirectoryLimit = 16;
constexpr std::size_t kSecurityDirectory = 4;  // a file offset, not an address
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kInitializedData = 0x00000040;
constexpr std::uint32_t kMemoryRead = 0x40000000;

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::uint64_t Aligned(std::uint64_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void Put16(ByteBuffer& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void Put32(ByteBuffer& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// How far a section reaches in memory.
std::uint64_t VirtualEnd(const PeSection& section) {
    return std::uint64_t(section.virtualAddress) + std::max(section.virtualSize, section.rawSize);
}

bool Fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

bool ReadSections(ByteView image, PeHeaders& headers, std::size_t count, std::string& error) {
    const unsigned char* bytes = BytePointer(image);
    std::uint64_t rawEnd = headers.sizeOfHeaders;
    std::uint64_t virtualEnd = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* at = bytes + headers.sectionTableAt + i * kSectionHeaderSize;
        PeSection section;
        section.name = std::string(reinterpret_cast<const char*>(at), 8);
        section.name.resize(std::min(section.name.find('\0'), section.name.size()));
        section.virtualSize = ReadLittleEndian32(at + 8);
        section.virtualAddress = ReadLittleEndian32(at + 12);
        section.rawSize = ReadLittleEndian32(at + 16);
        section.rawOffset = ReadLittleEndian32(at + 20);
        section.characteristics = ReadLittleEndian32(at + 36);
        if (section.rawSize != 0 &&
            (section.rawOffset < rawEnd || std::uint64_t(section.rawOffset) + section.rawSize > image.size()))
            return Fail(error, "section " + section.name + "'s data lies outside the file or before the one it follows");
        if (section.virtualAddress < virtualEnd || section.virtualAddress < headers.sizeOfHeaders)
            return Fail(error, "section " + section.name + " overlaps the headers or the section before it");
        if (section.rawSize != 0) rawEnd = std::uint64_t(section.rawOffset) + section.rawSize;
        virtualEnd = Aligned(VirtualEnd(section), headers.sectionAlignment);
        headers.sections.push_back(section);
    }
    return true;
}

}  // namespace

const PeSection* PeHeaders::SectionAt(std::uint32_t rva) const {
    for (const PeSection& section : sections)
        if (rva >= section.virtualAddress && rva < VirtualEnd(section)) return &section;
    return nullptr;
}

ByteView PeHeaders::BytesAt(ByteView image, std::uint32_t rva, std::uint32_t size) const {
    const PeSection* section = SectionAt(rva);
    if (!section) return {};
    const std::uint64_t inSection = rva - section->virtualAddress;
    if (inSection + size > section->rawSize) return {};
    return image.substr(std::size_t(section->rawOffset + inSection), size);
}

bool ReadPeHeaders(ByteView image, PeHeaders& headers, std::string& error) {
    headers = PeHeaders{};
    const unsigned char* bytes = BytePointer(image);
    if (image.size() < 64 || image.substr(0, 2) != "MZ") return Fail(error, "it is not a Windows executable");
    const std::uint64_t peAt = ReadLittleEndian32(bytes + 0x3c);
    if (peAt + 4 + kFileHeaderSize > image.size() || image.substr(std::size_t(peAt), 4) != ByteView("PE\0\0", 4))
        return Fail(error, "it is not a Windows executable");
    const unsigned char* fileHeader = bytes + peAt + 4;
    const std::size_t sectionCount = ReadLittleEndian16(fileHeader + 2);
    headers.symbolTable = ReadLittleEndian32(fileHeader + 8);
    const std::size_t optionalSize = ReadLittleEndian16(fileHeader + 16);
    headers.optionalAt = std::size_t(peAt) + 4 + kFileHeaderSize;
    if (headers.optionalAt + std::uint64_t(optionalSize) > image.size() || optionalSize < 2)
        return Fail(error, "its optional header is cut short");
    const unsigned char* optional = bytes + headers.optionalAt;
    const std::uint16_t magic = ReadLittleEndian16(optional);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return Fail(error, "its optional header is of no known kind");
    const std::size_t directoriesFrom = magic == kPe32Magic ? 96 : 112;
    if (optionalSize < directoriesFrom) return Fail(error, "its optional header is cut short");
    headers.sizeOfInitializedData = ReadLittleEndian32(optional + 8);
    headers.sectionAlignment = ReadLittleEndian32(optional + 32);
    headers.fileAlignment = ReadLittleEndian32(optional + 36);
    headers.sizeOfImage = ReadLittleEndian32(optional + 56);
    headers.sizeOfHeaders = ReadLittleEndian32(optional + 60);
    headers.checksumAt = headers.optionalAt + 64;
    headers.checksum = ReadLittleEndian32(optional + 64);
    headers.directoryCount = ReadLittleEndian32(optional + directoriesFrom - 4);
    headers.directoriesAt = headers.optionalAt + directoriesFrom;
    if (!IsPowerOfTwo(headers.fileAlignment) || headers.fileAlignment > 0x10000 ||
        !IsPowerOfTwo(headers.sectionAlignment) || headers.sectionAlignment < headers.fileAlignment)
        return Fail(error, "its section and file alignments are not powers of two, the first no smaller");
    const std::size_t directories =
        std::min<std::size_t>({headers.directoryCount, kDirectoryLimit, (optionalSize - directoriesFrom) / 8});
    for (std::size_t i = 0; i < directories; ++i)
        headers.directories.push_back({ReadLittleEndian32(optional + directoriesFrom + 8 * i),
                                       ReadLittleEndian32(optional + directoriesFrom + 8 * i + 4)});
    headers.sectionTableAt = headers.optionalAt + optionalSize;
    const std::uint64_t tableEnd = headers.sectionTableAt + std::uint64_t(sectionCount) * kSectionHeaderSize;
    if (tableEnd > headers.sizeOfHeaders || headers.sizeOfHeaders > image.size())
        return Fail(error, "its section table does not lie in its headers");
    return ReadSections(image, headers, sectionCount, error);
}

void PeChecksum::Update(ByteView bytes) {
    const unsigned char* p = BytePointer(bytes);
    std::size_t i = 0;
    const auto skipsField = [&](std::uint64_t position) {
        return position >= checksumAt_ && position < checksumAt_ + 4;
    };
    while (i < bytes.size()) {
        const std::uint64_t position = position_ + i;
        // Whole words away from the CheckSum field, the common case.
        if ((position & 1) == 0 && i + 2 <= bytes.size() && !skipsField(position) && !skipsField(position + 1)) {
            const std::size_t stop =
                position + 1 < checksumAt_ ? std::size_t(std::min<std::uint64_t>(bytes.size(), i + (checksumAt_ - position)))
                                           : bytes.size();
            for (; i + 2 <= stop; i += 2) sum_ += std::uint64_t(p[i]) | std::uint64_t(p[i + 1]) << 8;
            continue;
        }
        if (!skipsField(position)) sum_ += std::uint64_t(p[i]) << (8 * (position & 1));
        ++i;
    }
    position_ += bytes.size();
}

std::uint32_t PeChecksum::Finish() const {
    std::uint64_t sum = sum_;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint32_t(sum + position_);
}

std::uint32_t ComputePeChecksum(ByteView file, std::size_t checksumAt) {
    PeChecksum checksum(checksumAt);
    checksum.Update(file);
    return checksum.Finish();
}

namespace {

// Whether a data directory other than `except` points into `section`.
bool OtherDirectoryPointsInto(const PeHeaders& headers, const PeSection& section, std::size_t except) {
    for (std::size_t i = 0; i < headers.directories.size(); ++i) {
        const PeDirectory directory = headers.directories[i];
        if (i == except || i == kSecurityDirectory || (directory.rva == 0 && directory.size == 0)) continue;
        if (directory.rva >= section.virtualAddress && directory.rva < VirtualEnd(section)) return true;
    }
    return false;
}

std::size_t SectionHeaderAt(const PeHeaders& headers, std::size_t index) {
    return headers.sectionTableAt + index * kSectionHeaderSize;
}

// Where the new resources go: the index of the section they replace (or
// the section count, for a new one), and the base relocation section
// behind it, if any.
struct ResourcePlace {
    std::size_t index = 0;
    bool relocationsBehind = false;
};

bool PlanResourcePlace(ByteView stub, const PeHeaders& headers, ResourcePlace& place, std::string& error) {
    const PeDirectory resources = headers.directories[kResourceDirectory];
    const std::size_t count = headers.sections.size();
    if (resources.rva == 0 && resources.size == 0) {
        // A new last section: its header must fit in the headers, where nothing is written yet.
        const std::size_t at = SectionHeaderAt(headers, count);
        const ByteView slot = stub.substr(std::min(at, stub.size()), kSectionHeaderSize);
        if (at + kSectionHeaderSize > headers.sizeOfHeaders || slot.size() != kSectionHeaderSize ||
            slot.find_first_not_of('\0') != ByteView::npos ||
            std::any_of(headers.sections.begin(), headers.sections.end(),
                        [&](const PeSection& s) { return s.rawSize != 0 && s.rawOffset < at + kSectionHeaderSize; }))
            return Fail(error, "its headers have no room for a resource section");
        place.index = count;
        return true;
    }
    const PeSection* section = headers.SectionAt(resources.rva);
    if (!section || section->virtualAddress != resources.rva || OtherDirectoryPointsInto(headers, *section, kResourceDirectory))
        return Fail(error, "its resource directory does not have a section of its own");
    place.index = std::size_t(section - headers.sections.data());
    if (place.index + 1 == count) return true;
    const PeSection& behind = headers.sections[place.index + 1];
    const PeDirectory relocations = headers.directories.size() > kBaseRelocationDirectory
                                        ? headers.directories[kBaseRelocationDirectory]
                                        : PeDirectory{};
    if (place.index + 2 != count || relocations.rva != behind.virtualAddress || relocations.size > behind.rawSize ||
        OtherDirectoryPointsInto(headers, behind, kBaseRelocationDirectory))
        return Fail(error, "its resource section is followed by " + behind.name +
                               ", which is not its base relocations alone; only those can be moved behind new resources");
    place.relocationsBehind = true;
    return true;
}

}  // namespace

bool ReplaceResources(ByteView stub, const std::vector<std::uint16_t>& replacedTypes,
                      const std::vector<ResourceEntry>& added, ByteBuffer& result, std::string& error) {
    PeHeaders headers;
    if (!ReadPeHeaders(stub, headers, error)) return false;
    if (headers.directories.size() <= kResourceDirectory) return Fail(error, "it has no resource directory entry");
    if (headers.symbolTable != 0) return Fail(error, "it carries COFF symbols behind its sections; strip it");
    std::uint64_t sectionsEnd = headers.sizeOfHeaders;
    for (const PeSection& section : headers.sections)
        if (section.rawSize != 0) sectionsEnd = std::uint64_t(section.rawOffset) + section.rawSize;
    if (stub.size() > sectionsEnd) return Fail(error, "it holds data behind its sections");
    ResourcePlace place;
    std::vector<ResourceEntry> resources;
    if (!PlanResourcePlace(stub, headers, place, error) || !ReadResources(stub, headers, resources, error))
        return false;

    const auto replaced = [&](const ResourceEntry& resource) {
        if (resource.type.name.empty() &&
            std::find(replacedTypes.begin(), replacedTypes.end(), resource.type.number) != replacedTypes.end())
            return true;
        return std::any_of(added.begin(), added.end(), [&](const ResourceEntry& other) {
            return other.type == resource.type && other.name == resource.name && other.language == resource.language;
        });
    };
    resources.erase(std::remove_if(resources.begin(), resources.end(), replaced), resources.end());
    resources.insert(resources.end(), added.begin(), added.end());

    const std::size_t count = headers.sections.size();
    const bool fresh = place.index == count;
    PeSection rsrc;
    if (fresh) {
        const PeSection& last = headers.sections.back();
        rsrc.name = ".rsrc";
        rsrc.virtualAddress = std::uint32_t(Aligned(VirtualEnd(last), headers.sectionAlignment));
        rsrc.rawOffset = std::uint32_t(Aligned(sectionsEnd, headers.fileAlignment));
        rsrc.characteristics = kInitializedData | kMemoryRead;
    } else {
        rsrc = headers.sections[place.index];
    }
    const ByteBuffer section = WriteResourceSection(resources, rsrc.virtualAddress);
    const std::uint32_t oldRawSize = fresh ? 0 : rsrc.rawSize;
    rsrc.virtualSize = std::uint32_t(section.size());
    rsrc.rawSize = std::uint32_t(Aligned(section.size(), headers.fileAlignment));
    const std::uint64_t end = std::uint64_t(rsrc.rawOffset) + rsrc.rawSize +
                              (place.relocationsBehind ? headers.sections.back().rawSize : 0);
    if (end > 0xFFFFFFFFu || Aligned(VirtualEnd(rsrc), headers.sectionAlignment) > 0x7FFFFFFFu)
        return Fail(error, "the resources would make it too large");

    // Everything before the resource section as it is, then the new section, then the relocations.
    result.assign(stub.substr(0, fresh ? std::size_t(sectionsEnd) : rsrc.rawOffset));
    result.resize(rsrc.rawOffset, '\0');
    result.append(section);
    result.resize(std::size_t(rsrc.rawOffset) + rsrc.rawSize, '\0');
    PeSection last = rsrc;
    if (place.relocationsBehind) {
        PeSection relocations = headers.sections.back();
        result.append(stub.substr(relocations.rawOffset, relocations.rawSize));
        const std::uint32_t movedTo = std::uint32_t(Aligned(VirtualEnd(rsrc), headers.sectionAlignment));
        const std::size_t directoryAt = headers.directoriesAt + 8 * kBaseRelocationDirectory;
        Put32(result, directoryAt, headers.directories[kBaseRelocationDirectory].rva - relocations.virtualAddress + movedTo);
        relocations.virtualAddress = movedTo;
        relocations.rawOffset = rsrc.rawOffset + rsrc.rawSize;
        Put32(result, SectionHeaderAt(headers, count - 1) + 12, relocations.virtualAddress);
        Put32(result, SectionHeaderAt(headers, count - 1) + 20, relocations.rawOffset);
        last = relocations;
    }
    const std::size_t header = SectionHeaderAt(headers, place.index);
    if (fresh) {
        result.replace(header, 8, std::string(".rsrc\0\0\0", 8));
        Put32(result, header + 12, rsrc.virtualAddress);
        Put32(result, header + 20, rsrc.rawOffset);
        Put32(result, header + 36, rsrc.characteristics);
        Put16(result, headers.optionalAt - kFileHeaderSize + 2, std::uint16_t(count + 1));
    }
    Put32(result, header + 8, rsrc.virtualSize);
    Put32(result, header + 16, rsrc.rawSize);
    if (rsrc.characteristics & kInitializedData)
        Put32(result, headers.optionalAt + 8, headers.sizeOfInitializedData - oldRawSize + rsrc.rawSize);
    Put32(result, headers.optionalAt + 56, std::uint32_t(Aligned(VirtualEnd(last), headers.sectionAlignment)));
    Put32(result, headers.directoriesAt + 8 * kResourceDirectory, rsrc.virtualAddress);
    Put32(result, headers.directoriesAt + 8 * kResourceDirectory + 4, rsrc.virtualSize);
    Put32(result, headers.checksumAt, 0);
    return true;
}

bool StorePeChecksum(ByteBuffer& file, std::string& error) {
    PeHeaders headers;
    if (!ReadPeHeaders(file, headers, error)) return false;
    Put32(file, headers.checksumAt, ComputePeChecksum(file, headers.checksumAt));
    return true;
}

bool CheckInstallerImage(ByteView installer, const std::vector<ResourceEntry>& expected, std::string& error,
                         const std::string& file) {
    PeHeaders headers;
    std::vector<ResourceEntry> resources;
    const auto fail = [&](const std::string& what) { return Fail(error, "the " + file + "'s headers do not read back: " + what); };
    if (!ReadPeHeaders(installer, headers, error) || !ReadResources(installer, headers, resources, error))
        return fail(error);
    if (headers.sections.empty() ||
        headers.sizeOfImage != Aligned(VirtualEnd(headers.sections.back()), headers.sectionAlignment))
        return fail("SizeOfImage does not end with the last section");
    if (headers.directories.size() > kResourceDirectory && !expected.empty()) {
        const PeDirectory directory = headers.directories[kResourceDirectory];
        const PeSection* section = headers.SectionAt(directory.rva);
        if (!section || directory.rva != section->virtualAddress || directory.size > section->virtualSize)
            return fail("the resource directory is not its section");
    }
    if (ComputePeChecksum(installer, headers.checksumAt) != headers.checksum) return fail("the checksum does not match");
    for (const ResourceEntry& wanted : expected) {
        const bool found = std::any_of(resources.begin(), resources.end(), [&](const ResourceEntry& resource) {
            return resource.type == wanted.type && resource.name == wanted.name &&
                   resource.language == wanted.language && resource.data == wanted.data;
        });
        if (!found) return fail("a resource written is not there");
    }
    return true;
}

}  // namespace sfx::packer
