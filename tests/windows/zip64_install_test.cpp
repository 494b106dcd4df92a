// Archives with ZIP64 records install like any other.
#include <gtest/gtest.h>

#include <windows.h>

#include "stub_fixture_win32.h"
#include "test_files_win32.h"

namespace sfx {
namespace {

// Made by Info-ZIP's -fz at build time (make-zip64-fixture): every size in
// the directory escaped, the real ones in ZIP64 blocks.
TEST(Zip64Archive, InstallsItsFiles) {
    const std::string archive = test::ReadFileBytes(test::AnsiTestProgramFolder() + "fixtures\\zip64-fz.zip");
    ASSERT_FALSE(archive.empty());
    test::ScratchFolder scratch("sfxkit-zip64");
    PackageValues values;
    values[PackageField::ArchiveBytes] = archive;
    values[PackageField::SoftwareName] = "Zip64";
    ASSERT_TRUE(test::WriteFileBytes(scratch / "setup.exe", test::InstallerWithValues(values)));
    ASSERT_TRUE(test::MakeFolders(scratch / "target\\"));
    const test::ChildProcess installer =
        test::ChildProcess::Start(test::Widened(scratch / "setup.exe"), test::Widened("/S /D=" + scratch / "target"));
    DWORD exitCode = 1;
    ASSERT_TRUE(installer.WaitForExit(60000, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(test::ReadFileBytes(scratch / "target\\docs\\readme.txt"), "read me");
    std::string numbers;
    for (int n = 1; n <= 20000; ++n) numbers += std::to_string(n) + "\n";
    EXPECT_EQ(test::ReadFileBytes(scratch / "target\\data\\numbers.txt"), numbers);
}

}  // namespace
}  // namespace sfx
