// The buffered writer under archives and installers: minizip's seeks back,
// the size a file must not pass, and the scratch file's clean-up.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "packer_test_support.h"
#include "zip/file_output.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

std::size_t ItemCount(const std::string& folder) {
    return std::size_t(std::distance(fs::directory_iterator(FsPath(folder)), fs::directory_iterator()));
}
std::size_t ItemCount(const TempFolder& temp) { return ItemCount(temp.Path()); }

TEST(FileOutput, SeeksBackInsideAndBehindTheBufferLandWhereTheyAim) {
    TempFolder temp;
    {
        ScratchFile file;
        std::string error;
        ASSERT_TRUE(file.Create(temp.Path("out.bin"), error)) << error;
        FileOutput out(file, 1u << 30);
        const std::string large(3u << 20, 'L');  // more than the buffer holds
        EXPECT_TRUE(out.Write("head") && out.Write(large) && out.Write("tail"));
        EXPECT_TRUE(out.Seek(1) && out.Write("EA"));                 // written out already
        EXPECT_TRUE(out.Seek(out.Size() - 3) && out.Write("AI"));    // still buffered
        EXPECT_TRUE(out.Seek(out.Size()) && out.Write("!") && out.Flush());
        EXPECT_EQ(out.Tail(), "!") << "the tail starts again after a write went back into it";
        EXPECT_TRUE(file.Finish(false, error)) << error;
        MappedFile written;
        ASSERT_TRUE(written.Open(file, error)) << error;
        EXPECT_EQ(written.Bytes(), "hEAd" + large + "tAIl!");
    }
    EXPECT_EQ(ItemCount(temp), 0u) << "a scratch file goes with its object";
}

TEST(FileOutput, AWriteThatWouldPassTheLargestSizeFailsAndSaysSo) {
    TempFolder temp;
    ScratchFile file;
    std::string error;
    ASSERT_TRUE(file.Create(temp.Path("out.bin"), error)) << error;
    FileOutput out(file, 10);
    EXPECT_TRUE(out.Write("0123456789"));
    EXPECT_FALSE(out.TooLarge());
    EXPECT_FALSE(out.Write("A"));
    EXPECT_TRUE(out.TooLarge());
    EXPECT_TRUE(out.Failed());
    EXPECT_FALSE(out.Flush()) << "nothing more once failed";
}

TEST(ScratchFile, MovedIntoPlaceItStays) {
    TempFolder temp;
    std::string error;
    {
        ScratchFile file;
        ASSERT_TRUE(file.Create(temp.Path("setup.exe"), error)) << error;
        EXPECT_TRUE(file.WriteAt(0, "MZ", error) && file.Finish(true, error)) << error;
        EXPECT_TRUE(file.MoveTo(temp.Path("setup.exe"), error)) << error;
    }
    EXPECT_EQ(ReadFile(temp.Path("setup.exe")), "MZ");
    EXPECT_EQ(ItemCount(temp), 1u) << "nothing but the file put in place";
}

TEST(ScratchFile, OthersReadItByItsPathForReadingAndItGoesAfterwards) {
    TempFolder temp;
    {
        ScratchFile file;
        std::string error, path;
        ASSERT_TRUE(file.Create(temp.Path("setup.exe"), error)) << error;
        ASSERT_TRUE(file.WriteAt(0, "PK", error) && file.Finish(false, error)) << error;
        ASSERT_TRUE(file.PathForReading(path, error)) << error;
        EXPECT_EQ(ReadFile(path), "PK");
    }
    EXPECT_EQ(ItemCount(temp), 0u);
}

// Both kinds of scratch file: the nameless one, and the named one of file
// systems that make no nameless files (Linux; Windows names every file).
class ScratchFileEnding : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { NameScratchFilesAlways(GetParam()); }
    void TearDown() override { NameScratchFilesAlways(false); }
};

// The program ended from outside while writing (Ctrl-C, kill, a closed
// console): no destructor runs, and still nothing is left behind.
TEST_P(ScratchFileEnding, AProgramEndedWhileWritingLeavesNothing) {
    // Where the child runs this body anew (Windows), it finds the folder in
    // the environment.
    constexpr const char* kShared = "SFXPACK_TEST_ENDED_FOLDER";
    const std::optional<std::string> inherited = EnvironmentValue(kShared);
    std::optional<TempFolder> own;
    const std::string folder = inherited ? *inherited : own.emplace().Path();
    ScopedEnvironment share(kShared, folder);
    const auto writeAndBeEnded = [&] {
        ScratchFile file;
        std::string error;
        if (!file.Create(folder + "/setup.exe", error) || !file.WriteAt(0, std::string(1 << 20, 'x'), error))
            std::_Exit(10);
        if (GetParam() && ItemCount(folder) != 1) std::_Exit(11);  // the named one must be there to be removed
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 3);
#else
        std::raise(SIGTERM);
#endif
        std::_Exit(12);
    };
#ifdef _WIN32
    EXPECT_EXIT(writeAndBeEnded(), ::testing::ExitedWithCode(3), "");
#else
    EXPECT_EXIT(writeAndBeEnded(), ::testing::KilledBySignal(SIGTERM), "");
#endif
    EXPECT_EQ(ItemCount(folder), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScratchFileEnding, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Nameless"; });

}  // namespace
}  // namespace sfx::packer::testing
