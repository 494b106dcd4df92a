#include "package/package_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "stub/process/load_package.h"
#include "package/integrity.h"
#include "package/md5.h"
#include "package/package_reader.h"
#include "support/package_fixture.h"

namespace sfx {
namespace {

using test::CheckedPackageOf;
using test::Field;
using test::PackageOf;
using test::TestSalt;

// Hands out each view as a fresh copy and spoils the one before, so that a
// view used after the next call reads garbage; records the longest view.
class StrictSource final : public ByteSource {
public:
    explicit StrictSource(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    ByteView View(std::uint64_t offset, std::size_t length) override {
        // Overwrites the bytes of the last view, so a caller still reading them gets question
        // marks and a failed comparison rather than a lucky pass.
        if (current_) std::fill(current_->begin(), current_->end(), '?');
        // Moving the pointer leaves the string where it is, so old views still point at live
        // memory. Strings stored directly in the vector could move when it grows, and short ones
        // would take their bytes along.
        retired_.push_back(std::move(current_));
        if (offset >= bytes_.size()) return {};
        // A view reaching past the end comes back shorter than asked; at or beyond the end it is
        // empty.
        current_ = std::make_unique<std::string>(bytes_.substr(std::size_t(offset), length));
        longest_ = std::max(longest_, current_->size());
        return *current_;
    }
    std::size_t Longest() const { return longest_; }

private:
    // Only a view: the string given to the constructor has to outlive the source.
    ByteView bytes_;
    std::unique_ptr<std::string> current_;
    std::vector<std::unique_ptr<std::string>> retired_;  // kept, so stale views stay readable garbage
    std::size_t longest_ = 0;
};

// Ten double-byte characters and the three signs around them: 10 * 2 + 3. A longer tag name in the
// package format needs a larger number here.
constexpr std::size_t kLongestTag = 23;  // "</安装出错打开指定网页>"

ByteView Slice(ByteView bytes, ByteRange range) {
    return bytes.substr(std::size_t(range.offset), std::size_t(range.length));
}

// The scan of `package` placed after some unrelated bytes, read in windows of
// `window` bytes, finds what the field reader finds in the package alone.
void ExpectScanAgreesWithReader(const std::string& package, std::size_t window, const std::string& what) {
    // Both ends of the file carry bait: an opening data tag before the package and a closing one
    // after it. A scan that looked outside its range would find install data even in the empty
    // package.
    const std::string before = "MZ unrelated <" + OpeningTag(tag_names::kInstallData);
    const std::string file = before + package + "trailing " + ClosingTag(tag_names::kInstallData);
    StrictSource source(file);
    // The range says where the package lies in the file, and the ranges in the result count from
    // the start of the file too, which is why they are cut from file and not from package.
    const PackageScan scan = ScanInstallPackage(source, {before.size(), package.size()}, window);
    SCOPED_TRACE(what + ", window " + std::to_string(window));
    ASSERT_TRUE(scan.readable);
    // Besides the window, a view may take in the bytes of a tag that began earlier, at most one
    // less than the longest tag: with a window of 16 that makes 38.
    EXPECT_LE(source.Longest(), window + kLongestTag - 1);
    const ByteView installData = ReadInstallData(package);
    EXPECT_EQ(Slice(file, scan.installData), installData);
    EXPECT_EQ(scan.installDataDigest, Md5Text(installData));
    // The scan reports the whole stored range, while the reader stops at the first NUL; TextOf
    // makes the two comparable. The same goes for text fields below.
    EXPECT_EQ(TextOf(Slice(file, scan.storedCheckText)), ReadStoredCheckText(package));
    for (const PackageFieldInfo& info : kPackageFields) {
        const ByteView value = Slice(file, scan.Field(info.field));
        EXPECT_EQ(info.kind == FieldKind::Text ? TextOf(value) : value, ReadInnerField(installData, info.field))
            << info.label;
    }
}

std::string Inner(PackageField field, ByteView value) { return Field(field, value); }

std::vector<std::pair<std::string, std::string>> ReaderCases() {
    const std::string archive = Inner(PackageField::ArchiveBytes, std::string("PK\3\4\0zip<<</", 13));
    const std::string name = Inner(PackageField::SoftwareName, "app");
    const std::string nameOpen = OpeningTag(FieldInfo(PackageField::SoftwareName).tagName);
    const std::string nameClose = ClosingTag(FieldInfo(PackageField::SoftwareName).tagName);
    const std::string dataClose = ClosingTag(tag_names::kInstallData);
    PackageValues all;
    for (const PackageFieldInfo& info : kPackageFields) all[info.field] = std::string(info.label) + "<value";
    all[PackageField::LicenceText] = std::string("text\0after nul", 14);
    return {
        {"every field", BuildInstallPackage(all, TestSalt())},
        {"archive alone", CheckedPackageOf(archive)},
        {"field written twice", CheckedPackageOf(name + Inner(PackageField::SoftwareName, "second") + archive)},
        {"closing tag only before the opening tag", CheckedPackageOf(nameClose + archive + nameOpen + "x")},
        {"opening tag at the end of the data", CheckedPackageOf(archive + nameOpen)},
        {"inner tags inside the archive",
         CheckedPackageOf(Inner(PackageField::ArchiveBytes, "PK" + name + "more") + name)},
        {"closing tag straddling the end of the data",
         CheckedPackageOf(archive + nameOpen + "v</" + std::string(FieldInfo(PackageField::SoftwareName).tagName)) +
             ">"},
        {"inner field after the data", CheckedPackageOf(archive) + name},
        {"check tag inside the data",
         CheckedPackageOf(archive + Field(tag_names::kIntegrityCheck, "planted") + name)},
        {"no closing data tag", OpeningTag(tag_names::kInstallData) + archive + name},
        {"data closed twice", CheckedPackageOf(archive + dataClose + name)},
        {"no opening data tag", archive + dataClose + Field(tag_names::kIntegrityCheck, "x")},
        {"empty package", ""},
        {"tags cut short", PackageOf(archive.substr(0, archive.size() - 3), "abc").substr(0, 40)},
        // What the search's filter looks at: '<', its second byte, its third.
        {"'<' runs before every tag", CheckedPackageOf("<<<" + Inner(PackageField::SoftwareName, "<<") + "<<<<" + archive)},
        {"'</' and '<' with a lead byte that start no tag",
         CheckedPackageOf(Inner(PackageField::LicenceText, "</</\xB0</\xB0\xB2<\xD0\xB6<\xC8\xED\xBC</\xB0\xB2\xD7") +
                          archive)},
        {"a tag but its last byte", CheckedPackageOf(nameOpen.substr(0, nameOpen.size() - 1) + "v" + nameClose + archive)},
        {"a value ending in a closing tag but its last byte",
         CheckedPackageOf(nameOpen + "v" + nameClose.substr(0, nameClose.size() - 1) + archive)},
        {"lead bytes of every tag name outside any tag",
         CheckedPackageOf("\xB0\xB2\xD7\xB0\xD0\xB6\xC8\xED\xB4\xB4\xCD\xEA/" + archive + "\xB0<")},
        {"the check's closing tag cut at the very end",
         CheckedPackageOf(archive).substr(0, CheckedPackageOf(archive).size() - 1)},
        {"a tag at the very end of the package", CheckedPackageOf(archive) + nameOpen},
    };
}

TEST(ScanInstallPackage, FindsWhatTheFieldReaderFindsInAnyWindowSize) {
    for (const auto& [what, package] : ReaderCases()) {
        // With windows of 1, 2 and 7 bytes a tag is spread over many views. The sizes added below
        // follow the package: one of 300 bytes also gets 300, 301, 150, 151, 100 and 101. The size
        // test before the insert keeps an empty package from adding a window of 0.
        std::vector<std::size_t> windows = {1, 2, 7, kLongestTag, 64, kPackageWindowSize};
        // Packages that end exactly at a window boundary, and one byte after.
        for (const std::size_t parts : {1, 2, 3})
            if (package.size() >= parts) windows.insert(windows.end(), {package.size() / parts, package.size() / parts + 1});
        for (const std::size_t window : windows) ExpectScanAgreesWithReader(package, window, what);
    }
}

TEST(ScanInstallPackage, FindsTagsSplitAtEveryPointOfAWindowBoundary) {
    // Growing the licence text moves every later tag across the boundaries
    // of 16-byte windows one byte at a time.
    constexpr std::size_t kWindow = 16;
    // Shifts run from 0 to 55, more than three full rounds of the 16-byte window, so each byte of
    // a later tag gets its turn at a boundary. Tags longer than 16 bytes always span at least two
    // windows.
    for (std::size_t shift = 0; shift <= 2 * kWindow + kLongestTag; ++shift) {
        PackageValues values;
        values[PackageField::LicenceText] = std::string(shift, 'x');
        values[PackageField::SoftwareName] = "app";
        values[PackageField::HelpPageAddress] = "https://example.com/";
        values[PackageField::ArchiveBytes] = "PK archive";
        ExpectScanAgreesWithReader(BuildInstallPackage(values, TestSalt()), kWindow, "shift " + std::to_string(shift));
    }
}

TEST(ScanInstallPackage, FindsTagsSplitAtTheBoundariesOfItsBlocks) {
    // As above, across the boundaries of the blocks a view is searched and
    // hashed in: whole views of the usual size, and views a few bytes longer
    // than a block, so that blocks end at every offset.
    PackageValues values;
    values[PackageField::SoftwareName] = "app";
    values[PackageField::ArchiveBytes] = "PK archive";
    const std::string empty = BuildInstallPackage(values, TestSalt());
    const std::size_t valueAt = empty.find(OpeningTag(FieldInfo(PackageField::LicenceText).tagName)) +
                                OpeningTag(FieldInfo(PackageField::LicenceText).tagName).size();
    for (std::size_t shift = 0; shift <= 2 * kLongestTag; ++shift) {
        // The licence's closing tag starts kLongestTag bytes before the
        // first block's end at shift 0, and as far after it at the last.
        values[PackageField::LicenceText] = std::string(kScanBlockSize - valueAt - kLongestTag + shift, 'x');
        const std::string package = BuildInstallPackage(values, TestSalt());
        for (const std::size_t window : {kPackageWindowSize, kScanBlockSize + kLongestTag})
            ExpectScanAgreesWithReader(package, window, "shift " + std::to_string(shift));
    }
}

// Packages made of random pieces (tags whole and cut, '<' runs, lead bytes,
// other bytes) are read alike by the scan and the field reader.
TEST(ScanInstallPackage, FindsWhatTheFieldReaderFindsInPackagesOfRandomPieces) {
    std::vector<std::string> pieces = {"<", "<<<", "</", "/", ">", std::string(1, '\0'), "\xB0", "\xD0\xB6", "\xFF",
                                       "x", "PK\3\4"};
    std::vector<ByteView> names = {tag_names::kInstallData, tag_names::kIntegrityCheck};
    for (const PackageFieldInfo& info : kPackageFields) names.push_back(info.tagName);
    for (const ByteView name : names)
        for (const std::string& tag : {OpeningTag(name), ClosingTag(name)}) {
            pieces.push_back(tag);
            pieces.push_back(tag.substr(0, tag.size() - 1));
            pieces.push_back(tag.substr(0, 3));
        }
    std::mt19937 random(38);
    for (int round = 0; round < 400; ++round) {
        std::string package;
        const int count = 1 + int(random() % 48);
        for (int piece = 0; piece < count; ++piece) package += pieces[random() % pieces.size()];
        // Most rounds get the outer tags, so that the inner fields are searched.
        if (round % 4 != 0) package = CheckedPackageOf(package);
        for (const std::size_t window : {std::size_t(1), std::size_t(5), std::size_t(31), kPackageWindowSize})
            ExpectScanAgreesWithReader(package, window, "round " + std::to_string(round));
        if (HasFailure()) return;  // one package's trace is enough
    }
}

TEST(ScanInstallPackage, AnUnreadableViewIsReported) {
    class FailingSource final : public ByteSource {
    public:
        std::uint64_t Size() const override { return 1000; }
        // Claims 1000 bytes but delivers none. An empty view inside the range counts as a failed
        // read, and loading then ends as Incomplete, before any field is judged.
        ByteView View(std::uint64_t, std::size_t) override { return {}; }
    } source;
    EXPECT_FALSE(ScanInstallPackage(source, {0, 1000}).readable);
    InstallerState state;
    EXPECT_EQ(LoadPackageInto(source, {0, 1000}, TestSalt(), state), PackageLoadResult::Incomplete);
}

TEST(LoadPackage, TinyWindowsLoadTheSameStateAsOneView) {
    PackageValues values;
    for (const PackageFieldInfo& info : kPackageFields) values[info.field] = std::string(info.label) + "-value";
    // 302 bytes are more than the largest window below, so this value has to be put together from
    // several views; the NUL and the "<" at its end must survive that.
    values[PackageField::CoverBytes] = std::string(300, '\xB0') + std::string("\0<", 2);
    values[PackageField::UninstallSettings] = "uninstall=1\r\npublisher=UninstallSettings-value\r\n";
    const std::string package = BuildInstallPackage(values, TestSalt());
    InstallerState whole;
    ASSERT_EQ(LoadPackageInto(package, TestSalt(), whole), PackageLoadResult::Loaded);
    for (const std::size_t window : {1, 5, 16, 100}) {
        StrictSource source(package);
        InstallerState state;
        ASSERT_EQ(LoadPackageInto(source, {0, package.size()}, TestSalt(), state, window), PackageLoadResult::Loaded)
            << window;
        EXPECT_LE(source.Longest(), window + kLongestTag - 1);
        // The ranges can be compared directly because the package starts at offset 0 in both
        // loads.
        EXPECT_EQ(state.ArchiveBytes, whole.ArchiveBytes);
        EXPECT_EQ(state.CoverBytes, values[PackageField::CoverBytes]);
        EXPECT_EQ(state.LicenceText, whole.LicenceText);
        EXPECT_EQ(state.HelpPageAddress, whole.HelpPageAddress);
        EXPECT_EQ(state.Uninstall.publisher, "UninstallSettings-value");
    }
}

TEST(LoadPackage, ALongStoredCheckTextIsNeverCopiedWhole) {
    const std::string data = Field(PackageField::ArchiveBytes, "PK");
    const std::string good = ComputeIntegrityText(data, TestSalt());
    InstallerState state;
    // The stored text begins with the right 54 characters but goes on for 5000 more, which is a
    // mismatch. In the second load a NUL stands right after the 54, so the text ends there and
    // matches.
    EXPECT_EQ(LoadPackageInto(PackageOf(data, good + std::string(5000, '0')), TestSalt(), state),
              PackageLoadResult::Incomplete);
    EXPECT_EQ(LoadPackageInto(PackageOf(data, good + std::string(1, '\0') + std::string(5000, '0')), TestSalt(), state),
              PackageLoadResult::Loaded);
}

TEST(LoadPackage, AValueTooLargeToCopyIsDamage) {
    PackageValues values;
    values[PackageField::ArchiveBytes] = "PK";
    values[PackageField::CoverBytes] = std::string(kLargestCopiedField, 'c');
    InstallerState state;
    EXPECT_EQ(LoadPackageInto(BuildInstallPackage(values, TestSalt()), TestSalt(), state), PackageLoadResult::Loaded);
    // A value of exactly kLargestCopiedField bytes still loads and one byte more does not. The
    // check text is computed anew for each package, so the result is Damaged and not Incomplete.
    values[PackageField::CoverBytes] += 'c';
    EXPECT_EQ(LoadPackageInto(BuildInstallPackage(values, TestSalt()), TestSalt(), state), PackageLoadResult::Damaged);
}

TEST(ByteSourceViews, CopyAndVisitRangesAcrossWindows) {
    const std::string bytes = "0123456789abcdefghij";
    StrictSource source(bytes);
    ByteBuffer copy;
    // Offset 3 and length 15, read in views of 4, 4, 4 and 3 bytes. No tags are searched here, so
    // the views may not exceed the window at all.
    ASSERT_TRUE(CopyRange(source, {3, 15}, copy, 4));
    EXPECT_EQ(copy, "3456789abcdefgh");
    EXPECT_LE(source.Longest(), 4u);
    EXPECT_FALSE(CopyRange(source, {15, 10}, copy, 4)) << "past the end";
    std::string visited;
    // The visitor returns false to stop. After "012", "345" and "678" it has nine bytes, so no
    // fourth view follows, and ForEachView passes the early stop on as false.
    EXPECT_FALSE(ForEachView(source, {0, 20}, 3, [&](ByteView view) {
        visited += view;
        return visited.size() < 9;
    }));
    EXPECT_EQ(visited, "012345678");
}

}  // namespace
}  // namespace sfx
