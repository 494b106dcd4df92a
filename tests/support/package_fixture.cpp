/*
 * Builds small packages by wrapping bytes in opening and closing tags, the install data first and
 * its check text after it. The checked form computes that text from the same data with the fixed
 * test salt, so the two fields belong together.
 */
#include "support/package_fixture.h"

#include "package/integrity.h"

namespace sfx::test {

std::string TestSalt() {
    std::string salt = "test salt \xB2\xE2\xCA\xD4\xD3\xC3\xB5\xC4\xD1\xCE\xD6\xB5";
    // Brings the salt to exactly the size a package expects, whether that means padding or
    // cutting.
    salt.resize(kPackageSaltSize, 'x');
    return salt;
}

std::string Field(ByteView name, ByteView value) { return OpeningTag(name) + std::string(value) + ClosingTag(name); }

std::string Field(PackageField field, ByteView value) { return Field(FieldInfo(field).tagName, value); }

std::string PackageOf(ByteView installData, ByteView checkText) {
    return Field(tag_names::kInstallData, installData) + Field(tag_names::kIntegrityCheck, checkText);
}

std::string CheckedPackageOf(ByteView installData) {
    return PackageOf(installData, ComputeIntegrityText(installData, TestSalt()));
}

}  // namespace sfx::test
