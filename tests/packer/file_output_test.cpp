// The buffered writer under archives and installers: minizip's seeks back,
// the size a file must not pass, and the scratch file's clean-up.
#include <gtest/gtest.h>

#include "file_output.h"
#include "packer_test_support.h"

namespace sfx::packer::testing {
namespace {

TEST(FileOutput, SeeksBackInsideAndBehindTheBufferLandWhereTheyAim) {
    TempFolder temp;
    std::string path;
    {
        ScratchFile file;
        std::string error;
        ASSERT_TRUE(file.Create(temp.Path("out.bin"), error)) << error;
        path = file.Path();
        FileOutput out(file, 1u << 30);
        const std::string large(3u << 20, 'L');  // more than the buffer holds
        EXPECT_TRUE(out.Write("head") && out.Write(large) && out.Write("tail"));
        EXPECT_TRUE(out.Seek(1) && out.Write("EA"));                 // written out already
        EXPECT_TRUE(out.Seek(out.Size() - 3) && out.Write("AI"));    // still buffered
        EXPECT_TRUE(out.Seek(out.Size()) && out.Write("!") && out.Flush());
        EXPECT_EQ(out.Tail(), "!") << "the tail starts again after a write went back into it";
        EXPECT_TRUE(file.Close(false, error)) << error;
        EXPECT_EQ(ReadFile(path), "hEAd" + large + "tAIl!");
    }
    EXPECT_FALSE(Exists(path)) << "a scratch file goes with its object";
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
        EXPECT_TRUE(file.WriteAt(0, "MZ", error) && file.Close(true, error)) << error;
        EXPECT_TRUE(file.MoveTo(temp.Path("setup.exe"), error)) << error;
    }
    EXPECT_EQ(ReadFile(temp.Path("setup.exe")), "MZ");
}

}  // namespace
}  // namespace sfx::packer::testing
