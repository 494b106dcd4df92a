#include "support/pe_image_builder.h"

namespace sfx::test {
namespace {
constexpr std::size_t kPeOffset = 0x80;
constexpr std::size_t kOptionalHeaderAt = kPeOffset + 24;
constexpr std::size_t kHeadersSize = 0x200;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;

struct OptionalHeaderShape {
    std::uint16_t machine;
    std::uint16_t magic;
    std::size_t size;           // with 16 data directories
    std::size_t directoriesAt;  // from the optional header's start
};

OptionalHeaderShape ShapeOf(PeMachine machine) {
    // Both sizes are the directories' start plus 16 entries of 8 bytes: 112 + 128 = 240 here and
    // 96 + 128 = 224 below.
    if (machine == PeMachine::Amd64) return {0x8664, 0x20b, 240, 112};
    return {0x14c, 0x10b, 224, 96};
}

// Where the security directory entry of `image` is, as its optional header's magic says.
std::size_t SecurityDirectoryAt(const std::string& image) {
    const bool plus = static_cast<unsigned char>(image[kOptionalHeaderAt]) == 0x0b &&
                      static_cast<unsigned char>(image[kOptionalHeaderAt + 1]) == 0x02;
    // The security directory is entry 4 of 8 bytes each, so it lies 32 bytes into the directories:
    // at 0x98 + 96 + 32 = 0x118 in a PE32 image.
    return kOptionalHeaderAt + ShapeOf(plus ? PeMachine::Amd64 : PeMachine::I386).directoriesAt + 8 * 4;
}
}  // namespace

void PutLittleEndian32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    // Overwrites bytes in place and does not grow the string, so all four must exist already.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

static void PutLittleEndian16(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xff);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

std::string MakePeImage(std::size_t sectionSize, PeMachine machine) {
    const OptionalHeaderShape shape = ShapeOf(machine);
    std::string image(kHeadersSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    PutLittleEndian32(image, 0x3c, kPeOffset);
    image.replace(kPeOffset, 4, std::string("PE\0\0", 4));
    PutLittleEndian16(image, kPeOffset + 4, shape.machine);
    PutLittleEndian16(image, kPeOffset + 6, 1);  // one section
    PutLittleEndian16(image, kPeOffset + 20, static_cast<std::uint16_t>(shape.size));
    PutLittleEndian16(image, kOptionalHeaderAt, shape.magic);
    // Alignments, the section's address and the image size as a linker sets them.
    const std::size_t memoryAligned = (sectionSize + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment;
    PutLittleEndian32(image, kOptionalHeaderAt + 32, kSectionAlignment);
    PutLittleEndian32(image, kOptionalHeaderAt + 36, kFileAlignment);
    PutLittleEndian32(image, kOptionalHeaderAt + 56, static_cast<std::uint32_t>(kSectionAlignment + memoryAligned));
    PutLittleEndian32(image, kOptionalHeaderAt + 60, kHeadersSize);
    PutLittleEndian32(image, kOptionalHeaderAt + shape.directoriesAt - 4, 16);  // data directories
    const std::size_t section = kOptionalHeaderAt + shape.size;
    image.replace(section, 5, ".text");
    PutLittleEndian32(image, section + 8, static_cast<std::uint32_t>(sectionSize));
    PutLittleEndian32(image, section + 12, kSectionAlignment);
    PutLittleEndian32(image, section + 16, static_cast<std::uint32_t>(sectionSize));
    PutLittleEndian32(image, section + 20, kHeadersSize);
    image.append(sectionSize, '\xCC');
    return image;
}

std::string MakeIconFile(const std::vector<int>& widths, std::uint32_t colour, int type) {
    constexpr std::size_t kBitmapHeader = 40;
    std::string file(6 + 16 * widths.size(), '\0');
    PutLittleEndian16(file, 2, static_cast<std::uint16_t>(type));
    PutLittleEndian16(file, 4, static_cast<std::uint16_t>(widths.size()));
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const auto width = static_cast<std::uint32_t>(widths[i]);
        const std::size_t maskRow = (width + 31) / 32 * 4;
        std::string image(kBitmapHeader, '\0');
        PutLittleEndian32(image, 0, kBitmapHeader);
        PutLittleEndian32(image, 4, width);
        PutLittleEndian32(image, 8, 2 * width);  // colours and mask stacked
        PutLittleEndian16(image, 12, 1);
        PutLittleEndian16(image, 14, 32);
        for (std::uint32_t pixel = 0; pixel < width * width; ++pixel) {
            image.append(4, '\0');
            PutLittleEndian32(image, image.size() - 4, colour);
        }
        image.append(maskRow * width, '\0');
        const std::size_t entry = 6 + 16 * i;
        file[entry] = static_cast<char>(width & 0xFF);
        file[entry + 1] = static_cast<char>(width & 0xFF);
        PutLittleEndian16(file, entry + 4, type == 1 ? 1 : 0);
        PutLittleEndian16(file, entry + 6, type == 1 ? 32 : 0);
        PutLittleEndian32(file, entry + 8, static_cast<std::uint32_t>(image.size()));
        PutLittleEndian32(file, entry + 12, static_cast<std::uint32_t>(file.size()));
        file += image;
    }
    return file;
}

std::string SignPeImage(std::string image, std::size_t certificateSize) {
    // The outer remainder turns a gap of 8 into none: 1024 bytes get no padding, 1027 bytes get 5.
    image.append((8 - image.size() % 8) % 8, '\0');
    const std::size_t directory = SecurityDirectoryAt(image);
    // Has to be read before the certificate is appended, while the size is still the offset at
    // which the table will begin. This directory holds a file offset, not an address in the loaded
    // image.
    PutLittleEndian32(image, directory, static_cast<std::uint32_t>(image.size()));
    PutLittleEndian32(image, directory + 4, static_cast<std::uint32_t>(certificateSize));
    image.append(certificateSize, '\x5A');
    return image;
}

}  // namespace sfx::test
