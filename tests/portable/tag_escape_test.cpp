#include "package/tag_escape.h"

#include <gtest/gtest.h>

#include "package/integrity.h"
#include "package/package_reader.h"
#include "package/package_writer.h"

namespace sfx {
namespace {

TEST(TagEscape, EveryOpeningBracketGainsANulAndDecodesBack) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string escaped;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"no bracket", "abc", "abc"},
        {"a bracket at each end", "<x<", std::string("<\0x<\0", 5)},
        {"a bracket before a NUL", std::string("<\0", 2), std::string("<\0\0", 3)},
        {"brackets in a row", "<<", std::string("<\0<\0", 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeTagBytes(c.bytes), c.escaped) << c.what;
        ByteBuffer decoded;
        EXPECT_TRUE(UnescapeTagBytes(c.escaped, decoded)) << c.what;
        EXPECT_EQ(decoded, c.bytes) << c.what;
    }
}

TEST(TagEscape, BytesThatWereNotEscapedAreRefused) {
    for (const std::string& escaped : {std::string("<"), std::string("a<b"), std::string("<\0<", 3)}) {
        ByteBuffer decoded;
        EXPECT_FALSE(UnescapeTagBytes(escaped, decoded)) << escaped;
    }
}

// A whole package (tags and all) rides in a field and comes back exactly.
TEST(TagEscape, APackageCarriedAsAFieldReadsBackWhole) {
    PackageValues inner;
    inner[PackageField::UninstallRecordFile] = "uninstall.dat";
    const ByteBuffer carried = BuildInstallPackage(inner, BuiltInPackageSalt()) + "</" + "\xB0";
    PackageValues outer;
    outer[PackageField::SoftwareName] = "App";
    outer[PackageField::UninstallerImage] = EscapeTagBytes(carried);
    outer[PackageField::ArchiveBytes] = "PK";
    const ByteBuffer package = BuildInstallPackage(outer, BuiltInPackageSalt());
    EXPECT_FALSE(FindFieldThatDoesNotReadBack(package, outer).has_value());
    ByteBuffer decoded;
    ASSERT_TRUE(UnescapeTagBytes(ReadInnerField(ReadInstallData(package), PackageField::UninstallerImage), decoded));
    EXPECT_EQ(decoded, carried);
    EXPECT_EQ(ReadInnerField(ReadInstallData(package), PackageField::SoftwareName), "App");
}

}  // namespace
}  // namespace sfx
