/*
 * Checks that a file read through FileViewSource gives the same bytes as the copy in memory it was
 * written from. One test compares views at awkward offsets, the other loads a whole package that
 * starts in the middle of a file, with windows of several sizes. Both use a temporary file filled
 * with repeatable pseudo-random bytes.
 */
#include "package/file_view_source_win32.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "stub/process/load_package.h"
#include "support/package_fixture.h"

namespace sfx {
namespace {

// A file in the temporary folder, removed at the end.
class TemporaryFile {
public:
    // The name depends only on the process id, so only one of these may exist at a time in a
    // process. The stream is a temporary that closes at the end of its statement, before anyone
    // opens the path.
    explicit TemporaryFile(const std::string& bytes) {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path_ = std::wstring(folder) + L"sfxkit-view-test-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
        std::ofstream(path_.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~TemporaryFile() { DeleteFileW(path_.c_str()); }
    const wchar_t* Path() const { return path_.c_str(); }

private:
    std::wstring path_;
};

// The fixed seed gives the same bytes on every run, and a shorter result is the beginning of a
// longer one.
std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(5);
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

TEST(FileViewSource, ViewsAnywhereMatchTheFileAcrossMappingBoundaries) {
    // Windows maps files at multiples of 64 KiB (65536); the odd 123 bytes make the last block a
    // partial one.
    const std::string bytes = PatternBytes(5 * 65536 + 123);
    // Declared before the source, so it is destroyed after it: Windows will not delete a file that
    // is still mapped.
    TemporaryFile file(bytes);
    FileViewSource source;
    ASSERT_TRUE(source.Open(file.Path()));
    EXPECT_EQ(source.Size(), bytes.size());
    // Offset 65530 with length 12 crosses the boundary at 65536. Offset 131071 with length 65538
    // starts one byte before a boundary and ends one byte past the next, at 196608.
    const struct {
        std::uint64_t offset;
        std::size_t length;
    } views[] = {
        {0, 10}, {65530, 12}, {65536, 1}, {3, 3 * 65536}, {131071, 65538}, {bytes.size() - 5, 5},
        {bytes.size() - 5, 50},  // clipped at the end
        {7, 2},                  // back to the start after the end
    };
    for (const auto& v : views) {
        const ByteView view = source.View(v.offset, v.length);
        EXPECT_EQ(view, ByteView(bytes).substr(std::size_t(v.offset), v.length)) << v.offset << "+" << v.length;
    }
    EXPECT_TRUE(source.View(bytes.size(), 1).empty());
    EXPECT_FALSE(FileViewSource().Open(L"Z:\\no\\such\\file.bin"));
}

TEST(FileViewSource, APackageBehindOtherBytesLoadsTheSameInSmallWindows) {
    PackageValues values;
    values[PackageField::ArchiveBytes] = PatternBytes(300000);
    values[PackageField::SoftwareName] = "app";
    values[PackageField::CoverBytes] = PatternBytes(70000);
    const std::string package = BuildInstallPackage(values, test::TestSalt());
    // 65613 bytes in front put the package at an offset that is no multiple of 65536.
    const std::string filler = PatternBytes(65536 + 77);
    TemporaryFile file(filler + package);
    // The windows are far smaller than the archive, exactly one mapping block, and larger than the
    // archive.
    for (const std::size_t window : {1000, 65536, 1 << 20}) {
        FileViewSource source;
        ASSERT_TRUE(source.Open(file.Path()));
        InstallerState state;
        ASSERT_EQ(LoadPackageInto(source, {filler.size(), package.size()}, test::TestSalt(), state, window),
                  PackageLoadResult::Loaded)
            << window;
        ByteBuffer archive;
        // The state holds the archive as a range in the source, so its bytes must be fetched; the
        // cover is compared directly.
        ASSERT_TRUE(CopyRange(source, state.ArchiveBytes, archive, window));
        EXPECT_EQ(archive, values[PackageField::ArchiveBytes]);
        EXPECT_EQ(state.CoverBytes, values[PackageField::CoverBytes]);
        EXPECT_EQ(state.SoftwareName, "app");
    }
}

}  // namespace
}  // namespace sfx
