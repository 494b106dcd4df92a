#include "pe/resource_tree.h"

#include <algorithm>
#include <map>

#include "pe/pe_image.h"

namespace sfx::packer {
namespace {

constexpr std::size_t kTableSize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr int kLevels = 3;  // type, name, language

void PutLittleEndian16(ByteBuffer& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void PutLittleEndian32(ByteBuffer& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

std::size_t Aligned(std::size_t size, std::size_t alignment) { return (size + alignment - 1) / alignment * alignment; }

class TreeReader {
public:
    TreeReader(ByteView image, const PeHeaders& headers, ByteView section)
        : image_(image), headers_(headers), section_(section) {}

    bool Read(std::vector<ResourceEntry>& resources, std::string& error) {
        ResourceEntry path;
        return ReadTable(0, 0, path, resources, error);
    }

private:
    bool Fail(std::string& error, const std::string& what) {
        error = "the resource directory is damaged: " + what;
        return false;
    }

    bool ReadName(std::uint32_t offset, std::u16string& name, std::string& error) {
        if (offset + std::uint64_t(2) > section_.size()) return Fail(error, "a name lies outside it");
        const std::size_t length = ReadLittleEndian16(BytePointer(section_) + offset);
        if (length == 0 || offset + 2 + std::uint64_t(length) * 2 > section_.size())
            return Fail(error, "a name lies outside it");
        name.clear();
        for (std::size_t i = 0; i < length; ++i)
            name.push_back(char16_t(ReadLittleEndian16(BytePointer(section_) + offset + 2 + 2 * i)));
        return true;
    }

    bool ReadTable(std::uint32_t offset, int level, ResourceEntry& path, std::vector<ResourceEntry>& resources,
                   std::string& error) {
        // Every table lies in the section; a table seen before on this walk is a loop.
        if (offset + std::uint64_t(kTableSize) > section_.size()) return Fail(error, "a table lies outside it");
        if (std::find(walk_.begin(), walk_.end(), offset) != walk_.end()) return Fail(error, "a table holds itself");
        const unsigned char* table = BytePointer(section_) + offset;
        const std::size_t count = std::size_t(ReadLittleEndian16(table + 12)) + ReadLittleEndian16(table + 14);
        if (offset + kTableSize + std::uint64_t(count) * kEntrySize > section_.size())
            return Fail(error, "a table's entries lie outside it");
        walk_.push_back(offset);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* entry = table + kTableSize + i * kEntrySize;
            const std::uint32_t nameField = ReadLittleEndian32(entry);
            const std::uint32_t target = ReadLittleEndian32(entry + 4);
            ResourceId id;
            if (nameField & kHighBit) {
                if (!ReadName(nameField & ~kHighBit, id.name, error)) return false;
            } else if (nameField > 0xFFFF) {
                return Fail(error, "an identifier is larger than 65535");
            } else {
                id.number = std::uint16_t(nameField);
            }
            if (level == 0) path.type = id;
            else if (level == 1) path.name = id;
            else if (!id.name.empty()) return Fail(error, "a language is named");
            else path.language = id.number;
            const bool subdirectory = (target & kHighBit) != 0;
            if (subdirectory != (level + 1 < kLevels)) return Fail(error, "it is not three levels deep");
            if (subdirectory) {
                if (!ReadTable(target & ~kHighBit, level + 1, path, resources, error)) return false;
            } else if (!ReadData(target, path, resources, error)) {
                return false;
            }
        }
        walk_.pop_back();
        return true;
    }

    bool ReadData(std::uint32_t offset, const ResourceEntry& path, std::vector<ResourceEntry>& resources,
                  std::string& error) {
        if (offset + std::uint64_t(kDataEntrySize) > section_.size()) return Fail(error, "a data entry lies outside it");
        const unsigned char* entry = BytePointer(section_) + offset;
        const std::uint32_t rva = ReadLittleEndian32(entry);
        const std::uint32_t size = ReadLittleEndian32(entry + 4);
        const ByteView data = headers_.BytesAt(image_, rva, size);
        if (data.size() != size || (size == 0 && !headers_.SectionAt(rva)))
            return Fail(error, "a resource's data lies outside the image's sections");
        ResourceEntry resource = path;
        resource.codePage = ReadLittleEndian32(entry + 8);
        resource.data = ByteBuffer(data);
        resources.push_back(std::move(resource));
        return true;
    }

    ByteView image_;
    const PeHeaders& headers_;
    ByteView section_;  // from the directory's start to its section's raw end
    std::vector<std::uint32_t> walk_;
};

// How the system orders a table: names first, by their upper-case units (the
// lookup compares without case), then numbers, ascending.
struct IdOrder {
    static std::u16string Upper(const std::u16string& name) {
        std::u16string upper = name;
        for (char16_t& unit : upper)
            if (unit >= u'a' && unit <= u'z') unit = char16_t(unit - u'a' + u'A');
        return upper;
    }
    bool operator()(const ResourceId& a, const ResourceId& b) const {
        if (a.name.empty() != b.name.empty()) return !a.name.empty();
        if (!a.name.empty()) return std::make_pair(Upper(a.name), a.name) < std::make_pair(Upper(b.name), b.name);
        return a.number < b.number;
    }
};

using LanguageTable = std::map<std::uint16_t, const ResourceEntry*>;
using NameTable = std::map<ResourceId, LanguageTable, IdOrder>;
using TypeTable = std::map<ResourceId, NameTable, IdOrder>;

template <typename Table>
std::size_t TableBytes(const Table& table) {
    return kTableSize + table.size() * kEntrySize;
}

class SectionWriter {
public:
    explicit SectionWriter(std::uint32_t rva) : rva_(rva) {}

    ByteBuffer Write(const TypeTable& types) {
        // Tables first, level by level, then data entries, names and data.
        std::size_t tablesSize = TableBytes(types);
        std::size_t dataEntries = 0;
        for (const auto& [type, names] : types) {
            tablesSize += TableBytes(names);
            for (const auto& [name, languages] : names) {
                tablesSize += TableBytes(languages);
                dataEntries += languages.size();
            }
        }
        nextTable_ = 0;
        nextDataEntry_ = tablesSize;
        nextName_ = tablesSize + dataEntries * kDataEntrySize;
        std::size_t namesSize = 0;
        for (const auto& [type, names] : types) {
            namesSize += NameBytes(type);
            for (const auto& [name, languages] : names) namesSize += NameBytes(name);
        }
        nextData_ = Aligned(nextName_ + namesSize, 8);
        std::size_t total = nextData_;
        for (const auto& [type, names] : types)
            for (const auto& [name, languages] : names)
                for (const auto& [language, resource] : languages) total = Aligned(total + resource->data.size(), 8);
        bytes_.assign(total, '\0');
        WriteTypes(types);
        return std::move(bytes_);
    }

private:
    static std::size_t NameBytes(const ResourceId& id) { return id.name.empty() ? 0 : 2 + 2 * id.name.size(); }

    std::size_t TakeTable(std::size_t size) {
        const std::size_t at = nextTable_;
        nextTable_ += size;
        return at;
    }

    // The table header with its counts; the entries follow it.
    template <typename Table>
    std::size_t StartTable(const Table& table) {
        const std::size_t at = TakeTable(TableBytes(table));
        std::uint16_t named = 0;
        for (const auto& each : table) named = std::uint16_t(named + (NamedKey(each.first) ? 1 : 0));
        PutLittleEndian16(bytes_, at + 12, named);
        PutLittleEndian16(bytes_, at + 14, std::uint16_t(table.size() - named));
        return at;
    }

    static bool NamedKey(const ResourceId& id) { return !id.name.empty(); }
    static bool NamedKey(std::uint16_t) { return false; }

    std::uint32_t NameField(const ResourceId& id) {
        if (id.name.empty()) return id.number;
        const std::size_t at = nextName_;
        PutLittleEndian16(bytes_, at, std::uint16_t(id.name.size()));
        for (std::size_t i = 0; i < id.name.size(); ++i) PutLittleEndian16(bytes_, at + 2 + 2 * i, id.name[i]);
        nextName_ += NameBytes(id);
        return std::uint32_t(at) | kHighBit;
    }

    void WriteTypes(const TypeTable& types) {
        const std::size_t root = StartTable(types);
        std::size_t entry = root + kTableSize;
        // The type tables follow the root, then each type's name tables.
        std::vector<std::pair<std::size_t, const NameTable*>> nameTables;
        for (const auto& [type, names] : types) {
            const std::size_t table = StartTable(names);
            PutLittleEndian32(bytes_, entry, NameField(type));
            PutLittleEndian32(bytes_, entry + 4, std::uint32_t(table) | kHighBit);
            nameTables.emplace_back(table, &names);
            entry += kEntrySize;
        }
        std::vector<std::pair<std::size_t, const LanguageTable*>> languageTables;
        for (const auto& [table, names] : nameTables) {
            std::size_t nameEntry = table + kTableSize;
            for (const auto& [name, languages] : *names) {
                const std::size_t languageTable = StartTable(languages);
                PutLittleEndian32(bytes_, nameEntry, NameField(name));
                PutLittleEndian32(bytes_, nameEntry + 4, std::uint32_t(languageTable) | kHighBit);
                languageTables.emplace_back(languageTable, &languages);
                nameEntry += kEntrySize;
            }
        }
        for (const auto& [table, languages] : languageTables) {
            std::size_t languageEntry = table + kTableSize;
            for (const auto& [language, resource] : *languages) {
                PutLittleEndian32(bytes_, languageEntry, language);
                PutLittleEndian32(bytes_, languageEntry + 4, std::uint32_t(WriteData(*resource)));
                languageEntry += kEntrySize;
            }
        }
    }

    std::size_t WriteData(const ResourceEntry& resource) {
        const std::size_t entry = nextDataEntry_;
        nextDataEntry_ += kDataEntrySize;
        PutLittleEndian32(bytes_, entry, rva_ + std::uint32_t(nextData_));
        PutLittleEndian32(bytes_, entry + 4, std::uint32_t(resource.data.size()));
        PutLittleEndian32(bytes_, entry + 8, resource.codePage);
        std::copy(resource.data.begin(), resource.data.end(), bytes_.begin() + std::ptrdiff_t(nextData_));
        nextData_ = Aligned(nextData_ + resource.data.size(), 8);
        return entry;
    }

    std::uint32_t rva_;
    ByteBuffer bytes_;
    std::size_t nextTable_ = 0, nextDataEntry_ = 0, nextName_ = 0, nextData_ = 0;
};

}  // namespace

bool ReadResources(ByteView image, const PeHeaders& headers, std::vector<ResourceEntry>& resources,
                   std::string& error) {
    resources.clear();
    if (headers.directories.size() <= kResourceDirectory) return true;
    const PeDirectory directory = headers.directories[kResourceDirectory];
    if (directory.rva == 0 && directory.size == 0) return true;
    const PeSection* section = headers.SectionAt(directory.rva);
    if (!section) {
        error = "the resource directory lies outside the image's sections";
        return false;
    }
    // Offsets in the tree count from the directory's start; it may use the rest of its section.
    const std::uint32_t inSection = directory.rva - section->virtualAddress;
    const std::uint32_t available =
        section->virtualSize == 0 ? section->rawSize : std::min(section->rawSize, section->virtualSize);
    const ByteView bytes = inSection < available ? headers.BytesAt(image, directory.rva, available - inSection)
                                                 : ByteView();
    TreeReader reader(image, headers, bytes);
    return reader.Read(resources, error);
}

ByteBuffer WriteResourceSection(const std::vector<ResourceEntry>& resources, std::uint32_t rva) {
    TypeTable types;
    for (const ResourceEntry& resource : resources) types[resource.type][resource.name][resource.language] = &resource;
    return SectionWriter(rva).Write(types);
}

}  // namespace sfx::packer
