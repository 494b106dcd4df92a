#include "pe/file_resources.h"

#include <cstdio>

#include "checks/text_input.h"
#include "pictures/icon_directory.h"

namespace sfx::packer {
namespace {

constexpr std::size_t kIconHeaderSize = 6;
constexpr std::size_t kIconEntrySize = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::uint16_t kBinaryValue = 0;
constexpr std::uint16_t kTextValue = 1;

void Append16(ByteBuffer& bytes, std::uint16_t value) {
    bytes.push_back(char(value & 0xFF));
    bytes.push_back(char(value >> 8));
}

void Append32(ByteBuffer& bytes, std::uint32_t value) {
    Append16(bytes, std::uint16_t(value & 0xFFFF));
    Append16(bytes, std::uint16_t(value >> 16));
}

void AppendUnits(ByteBuffer& bytes, const std::u16string& text) {
    for (char16_t unit : text) Append16(bytes, unit);
    Append16(bytes, 0);
}

void PadTo4(ByteBuffer& bytes) { bytes.resize((bytes.size() + 3) / 4 * 4, '\0'); }

// One block of a version resource: length, value length, type, key, value,
// children, each part starting on a 32-bit boundary. The length counts no
// padding after the block's last part.
ByteBuffer VersionBlock(const std::u16string& key, std::uint16_t type, ByteView value, std::uint16_t valueLength,
                        const std::vector<ByteBuffer>& children = {}) {
    ByteBuffer block;
    Append16(block, 0);
    Append16(block, valueLength);
    Append16(block, type);
    AppendUnits(block, key);
    if (!value.empty()) {
        PadTo4(block);
        block.append(value);
    }
    for (const ByteBuffer& child : children) {
        PadTo4(block);
        block.append(child);
    }
    block[0] = char(block.size() & 0xFF);
    block[1] = char(block.size() >> 8);
    return block;
}

std::u16string AsciiUnits(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A block read back: its key, value and children.
struct ReadBlock {
    std::u16string key;
    ByteView value;
    ByteView children;
};

// The block at the start of `bytes` (which starts on a 32-bit boundary of the
// resource); `length` is how far it reaches.
bool ReadVersionBlock(ByteView bytes, ReadBlock& block, std::size_t& length) {
    if (bytes.size() < 6) return false;
    const unsigned char* p = BytePointer(bytes);
    length = ReadLittleEndian16(p);
    const std::size_t valueLength = ReadLittleEndian16(p + 2);
    const std::uint16_t type = ReadLittleEndian16(p + 4);
    if (length < 6 || length > bytes.size() || type > kTextValue) return false;
    std::size_t at = 6;
    block.key.clear();
    for (;; at += 2) {
        if (at + 2 > length) return false;
        const char16_t unit = char16_t(ReadLittleEndian16(p + at));
        if (unit == 0) break;
        block.key.push_back(unit);
    }
    at = (at + 2 + 3) / 4 * 4;
    const std::size_t valueBytes = type == kTextValue ? valueLength * 2 : valueLength;
    if (valueBytes > 0 && at + valueBytes > length) return false;
    block.value = valueBytes > 0 ? bytes.substr(at, valueBytes) : ByteView();
    at = std::min(length, (at + valueBytes + 3) / 4 * 4);
    block.children = bytes.substr(at, length - at);
    return true;
}

// Each child block of `children`, in order; false when one is damaged.
template <typename Visit>
bool ForEachChild(ByteView children, Visit visit) {
    while (!children.empty()) {
        ReadBlock child;
        std::size_t length = 0;
        if (!ReadVersionBlock(children, child, length) || !visit(child)) return false;
        children.remove_prefix(std::min(children.size(), (length + 3) / 4 * 4));
    }
    return true;
}

std::u16string UnitsOf(ByteView bytes) {
    std::u16string text;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = char16_t(ReadLittleEndian16(BytePointer(bytes) + at));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace

bool MakeIconResources(ByteView iconFile, std::uint16_t language, std::vector<ResourceEntry>& resources,
                       std::string& problem) {
    resources.clear();
    const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(iconFile);
    if (entries.empty()) {
        problem = "it holds no images, or its directory of images is damaged";
        return false;
    }
    const bool cursor = ReadLittleEndian16(BytePointer(iconFile) + 2) == 2;
    ByteBuffer group;
    Append16(group, 0);
    Append16(group, 1);  // an icon, whatever the file was
    Append16(group, std::uint16_t(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const unsigned char* entry = BytePointer(iconFile) + kIconHeaderSize + i * kIconEntrySize;
        const std::uint32_t declaredSize = ReadLittleEndian32(entry + 8);
        const std::string image = "image " + std::to_string(i + 1);
        IconImageInfo info;
        if (declaredSize == 0 || entries[i].image.size() != declaredSize) {
            problem = image + "'s data lies outside the file";
            return false;
        }
        if (!ReadIconImageInfo(entries[i].image, info)) {
            problem = image + " is damaged or of a form Windows does not read as an icon";
            return false;
        }
        // A cursor's planes and bit count are its hot spot; an icon may leave them 0.
        const std::uint16_t planes = cursor ? 0 : ReadLittleEndian16(entry + 4);
        const std::uint16_t bitCount = cursor ? 0 : ReadLittleEndian16(entry + 6);
        group.append(reinterpret_cast<const char*>(entry), 4);  // width, height, colours, reserved
        Append16(group, planes != 0 ? planes : 1);
        Append16(group, bitCount != 0 ? bitCount : std::uint16_t(info.bitCount));
        Append32(group, declaredSize);
        Append16(group, std::uint16_t(i + 1));
        resources.push_back({{kResourceIcon, {}}, {std::uint16_t(i + 1), {}}, language, 0, ByteBuffer(entries[i].image)});
    }
    resources.push_back({{kResourceGroupIcon, {}}, {1, {}}, language, 0, group});
    return true;
}

std::array<std::uint16_t, 4> ParseVersionNumbers(std::string_view text, std::size_t* taken) {
    std::array<std::uint16_t, 4> numbers{};
    std::size_t count = 0, at = 0;
    const auto isDigit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    while (count < numbers.size() && isDigit(at)) {
        std::uint32_t value = 0;
        for (; isDigit(at) && value <= 0xFFFF; ++at) value = value * 10 + std::uint32_t(text[at] - '0');
        if (value > 0xFFFF) break;
        numbers[count++] = std::uint16_t(value);
        if (at < text.size() && text[at] == '.' && isDigit(at + 1)) ++at;
        else break;
    }
    if (taken) *taken = count;
    return numbers;
}

ByteBuffer MakeVersionResource(const VersionStrings& version) {
    const auto& v = version.fileVersion;
    const std::uint32_t high = std::uint32_t(v[0]) << 16 | v[1];
    const std::uint32_t low = std::uint32_t(v[2]) << 16 | v[3];
    ByteBuffer fixed;
    for (const std::uint32_t value : {kFixedInfoSignature, 0x00010000u, high, low, high, low,
                                      0x3Fu,         // the flags this structure may carry
                                      0u,            // none set: a release build
                                      0x00040004u,   // VOS_NT_WINDOWS32
                                      1u, 0u,        // VFT_APP, no subtype
                                      0u, 0u})       // no file date
        Append32(fixed, value);
    std::vector<ByteBuffer> strings;
    for (const auto& [key, value] : version.strings) {
        ByteBuffer units;
        AppendUnits(units, value);
        strings.push_back(VersionBlock(AsciiUnits(key), kTextValue, units, std::uint16_t(value.size() + 1)));
    }
    char tableKey[9];
    std::snprintf(tableKey, sizeof tableKey, "%04x%04x", unsigned(kVersionLanguage), unsigned(kVersionCodePage));
    ByteBuffer translation;
    Append16(translation, kVersionLanguage);
    Append16(translation, kVersionCodePage);
    const ByteBuffer table = VersionBlock(AsciiUnits(tableKey), kTextValue, {}, 0, strings);
    const ByteBuffer stringInfo = VersionBlock(u"StringFileInfo", kTextValue, {}, 0, {table});
    const ByteBuffer var = VersionBlock(u"Translation", kBinaryValue, translation, 4);
    const ByteBuffer varInfo = VersionBlock(u"VarFileInfo", kTextValue, {}, 0, {var});
    // Every length is 16 bits: the whole must stay below 64 KiB (then each part does).
    ByteBuffer resource = VersionBlock(u"VS_VERSION_INFO", kBinaryValue, fixed, kFixedInfoSize, {stringInfo, varInfo});
    if (resource.size() > 0xFFFF) resource.clear();
    return resource;
}

bool ReadVersionResource(ByteView resource, VersionStrings& version) {
    version = VersionStrings{};
    ReadBlock root;
    std::size_t length = 0;
    if (!ReadVersionBlock(resource, root, length) || root.key != u"VS_VERSION_INFO" ||
        root.value.size() < kFixedInfoSize || ReadLittleEndian32(BytePointer(root.value)) != kFixedInfoSignature)
        return false;
    const std::uint32_t high = ReadLittleEndian32(BytePointer(root.value) + 8);
    const std::uint32_t low = ReadLittleEndian32(BytePointer(root.value) + 12);
    version.fileVersion = {std::uint16_t(high >> 16), std::uint16_t(high), std::uint16_t(low >> 16),
                           std::uint16_t(low)};
    bool tableRead = false;
    return ForEachChild(root.children, [&](const ReadBlock& info) {
        if (info.key != u"StringFileInfo") return true;
        return ForEachChild(info.children, [&](const ReadBlock& table) {
            if (tableRead) return true;
            tableRead = true;
            return ForEachChild(table.children, [&](const ReadBlock& string) {
                version.strings[Utf8OfUtf16(string.key)] = UnitsOf(string.value);
                return true;
            });
        });
    });
}

std::u16string Utf16OfUtf8(std::string_view utf8) {
    std::u16string utf16;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(utf8, at, codePoint);
        if (length == 0) codePoint = 0xFFFD;
        at += length == 0 ? 1 : length;
        if (codePoint < 0x10000) {
            utf16.push_back(char16_t(codePoint));
        } else {
            utf16.push_back(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
            utf16.push_back(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
    }
    return utf16;
}

std::string Utf8OfUtf16(const std::u16string& utf16) {
    std::string utf8;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t codePoint = utf16[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        AppendUtf8(codePoint, utf8);
    }
    return utf8;
}

}  // namespace sfx::packer
