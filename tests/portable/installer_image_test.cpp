#include "package/installer_image.h"

#include <gtest/gtest.h>

#include "support/pe_image_builder.h"

namespace sfx {
namespace {

using test::MakePeImage;
using test::SignPeImage;

std::string Assemble(const std::string& stub, const std::string& package) {
    std::string installer, error;
    EXPECT_TRUE(AssembleInstallerImage(stub, package, installer, error)) << error;
    return installer;
}

TEST(InstallerImage, PackageIsFoundBehindTheStubForEveryPaddingLength) {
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
    for (std::size_t i = 0, n = package.size(); i < 8; ++i, n >>= 8) trailer[i] = static_cast<char>(n & 0xff);
    return stub + package + trailer + std::string(kTrailerMagic);
}

TEST(InstallerImage, PackageIsFoundAfterSigning) {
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
    startsInsideSections[startsInsideSections.size() - 16] = static_cast<char>(3 + 64);
    std::string hugeLength = installer;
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

TEST(InstallerImage, AnEmptyPackageIsLocatedAsEmpty) {
    EXPECT_EQ(LocateInstallPackage(Assemble(MakePeImage(), "")), "");
}

TEST(AssembleInstallerImage, RefusesUnusableStubs) {
    const std::string stub = MakePeImage();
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

}  // namespace
}  // namespace sfx
