#include "stub/process/load_package.h"

#include <gtest/gtest.h>

#include "package/integrity.h"
#include "package/package_reader.h"
#include "package/tag_escape.h"
#include "support/package_fixture.h"
#include "utils/wide_text.h"

namespace sfx {
namespace {

using test::CheckedPackageOf;
using test::Field;
using test::PackageOf;
using test::TestSalt;

// The salt has to be the one the packages are built with; with another one the check texts would
// not match and the loads would end as Incomplete.
PackageLoadResult Load(const std::string& package, InstallerState& state) {
    return LoadPackageInto(package, TestSalt(), state);
}

// The archive's bytes: the state holds only where they are.
std::string ArchiveOf(const std::string& package, const InstallerState& state) {
    // The offset counts from the start of the package, so this must be given the same package that
    // was loaded into the state.
    return package.substr(std::size_t(state.ArchiveBytes.offset), std::size_t(state.ArchiveBytes.length));
}

// For tests that look at the result code only; the filled state is dropped.
PackageLoadResult Load(const std::string& package) {
    InstallerState state;
    return Load(package, state);
}

// The explicit length 8 keeps the NUL and what follows it; built from the bare literal, the
// archive would end after four bytes.
const std::string kArchiveField = Field(PackageField::ArchiveBytes, std::string("PK\3\4\0zip", 8));

// Covers both ways to fail. Incomplete means that the check text is missing or does not match the
// data; Damaged means that it matches but the archive is missing or empty. With neither a check
// nor an archive the result is Incomplete, which shows that the check comes first.
TEST(LoadPackage, VerifiesTheCheckTextBeforeAnythingElse) {
    const std::string data = kArchiveField + Field(PackageField::SoftwareName, "app");
    const std::string good = ComputeIntegrityText(data, TestSalt());
    std::string upper = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string tampered = data;
    // Flips a single bit in the middle and keeps the length, so only the check text can give the
    // change away.
    tampered[tampered.size() / 2] ^= 0x01;
    // In the row with a check tag inside the data, the outer check text is right for the longer
    // data. The first check tag of the package is the inner one, though, and its text was computed
    // without that extra field, so the comparison fails.
    const struct {
        const char* what;
        std::string package;
        PackageLoadResult expected;
    } cases[] = {
        {"matching", PackageOf(data, good), PackageLoadResult::Loaded},
        {"bytes after a NUL in the check field", PackageOf(data, good + std::string("\0junk", 5)),
         PackageLoadResult::Loaded},
        {"one byte of data changed", PackageOf(tampered, good), PackageLoadResult::Incomplete},
        {"upper-case check text", PackageOf(data, upper), PackageLoadResult::Incomplete},
        {"line break after the check text", PackageOf(data, good + "\r\n"), PackageLoadResult::Incomplete},
        {"space after the check text", PackageOf(data, good + " "), PackageLoadResult::Incomplete},
        {"no check field", Field(tag_names::kInstallData, data), PackageLoadResult::Incomplete},
        {"check tag inside the data", CheckedPackageOf(data + Field(tag_names::kIntegrityCheck, good)),
         PackageLoadResult::Incomplete},
        {"no archive, matching check", CheckedPackageOf(Field(PackageField::SoftwareName, "app")),
         PackageLoadResult::Damaged},
        {"empty archive, matching check", CheckedPackageOf(Field(PackageField::ArchiveBytes, "")),
         PackageLoadResult::Damaged},
        {"no archive and no check: incomplete wins", Field(tag_names::kInstallData, ""),
         PackageLoadResult::Incomplete},
        {"empty package", "", PackageLoadResult::Incomplete},
    };
    for (const auto& c : cases) EXPECT_EQ(Load(c.package), c.expected) << c.what;
}

// The package holds nothing but an archive. Four texts get a default from the loader, while the
// fields compared with an empty text below stay empty, so code that uses them has to cope with
// that.
TEST(LoadPackage, MissingTextsTakeTheirDefaultsAndTheRestStaysEmpty) {
    const std::string package = CheckedPackageOf(kArchiveField);
    InstallerState state;
    ASSERT_EQ(Load(package, state), PackageLoadResult::Loaded);
    EXPECT_EQ(state.LicenceTitle, "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9");  // 许可协议
    EXPECT_EQ(state.LicenceText, "\xC8\xED\xBC\xFE\xCA\xB9\xD3\xC3\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xA3\xBA\xCE\xDE");
    EXPECT_EQ(state.AgreementTitle, "\xB0\xB2\xD7\xB0");  // 安装
    EXPECT_EQ(state.AgreementText,
              "\xBB\xB6\xD3\xAD\xC8\xED\xBC\xFE\xB0\xB2\xD7\xB0\xCA\xB9\xD3\xC3\xB1\xBE\xC8\xED\xBC\xFE");
    EXPECT_EQ(ArchiveOf(package, state), std::string("PK\3\4\0zip", 8));
    for (const AnsiText* text : {&state.RunAfterInstall, &state.ProcessesToEnd, &state.ShortcutSpec,
                                 &state.SoftwareName, &state.HelpPageAddress})
        EXPECT_EQ(*text, "");
    EXPECT_TRUE(state.IconBytes.empty());
    EXPECT_TRUE(state.CoverBytes.empty());
}

// Gives each field a value made from its own label, so that two fields swapped by the writer or
// the loader would show up as the wrong label.
TEST(LoadPackage, FillsEveryFieldFromTheWriterOutput) {
    PackageValues values;
    for (const PackageFieldInfo& info : kPackageFields) values[info.field] = std::string(info.label) + "-value";
    // The NUL in the middle shows that a bytes field is kept whole, where a text field would end
    // after "ic".
    values[PackageField::IconBytes] = std::string("ic\0on", 5);
    // The settings need lines of the form key=value with the request among them; the label value
    // set by the loop has no "=" and would make the whole package Damaged.
    values[PackageField::UninstallSettings] = "uninstall=1\r\nversion=UninstallSettings-value\r\n";
    const std::string package = BuildInstallPackage(values, TestSalt());
    InstallerState state;
    ASSERT_EQ(Load(package, state), PackageLoadResult::Loaded);
    EXPECT_EQ(state.LicenceTitle, "LicenceTitle-value");
    EXPECT_EQ(state.LicenceText, "LicenceText-value");
    EXPECT_EQ(state.AgreementTitle, "AgreementTitle-value");
    EXPECT_EQ(state.AgreementText, "AgreementText-value");
    EXPECT_EQ(state.IconBytes, std::string("ic\0on", 5));
    EXPECT_EQ(state.CoverBytes, "CoverBytes-value");
    EXPECT_EQ(state.RunAfterInstall, "RunAfterInstall-value");
    EXPECT_EQ(state.ProcessesToEnd, "ProcessesToEnd-value");
    EXPECT_EQ(state.ShortcutSpec, "ShortcutSpec-value");
    EXPECT_EQ(state.SoftwareName, "SoftwareName-value");
    EXPECT_EQ(state.HelpPageAddress, "HelpPageAddress-value");
    EXPECT_EQ(state.UninstallSettingsText, values[PackageField::UninstallSettings]);
    EXPECT_TRUE(state.Uninstall.requested);
    EXPECT_EQ(state.Uninstall.version, "UninstallSettings-value");
    EXPECT_EQ(ArchiveOf(package, state), "ArchiveBytes-value");
    // An empty result means that reading the package back gave the same value for each field the
    // writer was handed.
    EXPECT_FALSE(FindFieldThatDoesNotReadBack(package, values).has_value());
}

// Texts reach Windows as code page 936 characters: bytes that are not (the
// installer's own escape for what code page 936 lacks, here escaped dots
// and an escaped quote; a broken pair; a lone lead byte) must never be taken.
TEST(LoadPackage, TextsThatAreNotCodePage936AreDamage) {
    // Built with the program's own escape function rather than as literals, so the rows below
    // follow the escape if its form changes.
    AnsiText escapedDot, escapedQuote;
    AppendWideEscape(u'.', escapedDot);
    AppendWideEscape(u'"', escapedQuote);
    // A lead byte needs a trail byte from 0x40 to 0xFE other than 0x7F. That is why 0xB0 fails
    // before a blank (0x20), before 0x7F and at the end of the text. 0x80 is a single character
    // here, so the comma after it stands for itself. Text ends at its first NUL, so the 0xFF
    // behind one is not examined.
    const struct {
        const char* what;
        std::string text;
        PackageLoadResult expected;
    } cases[] = {
        {"GBK", "\xB0\xB2\xD7\xB0", PackageLoadResult::Loaded},
        {"the euro sign before a comma", "Shop\x80,x", PackageLoadResult::Loaded},
        {"a trail byte 0x40 and 0xFE", "\x81\x40\xFE\xFE", PackageLoadResult::Loaded},
        {"bytes after a NUL are no text", std::string("ok\0\xFF", 4), PackageLoadResult::Loaded},
        {"escaped dots", "a\\" + escapedDot + escapedDot + "\\x", PackageLoadResult::Damaged},
        {"an escaped quote", "http://x/" + escapedQuote + " --evil", PackageLoadResult::Damaged},
        {"a lead byte before a blank", "\xB0 x", PackageLoadResult::Damaged},
        {"a lone lead byte at the end", "x\xB0", PackageLoadResult::Damaged},
        {"a trail byte 0x7F", "\xB0\x7F", PackageLoadResult::Damaged},
    };
    for (const PackageFieldInfo& info : kPackageFields) {
        // The settings have a syntax of their own (tested with it); the
        // record is the uninstaller's and never read by an installer.
        if (info.kind != FieldKind::Text || info.optional) continue;
        // One table serves fields with different rules: the rows expected to load hold no
        // character that the stricter rules for names and shortcuts refuse. A new row that should
        // load has to keep to that.
        for (const auto& c : cases) {
            PackageValues values;
            values[PackageField::ArchiveBytes] = "PK";
            values[info.field] = c.text;
            EXPECT_EQ(Load(BuildInstallPackage(values, TestSalt())), c.expected) << info.label << ": " << c.what;
        }
    }
}

// The software name and the shortcut become file names: a name Windows
// would change or refuse, or a link or target outside its folder, is damage.
TEST(LoadPackage, NamesAndShortcutsThatReachOutsideAreDamage) {
    // A shortcut spec is split at "|", with the target first and the link second. Both are held to
    // the install: "..\\" in either one, a drive in the target or a colon in the link is damage.
    // An empty name, an empty spec and an empty target are accepted.
    const struct {
        PackageField field;
        std::string text;
        PackageLoadResult expected;
    } cases[] = {
        {PackageField::SoftwareName, "", PackageLoadResult::Loaded},
        {PackageField::SoftwareName, "Demo App", PackageLoadResult::Loaded},
        {PackageField::SoftwareName, "What?", PackageLoadResult::Damaged},
        {PackageField::SoftwareName, "AC/DC", PackageLoadResult::Damaged},
        {PackageField::SoftwareName, "..\\..\\x", PackageLoadResult::Damaged},
        {PackageField::SoftwareName, "trail.", PackageLoadResult::Damaged},
        {PackageField::ShortcutSpec, "", PackageLoadResult::Loaded},
        {PackageField::ShortcutSpec, "bin\\app.exe|App|Runs the app", PackageLoadResult::Loaded},
        {PackageField::ShortcutSpec, "|App", PackageLoadResult::Loaded},
        {PackageField::ShortcutSpec, "..\\..\\Windows\\System32\\cmd.exe|x|d", PackageLoadResult::Damaged},
        {PackageField::ShortcutSpec,
         "app.exe|..\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\x|d",
         PackageLoadResult::Damaged},
        {PackageField::ShortcutSpec, "C:\\Windows\\notepad.exe|x", PackageLoadResult::Damaged},
        {PackageField::ShortcutSpec, "app.exe|a:b", PackageLoadResult::Damaged},
    };
    for (const auto& c : cases) {
        PackageValues values;
        // The archive has to be there, or each row would be Damaged whatever its name or shortcut.
        values[PackageField::ArchiveBytes] = "PK";
        values[c.field] = c.text;
        EXPECT_EQ(Load(BuildInstallPackage(values, TestSalt())), c.expected) << c.text;
    }
}

TEST(LoadPackage, UninstallSettingsReachTheStateAndMalformedOnesAreDamage) {
    const struct {
        const char* what;
        std::string settings;
        PackageLoadResult expected;
        bool requested;
    } cases[] = {
        {"none", "", PackageLoadResult::Loaded, false},
        {"the request alone", "uninstall=1\r\n", PackageLoadResult::Loaded, true},
        {"with version and publisher", "uninstall=1\r\nversion=2.1\r\npublisher=\xC8\xED\xBC\xFE\r\n",
         PackageLoadResult::Loaded, true},
        {"a line without =", "uninstall=1\r\nversion\r\n", PackageLoadResult::Damaged, false},
        {"no request", "version=2.1\r\n", PackageLoadResult::Damaged, false},
        {"a lone lead byte", "uninstall=1\r\npublisher=x\xB0\r\n", PackageLoadResult::Damaged, false},
    };
    for (const auto& c : cases) {
        PackageValues values;
        values[PackageField::ArchiveBytes] = "PK";
        values[PackageField::UninstallSettings] = c.settings;
        values[PackageField::UninstallerImage] = EscapeTagBytes("MZ<uninstaller>");
        InstallerState state;
        EXPECT_EQ(Load(BuildInstallPackage(values, TestSalt()), state), c.expected) << c.what;
        EXPECT_EQ(state.Uninstall.requested, c.requested) << c.what;
        if (c.expected == PackageLoadResult::Loaded) {
            EXPECT_EQ(state.UninstallSettingsText, c.settings) << c.what;
        }
    }
}

// The uninstaller's image stays in the file, as the archive does; it must
// come back whole from its escaped form, and the entry needs it.
TEST(LoadPackage, TheUninstallersImageIsARangeThatUnescapes) {
    const std::string settings = "uninstall=1\r\n";
    const std::string image = EscapeTagBytes("MZ<x</y><");
    const struct {
        const char* what;
        std::string settings, image;
        PackageLoadResult expected;
    } cases[] = {
        {"escaped", settings, image, PackageLoadResult::Loaded},
        {"no '<' at all", settings, "MZ plain", PackageLoadResult::Loaded},
        {"a '<' not followed by NUL", settings, "MZ<\0x<y", PackageLoadResult::Damaged},
        {"a '<' at its end", settings, "MZ<\0x<", PackageLoadResult::Damaged},
        {"two '<' in a row", settings, "MZ<<\0", PackageLoadResult::Damaged},
        {"the entry asked for without an image", settings, "", PackageLoadResult::Damaged},
        {"an image without the entry, escaped", "", image, PackageLoadResult::Loaded},
        {"an image without the entry, not escaped", "", "MZ<x", PackageLoadResult::Damaged},
    };
    for (const auto& c : cases) {
        PackageValues values;
        values[PackageField::ArchiveBytes] = "PK";
        values[PackageField::UninstallSettings] = c.settings;
        values[PackageField::UninstallerImage] = c.image;
        const std::string package = BuildInstallPackage(values, TestSalt());
        // Views of 3 bytes: an escape split across two views still counts.
        for (std::size_t window : {kPackageWindowSize, std::size_t(3)}) {
            MemoryByteSource source(package);
            InstallerState state;
            ASSERT_EQ(LoadPackageInto(source, {0, package.size()}, TestSalt(), state, window), c.expected)
                << c.what << ", views of " << window;
            if (c.expected != PackageLoadResult::Loaded) continue;
            EXPECT_EQ(package.substr(std::size_t(state.UninstallerImage.offset),
                                     std::size_t(state.UninstallerImage.length)),
                      c.image)
                << c.what;
        }
    }
}

// An installer reads no record; the packer never writes one into a package.
TEST(LoadPackage, ARecordFieldInAPackageIsNotLookedAt) {
    PackageValues values;
    values[PackageField::ArchiveBytes] = "PK";
    // 0xFF is no lead byte, so this value would be damage if the loader checked it as it checks
    // the other texts.
    values[PackageField::UninstallRecord] = "not\xFF a record";
    EXPECT_EQ(Load(BuildInstallPackage(values, TestSalt())), PackageLoadResult::Loaded);
}

TEST(PackageWriter, LeavesOutOptionalFieldsWithoutAValue) {
    PackageValues values;
    values[PackageField::ArchiveBytes] = "PK";
    values[PackageField::SoftwareName] = "app";
    const std::string installData = BuildInstallData(values);
    // Fields that are not optional are written even without a value, as an opening and a closing
    // tag with nothing between; of the optional ones not even the tag appears.
    for (const PackageFieldInfo& info : kPackageFields)
        EXPECT_EQ(installData.find(OpeningTag(info.tagName)) != std::string::npos, !info.optional) << info.label;
    values[PackageField::UninstallSettings] = "uninstall=1\r\n";
    EXPECT_EQ(ReadInnerField(BuildInstallData(values), PackageField::UninstallSettings), "uninstall=1\r\n");
}

// The writer does not escape tags inside values. The opening name tag in the licence text is the
// first one in the data, so the name is read from there up to the name's closing tag, instead of
// as the empty value that was given. The licence text itself reads back unchanged, so the field
// reported is SoftwareName.
TEST(LoadPackage, ATagInsideAValueIsCaughtByTheWritersReadBack) {
    PackageValues values;
    values[PackageField::ArchiveBytes] = "PK";
    values[PackageField::LicenceText] = "see " + OpeningTag(FieldInfo(PackageField::SoftwareName).tagName);
    const std::string package = BuildInstallPackage(values, TestSalt());
    EXPECT_EQ(FindFieldThatDoesNotReadBack(package, values), PackageField::SoftwareName);
}

TEST(FatalMessages, StartWithTheExecutableName) {
    EXPECT_EQ(IncompletePackageMessage("setup.exe"),
              "setup.exe\r\n\r\n\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xB2\xBB\xCD\xEA\xD5\xFB\xA3\xA1\xCE\xDE\xB7\xA8"
              "\xB0\xB2\xD7\xB0\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xCF\xC2\xD4\xD8\xA3\xA1");
    // Nine characters: five for "x.exe" and four for the two line breaks.
    EXPECT_EQ(DamagedPackageMessage("x.exe").substr(0, 9), "x.exe\r\n\r\n");
}

}  // namespace
}  // namespace sfx
