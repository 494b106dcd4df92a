// How a package rides in the stub: the one external file format of sfxkit.
//
//   offset 0                 +------------------------------+
//                            | PE image of the stub         |  headers, sections,
//                            |                              |  (symbols, if unstripped)
//                            +------------------------------+
//                            | zero padding (0..7 bytes)    |  file length % 8 == 0
//   trailer - N              +------------------------------+
//                            | InstallPackage (N bytes)     |  tagged fields
//   trailer                  +------------------------------+
//                            | N: uint64 little-endian      |  8 bytes
//                            | "SFXKIT01"                   |  8 ASCII bytes
//   trailer end              +------------------------------+
//                            | [0..7 zero bytes]            |  only when signed:
//                            | [certificate table]          |  PE security directory
//                            +------------------------------+
//
// Without a certificate table the trailer ends at the end of the file. A
// package that would start inside the stub's headers or sections, a missing
// trailer or a length that does not fit gives no package. Nothing is read
// from the certificate table. See docs/format.md.
#pragma once

#include <cstdint>
#include <string>

#include "package/byte_source.h"
#include "utils/bytes.h"

namespace sfx {

inline constexpr ByteView kTrailerMagic = "SFXKIT01";
inline constexpr std::size_t kTrailerSize = 16;

// The file header's machine field of the two stubs.
inline constexpr std::uint16_t kMachineI386 = 0x14c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

struct PeLayout {
    bool valid = false;
    std::uint16_t machine = 0;         // the processor the image is built for
    std::uint64_t endOfSections = 0;   // end of headers and section raw data
    std::uint64_t certificateOffset = 0;
    std::uint64_t certificateSize = 0;  // 0 when the image is not signed
    // File offsets of the optional header's checksum field and of the
    // security directory entry (0 when the headers hold none): what a
    // signature leaves out.
    std::uint64_t checksumAt = 0;
    std::uint64_t securityEntryAt = 0;
};

// Headers and section table must lie in this many first bytes of the file.
inline constexpr std::size_t kPeHeadersLimit = 65536;

PeLayout ReadPeLayout(ByteView image);
// From the first bytes of a file of `fileSize` bytes.
PeLayout ReadPeLayout(ByteView head, std::uint64_t fileSize);

// The package carried by an installer file, or an empty range / view.
ByteRange LocateInstallPackage(ByteSource& image);
ByteView LocateInstallPackage(ByteView image);

// The stub part of an installer, ready to carry another package: its bytes
// up to the package without the zero padding before it (never shorter than
// its headers and sections). A signed installer's security directory entry
// and image checksum are cleared in the copy: the signature does not cover
// the new file. False when `image` carries no package or cannot be read.
bool CopyInstallerStub(ByteSource& image, ByteBuffer& stub);

// Stub + padding + package + trailer. Refuses (false, with a one-line reason)
// a stub that is not a PE image, is signed, or already carries a package.
bool AssembleInstallerImage(ByteView stub, ByteView package, std::string& installer,
                            std::string& error);

}  // namespace sfx
