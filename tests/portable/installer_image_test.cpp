/*
 * Checks how a package is attached to a stub executable, found again, and taken off to recover the
 * stub. An installer is the stub, up to 7 bytes of padding, the package, its length in 8 bytes and
 * a closing magic; signing puts a certificate table behind all that. The tests build small PE
 * images, assemble or damage installers from them, and compare what LocateInstallPackage and
 * CopyInstallerStub give back.
 */
#include "package/installer_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/pe_image_builder.h"

namespace sfx {
namespace {

using test::MakePeImage;
using test::PutLittleEndian32;
using test::SignPeImage;

// Where MakePeImage puts the image checksum and the security directory entry.
constexpr std::size_t kChecksumAt = 0x80 + 24 + 64;
// The PE header starts at 0x80, and its signature and file header take 24 bytes. In a PE32
// optional header the data directories start at 96, 8 bytes each, and the security entry has index
// 4, so this is 280. PE32+ has them at 112, so the constant does not fit an Amd64 image.
constexpr std::size_t kSecurityDirectoryAt = 0x80 + 24 + 96 + 8 * 4;

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
std::string Assemble(const std::string& stub, const std::string& package) {
    std::string installer, error;
    EXPECT_TRUE(AssembleInstallerImage(stub, package, installer, error)) << error;
    return installer;
}

TEST(InstallerImage, PackageIsFoundBehindTheStubForEveryPaddingLength) {
    // Eight sizes in a row cover every remainder. The 13 package bytes and the 16-byte trailer add
    // 29, so a stub with remainder 3 needs no padding and one with remainder 4 needs 7 bytes.
    for (std::size_t extra = 0; extra < 8; ++extra) {
        const std::string stub = MakePeImage(512 + extra);
        const std::string package = "package bytes";
        const std::string installer = Assemble(stub, package);
        EXPECT_EQ(installer.size() % 8, 0u);
        EXPECT_EQ(installer.compare(0, stub.size(), stub), 0);
        EXPECT_EQ(LocateInstallPackage(installer), package);
    }
}

// Stub, package and trailer with no padding, as another packer might write it.
std::string UnpaddedInstaller(const std::string& stub, const std::string& package) {
    std::string trailer(8, '\0');
    // Writes the length with its lowest byte first: 300 becomes 2C 01 and six zero bytes.
    for (std::size_t i = 0, n = package.size(); i < 8; ++i, n >>= 8) trailer[i] = static_cast<char>(n & 0xff);
    return stub + package + trailer + std::string(kTrailerMagic);
}

TEST(InstallerImage, PackageIsFoundAfterSigning) {
    // Once signed, the file no longer ends with the trailer, so the search has to start from the
    // certificate table instead.
    EXPECT_EQ(LocateInstallPackage(SignPeImage(Assemble(MakePeImage(), "signed package"))), "signed package");
    // The signing tool aligns the table with up to 7 zero bytes.
    for (std::size_t extra = 0; extra < 8; ++extra) {
        const std::string signedImage = SignPeImage(UnpaddedInstaller(MakePeImage(512 + extra), "p"));
        EXPECT_EQ(LocateInstallPackage(signedImage), "p") << extra;
    }
    // Anything but zero bytes between trailer and table hides the package.
    EXPECT_EQ(LocateInstallPackage(SignPeImage(UnpaddedInstaller(MakePeImage(), "p") + "x")), "");
}

TEST(InstallerImage, DamagedImagesCarryNoPackage) {
    const std::string stub = MakePeImage();
    const std::string installer = Assemble(stub, "abc");
    std::string lengthTooLarge = installer;
    lengthTooLarge[lengthTooLarge.size() - 16] = '\x7f';
    std::string startsInsideSections = installer;
    // The last 16 bytes are the length and the magic, so this is the length's lowest byte. Raising
    // 3 to 67 moves the start of the package back by 64 bytes, more than padding can account for,
    // and so into the stub.
    startsInsideSections[startsInsideSections.size() - 16] = static_cast<char>(3 + 64);
    std::string hugeLength = installer;
    // Adding the trailer's 16 bytes to this length wraps round to 15 in 64 bits, so a bounds check
    // made by adding would accept it.
    hugeLength.replace(hugeLength.size() - 16, 8, std::string(8, '\xff'));
    const struct {
        const char* what;
        std::string image;
    } cases[] = {
        {"no trailer", stub},
        {"truncated trailer", installer.substr(0, installer.size() - 1)},
        {"length beyond the file", lengthTooLarge},
        {"length reaching into the sections", startsInsideSections},
        {"length of 2^64-1", hugeLength},
        {"not a PE image", "MZ" + std::string(200, '\0') + installer.substr(installer.size() - 16)},
        {"empty file", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LocateInstallPackage(c.image), "") << c.what;
}

// inspect tells the two stubs apart by the machine; a PE32+ image keeps its
// security directory further on, and a signed one still yields its package.
TEST(InstallerImage, LayoutNamesTheMachineOfEitherStub) {
    const struct {
        test::PeMachine kind;
        std::uint16_t machine;
    } cases[] = {{test::PeMachine::I386, kMachineI386}, {test::PeMachine::Amd64, kMachineAmd64}};
    for (const auto& c : cases) {
        const std::string signedInstaller = SignPeImage(Assemble(MakePeImage(512, c.kind), "p"));
        const PeLayout layout = ReadPeLayout(signedInstaller);
        EXPECT_TRUE(layout.valid) << c.machine;
        EXPECT_EQ(layout.machine, c.machine);
        // A non-zero size shows that the security entry was read at the place that fits the image
        // kind.
        EXPECT_NE(layout.certificateSize, 0u) << c.machine;
        EXPECT_EQ(LocateInstallPackage(signedInstaller), "p") << c.machine;
    }
}

TEST(InstallerImage, AnEmptyPackageIsLocatedAsEmpty) {
    // This is also the answer for an image without a package, so an empty result alone does not
    // tell the two apart. CopyInstallerStub does: it accepts an empty package and refuses a file
    // that has none.
    EXPECT_EQ(LocateInstallPackage(Assemble(MakePeImage(), "")), "");
}

TEST(AssembleInstallerImage, RefusesUnusableStubs) {
    const std::string stub = MakePeImage();
    // Each refusal must also leave a message in error, which is why that is checked beside the
    // return value.
    const struct {
        const char* what;
        std::string stub;
    } cases[] = {
        {"not an executable", "hello"},
        {"signed stub", SignPeImage(stub)},
        {"stub already packed", Assemble(stub, "first")},
    };
    for (const auto& c : cases) {
        std::string installer, error;
        EXPECT_FALSE(AssembleInstallerImage(c.stub, "p", installer, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The uninstaller is the installer's own stub with another package: the
// copy must be the stub exactly, whatever padding came before the package.
TEST(CopyInstallerStub, GivesBackTheStubWithoutThePadding) {
    // Looking for the stub's end by stripping zero bytes would cut these eight off too, so the end
    // must come from the image's own layout.
    std::string endsInZeros = MakePeImage(520);
    endsInZeros.replace(endsInZeros.size() - 8, 8, 8, '\0');  // section bytes, not padding
    struct Case {
        std::string name, stub, package;
    };
    std::vector<Case> cases;
    for (std::size_t extra = 0; extra < 8; ++extra)
        cases.push_back({"extra " + std::to_string(extra), MakePeImage(512 + extra), "package bytes"});
    cases.push_back({"sections ending in zero bytes", endsInZeros, "p"});
    cases.push_back({"empty package", MakePeImage(), ""});
    // Only a signature makes the checksum wrong: an unsigned stub keeps its own.
    std::string withChecksum = MakePeImage();
    // Any non-zero value serves; the copy must carry it unchanged.
    PutLittleEndian32(withChecksum, kChecksumAt, 0x12345678);
    cases.push_back({"unsigned stub with a checksum", withChecksum, "p"});
    for (const Case& c : cases) {
        const std::string installerBytes = Assemble(c.stub, c.package);
        MemoryByteSource source(installerBytes);
        std::string copy;
        ASSERT_TRUE(CopyInstallerStub(source, copy)) << c.name;
        EXPECT_EQ(copy, c.stub) << c.name;
    }
}

TEST(CopyInstallerStub, ClearsTheSignatureAndTheChecksumSoTheCopyCarriesAPackageAgain) {
    std::string stub = MakePeImage();
    // Set to a non-zero value so that clearing it can be seen in the copy.
    PutLittleEndian32(stub, kChecksumAt, 0x12345678);
    const std::string signedInstaller = SignPeImage(Assemble(stub, "installer package"));
    MemoryByteSource source(signedInstaller);
    std::string copy;
    ASSERT_TRUE(CopyInstallerStub(source, copy));
    // Apart from the checksum the copy must equal the stub as it was before signing.
    std::string expected = stub;
    PutLittleEndian32(expected, kChecksumAt, 0);
    EXPECT_EQ(copy, expected);
    // The entry must be zero for the next step to work, since AssembleInstallerImage refuses a
    // signed stub.
    EXPECT_EQ(copy.substr(kSecurityDirectoryAt, 8), std::string(8, '\0'));
    EXPECT_EQ(LocateInstallPackage(Assemble(copy, "record package")), "record package");
}

TEST(CopyInstallerStub, RefusesAFileWithoutAPackage) {
    // A valid image without a trailer, a text that is no image, and an empty file; the size
    // printed on failure tells which one it was.
    for (const std::string& image : {MakePeImage(), std::string("hello"), std::string()}) {
        MemoryByteSource source(image);
        std::string copy;
        EXPECT_FALSE(CopyInstallerStub(source, copy)) << image.size();
    }
}

}  // namespace
}  // namespace sfx
