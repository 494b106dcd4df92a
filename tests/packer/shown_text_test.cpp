// Plain-text output: control characters escaped, once, wherever it goes out.
#include "commands/shown_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sfx::packer {
namespace {

TEST(ShownText, EscapesControlCharactersAndBrokenUtf8) {
    EXPECT_EQ(ShownText("plain 文字 C:\\Apps\\a.exe"), "plain 文字 C:\\Apps\\a.exe");
    EXPECT_EQ(ShownText("\x1B]0;t\x07\x1B[2J"), "\\u001B]0;t\\u0007\\u001B[2J");
    EXPECT_EQ(ShownText("a\tb\r\nc\x7F"), "a\\u0009b\\u000D\\u000Ac\\u007F");
    EXPECT_EQ(ShownText("a\r\nb\n", LineFeeds::Kept), "a\\u000D\nb\n");
    EXPECT_EQ(ShownText("csi\xC2\x9B" "2J nel\xC2\x85"), "csi\\u009B2J nel\\u0085");  // C1 controls
    EXPECT_EQ(ShownText("bad\x9B\xFF end\xE6\x96"), "bad\\x9B\\xFF end\\xE6\\x96");
    EXPECT_EQ(ShownText(std::string("nul\0", 4)), "nul\\u0000");
}

// The stream escapes what it is given, keeping line feeds, and a character
// cut by a write arrives whole.
TEST(ShownTextStream, EscapesAllItPassesOn) {
    std::ostringstream target;
    {
        ShownTextStream shown(target);
        shown << "name: a\x1B[2J\n" << 42 << '\x07' << '\n';
        shown.write("\xE6", 1);
        shown.write("\x96\x87\n", 3);
        shown << "cut \xE6";
        shown.flush();
        EXPECT_EQ(target.str(), "name: a\\u001B[2J\n42\\u0007\n文\ncut ");
        EXPECT_EQ(&UnescapedStream(shown), &target);
    }
    EXPECT_EQ(target.str(), "name: a\\u001B[2J\n42\\u0007\n文\ncut \\xE6");
    EXPECT_EQ(&UnescapedStream(target), &target);
}

}  // namespace
}  // namespace sfx::packer
