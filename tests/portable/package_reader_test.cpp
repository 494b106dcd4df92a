/*
 * Checks how fields are cut out of a package: a plain search for the first opening tag and then
 * for the first closing tag behind it, with no nesting and no escapes. ReadPackageField does this
 * for given tags, ReadInnerField for a known field of the install data, and ReadStoredCheckText
 * for the check field of a whole package.
 */
#include "package/package_reader.h"

#include <gtest/gtest.h>

#include "support/package_fixture.h"

namespace sfx {
namespace {

using test::Field;

struct FieldCase {
    const char* what;
    std::string scope;
    std::string expected;
};

// A missing field, a half-written one and an empty one all read as "", so callers cannot tell them
// apart. The search goes by bytes, not characters: the lead byte 0xB0 before a tag does not
// swallow its "<".
TEST(ReadPackageField, FindsTheFirstOpeningTagThenTheFirstClosingTagAfterIt) {
    const FieldCase cases[] = {
        {"plain value", "<a>value</a>", "value"},
        {"empty value", "<a></a>", ""},
        {"no opening tag", "value</a>", ""},
        {"no closing tag", "<a>value", ""},
        {"closing tag only before the opening tag", "</a><a>value", ""},
        {"opening tag at the very end", "xx<a>", ""},
        {"field written twice reads the first", "<a>one</a><a>two</a>", "one"},
        {"closing tag cannot overlap the opening tag", "<a>/a>x</a>", "/a>x"},
        {"second opening tag is part of the value", "<a>x<a>y</a>", "x<a>y"},
        {"value with NUL bytes", std::string("<a>x\0y</a>", 10), std::string("x\0y", 3)},
        {"match at any byte offset", "\xB0<a>v</a>", "v"},
    };
    for (const FieldCase& c : cases) EXPECT_EQ(ReadPackageField(c.scope, "<a>", "</a>"), c.expected) << c.what;
}

TEST(ReadPackageField, EmptyScope) { EXPECT_EQ(ReadPackageField("", "<a>", "</a>"), ""); }

TEST(ReadInnerField, TextFieldsEndAtTheirFirstNulAndBytesFieldsStayWhole) {
    const std::string data = Field(PackageField::SoftwareName, std::string("name\0rest", 9)) +
                             Field(PackageField::IconBytes, std::string("ic\0on", 5));
    // The field's kind decides: the same kind of NUL ends the name after four bytes but stays
    // inside the icon.
    EXPECT_EQ(ReadInnerField(data, PackageField::SoftwareName), "name");
    EXPECT_EQ(ReadInnerField(data, PackageField::IconBytes), std::string("ic\0on", 5));
    EXPECT_EQ(ReadInnerField(data, PackageField::HelpPageAddress), "");
}

TEST(ReadInnerField, TagBytesInsideTheArchiveAreFoundThere) {
    const std::string nameTag = OpeningTag(FieldInfo(PackageField::SoftwareName).tagName);
    const std::string archiveClose = ClosingTag(FieldInfo(PackageField::ArchiveBytes).tagName);
    // The archive comes first and holds a name field's bytes: the name is read from there.
    const std::string data = Field(PackageField::ArchiveBytes, "PK" + Field(PackageField::SoftwareName, "inner")) +
                             Field(PackageField::SoftwareName, "outer");
    // The search does not skip the archive, so an earlier copy inside it wins over the real field
    // behind it.
    EXPECT_EQ(ReadInnerField(data, PackageField::SoftwareName), "inner");
    // An archive holding its own closing tag ends there.
    const std::string cut = Field(PackageField::ArchiveBytes, "PK" + archiveClose + "tail");
    EXPECT_EQ(ReadInnerField(cut, PackageField::ArchiveBytes), "PK");
}

TEST(ReadStoredCheckText, TakesTheFirstCheckTagOfTheWholePackageUpToNul) {
    const std::string checkField = Field(tag_names::kIntegrityCheck, "planted");
    // The planted field lies inside the install data and so comes before the real check field.
    EXPECT_EQ(ReadStoredCheckText(test::PackageOf("data" + checkField, "real")), "planted");
    EXPECT_EQ(ReadStoredCheckText(test::PackageOf("data", std::string("abc\0def", 7))), "abc");
}

}  // namespace
}  // namespace sfx
