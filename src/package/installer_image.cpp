#include "package/installer_image.h"

#include <algorithm>

namespace sfx {
namespace {

constexpr std::size_t kMaxCertificatePadding = 7;
constexpr std::size_t kMaxPackagePadding = 7;
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::uint64_t kChecksumAt = 64;  // in the optional header

// Subtracting from the total instead of adding offset and size keeps huge header values from
// wrapping round. With total 100, offset 90 and size 20, the second test compares 20 with the 10
// bytes left and fails.
bool Fits(std::uint64_t total, std::uint64_t offset, std::uint64_t size) {
    return offset <= total && size <= total - offset;
}

bool Fits(ByteView image, std::uint64_t offset, std::uint64_t size) { return Fits(image.size(), offset, size); }

bool AllZero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// The end of the trailer, or npos when the image carries none. Only the few
// bytes before the certificate table (or the end) are read.
std::uint64_t FindTrailerEnd(ByteSource& image, const PeLayout& pe) {
    constexpr std::uint64_t npos = ~std::uint64_t(0);
    const std::uint64_t end = pe.certificateSize == 0 ? image.Size() : pe.certificateOffset;
    const std::uint64_t padding = pe.certificateSize == 0 ? 0 : kMaxCertificatePadding;
    // Starts at 0 when the file is too short for trailer and padding. With a certificate table at
    // 1000 it starts at 977, giving a tail of 23 bytes.
    const std::uint64_t start = end < kTrailerSize + padding ? 0 : end - kTrailerSize - padding;
    const ByteView tail = image.View(start, std::size_t(end - start));
    if (tail.size() != end - start) return npos;
    // Each pass takes one more byte at the end for padding. The magic ends in a nonzero character,
    // so skipping zeros cannot eat into it. An unsigned image has padding 0 and gets a single try,
    // at the very end of the file.
    for (std::size_t zeros = 0; zeros <= padding && zeros + kTrailerSize <= tail.size(); ++zeros) {
        const std::size_t trailerEnd = tail.size() - zeros;
        if (!AllZero(tail.substr(trailerEnd, zeros))) break;
        if (tail.substr(trailerEnd - 8, 8) == kTrailerMagic) return start + trailerEnd;
    }
    // The largest 64-bit value exceeds the image size, so callers detect a missing trailer by
    // comparing with that size.
    return npos;
}

}  // namespace

PeLayout ReadPeLayout(ByteView image) { return ReadPeLayout(image, image.size()); }

// `image` holds the first bytes of the file: headers and section table.
PeLayout ReadPeLayout(ByteView image, std::uint64_t fileSize) {
    PeLayout layout;
    const unsigned char* bytes = BytePointer(image);
    if (!Fits(image, 0, 64) || image.substr(0, 2) != "MZ") return layout;
    const std::uint32_t peOffset = ReadLittleEndian32(bytes + 0x3c);
    if (!Fits(image, peOffset, 24) || image.substr(peOffset, 4) != ByteView("PE\0\0", 4)) return layout;
    const unsigned char* fileHeader = bytes + peOffset + 4;
    const std::uint16_t machine = ReadLittleEndian16(fileHeader);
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
    layout.checksumAt = optionalOffset + kChecksumAt;
    if (directoryCount > kSecurityDirectory && securityAt + 8 <= optionalSize) {
        layout.securityEntryAt = optionalOffset + securityAt;
        layout.certificateOffset = ReadLittleEndian32(optional + securityAt);
        layout.certificateSize = ReadLittleEndian32(optional + securityAt + 4);
        if (layout.certificateSize != 0 &&
            !Fits(fileSize, layout.certificateOffset, layout.certificateSize))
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
    if (end > fileSize) return layout;
    layout.endOfSections = end;
    layout.machine = machine;
    layout.valid = true;
    return layout;
}

ByteRange LocateInstallPackage(ByteSource& image) {
    const std::uint64_t size = image.Size();
    const PeLayout pe = ReadPeLayout(image.View(0, std::size_t(std::min<std::uint64_t>(size, kPeHeadersLimit))), size);
    if (!pe.valid) return {};
    const std::uint64_t trailerEnd = FindTrailerEnd(image, pe);
    // Also catches the npos result, before the subtraction below.
    if (trailerEnd > size) return {};
    const std::uint64_t lengthAt = trailerEnd - kTrailerSize;
    const ByteView lengthBytes = image.View(lengthAt, 8);
    if (lengthBytes.size() != 8) return {};
    const std::uint64_t length = ReadLittleEndian64(BytePointer(lengthBytes));
    // The first test must come first, as it keeps lengthAt - length from wrapping. With the length
    // field at 1000 and a length of 300 the package starts at 700, which is accepted only if the
    // sections end at or before 700.
    if (length > lengthAt || lengthAt - length < pe.endOfSections) return {};
    return {lengthAt - length, length};
}

ByteView LocateInstallPackage(ByteView image) {
    MemoryByteSource source(image);
    const ByteRange package = LocateInstallPackage(source);
    // An empty range becomes substr(0, 0), an empty view.
    return image.substr(std::size_t(package.offset), std::size_t(package.length));
}

bool CopyInstallerStub(ByteSource& image, ByteBuffer& stub) {
    const ByteRange package = LocateInstallPackage(image);
    if (package.offset == 0) return false;
    const std::uint64_t size = image.Size();
    const ByteView head = image.View(0, std::size_t(std::min<std::uint64_t>(size, kPeHeadersLimit)));
    const PeLayout pe = ReadPeLayout(head, size);
    if (!CopyRange(image, {0, package.offset}, stub)) return false;
    // The padding is up to 7 zero bytes; the stub's own bytes end no earlier
    // than its sections.
    std::size_t end = stub.size();
    while (end > pe.endOfSections && stub.size() - end < kMaxPackagePadding && stub[end - 1] == '\0') --end;
    stub.resize(end);
    if (pe.certificateSize == 0) return true;
    // A signed image has the entry; both offsets lie inside the headers.
    stub.replace(std::size_t(pe.checksumAt), 4, 4, '\0');
    stub.replace(std::size_t(pe.securityEntryAt), 8, 8, '\0');
    return true;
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
    MemoryByteSource stubSource(stub);
    if (FindTrailerEnd(stubSource, pe) <= stub.size()) {
        error = "the stub already carries a package";
        return false;
    }
    const std::size_t unpadded = stub.size() + package.size() + kTrailerSize;
    // The padding goes before the package but is worked out from the whole length. Stub 1000,
    // package 301 and trailer 16 make 1317, which leaves 5 over, so 3 zeros bring the file to
    // 1320. The outer remainder turns 8 into 0 when the length already fits.
    const std::size_t padding = (8 - unpadded % 8) % 8;
    installer.clear();
    installer.reserve(unpadded + padding);
    installer.append(stub);
    installer.append(padding, '\0');
    installer.append(package);
    std::uint64_t length = package.size();
    // Lowest byte first, as LocateInstallPackage reads it back.
    for (int i = 0; i < 8; ++i, length >>= 8) installer.push_back(static_cast<char>(length & 0xff));
    installer.append(kTrailerMagic);
    return true;
}

}  // namespace sfx
