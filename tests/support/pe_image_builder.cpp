#include "support/pe_image_builder.h"

namespace sfx::test {
namespace {
constexpr std::size_t kPeOffset = 0x80;
constexpr std::size_t kOptionalHeaderSize = 224;  // PE32 with 16 data directories
constexpr std::size_t kOptionalHeaderAt = kPeOffset + 24;
constexpr std::size_t kSecurityDirectoryAt = kOptionalHeaderAt + 96 + 8 * 4;
constexpr std::size_t kHeadersSize = 0x200;
}  // namespace

void PutLittleEndian32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

static void PutLittleEndian16(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xff);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

std::string MakePeImage(std::size_t sectionSize) {
    std::string image(kHeadersSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    PutLittleEndian32(image, 0x3c, kPeOffset);
    image.replace(kPeOffset, 4, std::string("PE\0\0", 4));
    PutLittleEndian16(image, kPeOffset + 4, 0x14c);  // i386
    PutLittleEndian16(image, kPeOffset + 6, 1);      // one section
    PutLittleEndian16(image, kPeOffset + 20, kOptionalHeaderSize);
    PutLittleEndian16(image, kOptionalHeaderAt, 0x10b);
    PutLittleEndian32(image, kOptionalHeaderAt + 60, kHeadersSize);
    PutLittleEndian32(image, kOptionalHeaderAt + 92, 16);  // data directories
    const std::size_t section = kOptionalHeaderAt + kOptionalHeaderSize;
    image.replace(section, 5, ".text");
    PutLittleEndian32(image, section + 16, static_cast<std::uint32_t>(sectionSize));
    PutLittleEndian32(image, section + 20, kHeadersSize);
    image.append(sectionSize, '\xCC');
    return image;
}

std::string SignPeImage(std::string image, std::size_t certificateSize) {
    image.append((8 - image.size() % 8) % 8, '\0');
    PutLittleEndian32(image, kSecurityDirectoryAt, static_cast<std::uint32_t>(image.size()));
    PutLittleEndian32(image, kSecurityDirectoryAt + 4, static_cast<std::uint32_t>(certificateSize));
    image.append(certificateSize, '\x5A');
    return image;
}

}  // namespace sfx::test
