#include "package/installer_image.h"

#include <algorithm>

namespace sfx {
namespace {

constexpr std::size_t kMaxCertificatePadding = 7;
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kSecurityDirectory = 4;

bool Fits(ByteView image, std::uint64_t offset, std::uint64_t size) {
    return offset <= image.size() && size <= image.size() - offset;
}

bool AllZero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// The end of the trailer, or npos when the image carries none.
std::size_t FindTrailerEnd(ByteView image, const PeLayout& pe) {
    if (pe.certificateSize == 0) {
        if (image.size() >= kTrailerSize && image.substr(image.size() - 8) == kTrailerMagic)
            return image.size();
        return ByteView::npos;
    }
    const std::size_t certificate = std::size_t(pe.certificateOffset);
    for (std::size_t padding = 0; padding <= kMaxCertificatePadding && padding <= certificate; ++padding) {
        const std::size_t end = certificate - padding;
        if (end < kTrailerSize) break;
        if (!AllZero(image.substr(end, padding))) break;
        if (image.substr(end - 8, 8) == kTrailerMagic) return end;
    }
    return ByteView::npos;
}

}  // namespace

PeLayout ReadPeLayout(ByteView image) {
    PeLayout layout;
    const unsigned char* bytes = BytePointer(image);
    if (!Fits(image, 0, 64) || image.substr(0, 2) != "MZ") return layout;
    const std::uint32_t peOffset = ReadLittleEndian32(bytes + 0x3c);
    if (!Fits(image, peOffset, 24) || image.substr(peOffset, 4) != ByteView("PE\0\0", 4)) return layout;
    const unsigned char* fileHeader = bytes + peOffset + 4;
    const std::uint16_t sectionCount = ReadLittleEndian16(fileHeader + 2);
    const std::uint16_t optionalSize = ReadLittleEndian16(fileHeader + 16);
    const std::uint64_t optionalOffset = std::uint64_t(peOffset) + 24;
    if (!Fits(image, optionalOffset, optionalSize) || optionalSize < 2) return layout;
    const unsigned char* optional = bytes + optionalOffset;
    const std::uint16_t magic = ReadLittleEndian16(optional);
    std::uint64_t directoriesAt;
    if (magic == kPe32Magic) directoriesAt = 96;
    else if (magic == kPe32PlusMagic) directoriesAt = 112;
    else return layout;
    if (optionalSize < directoriesAt) return layout;
    const std::uint32_t headersSize = optionalSize >= 64 ? ReadLittleEndian32(optional + 60) : 0;
    const std::uint32_t directoryCount = ReadLittleEndian32(optional + directoriesAt - 4);
    const std::uint64_t securityAt = directoriesAt + 8 * kSecurityDirectory;
    if (directoryCount > kSecurityDirectory && securityAt + 8 <= optionalSize) {
        layout.certificateOffset = ReadLittleEndian32(optional + securityAt);
        layout.certificateSize = ReadLittleEndian32(optional + securityAt + 4);
        if (layout.certificateSize != 0 &&
            !Fits(image, layout.certificateOffset, layout.certificateSize))
            return layout;
    }
    const std::uint64_t sectionTable = optionalOffset + optionalSize;
    if (!Fits(image, sectionTable, std::uint64_t(sectionCount) * 40)) return layout;
    std::uint64_t end = std::max<std::uint64_t>(headersSize, sectionTable + std::uint64_t(sectionCount) * 40);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const unsigned char* section = bytes + sectionTable + 40u * i;
        const std::uint32_t rawSize = ReadLittleEndian32(section + 16);
        const std::uint32_t rawOffset = ReadLittleEndian32(section + 20);
        if (rawSize != 0) end = std::max<std::uint64_t>(end, std::uint64_t(rawOffset) + rawSize);
    }
    if (end > image.size()) return layout;
    layout.endOfSections = end;
    layout.valid = true;
    return layout;
}

ByteView LocateInstallPackage(ByteView image) {
    const PeLayout pe = ReadPeLayout(image);
    if (!pe.valid) return {};
    const std::size_t trailerEnd = FindTrailerEnd(image, pe);
    if (trailerEnd == ByteView::npos) return {};
    const std::size_t lengthAt = trailerEnd - kTrailerSize;
    const std::uint64_t length = ReadLittleEndian64(BytePointer(image) + lengthAt);
    if (length > lengthAt || lengthAt - length < pe.endOfSections) return {};
    return image.substr(lengthAt - std::size_t(length), std::size_t(length));
}

bool AssembleInstallerImage(ByteView stub, ByteView package, std::string& installer,
                            std::string& error) {
    const PeLayout pe = ReadPeLayout(stub);
    if (!pe.valid) {
        error = "the stub is not a Windows executable";
        return false;
    }
    if (pe.certificateSize != 0) {
        error = "the stub is signed; sign the installer after packing instead";
        return false;
    }
    if (FindTrailerEnd(stub, pe) != ByteView::npos) {
        error = "the stub already carries a package";
        return false;
    }
    const std::size_t unpadded = stub.size() + package.size() + kTrailerSize;
    const std::size_t padding = (8 - unpadded % 8) % 8;
    installer.clear();
    installer.reserve(unpadded + padding);
    installer.append(stub);
    installer.append(padding, '\0');
    installer.append(package);
    std::uint64_t length = package.size();
    for (int i = 0; i < 8; ++i, length >>= 8) installer.push_back(static_cast<char>(length & 0xff));
    installer.append(kTrailerMagic);
    return true;
}

}  // namespace sfx
