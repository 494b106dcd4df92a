/*
 * Checks that a picture's format is recognised from its first bytes. A table of hand-written heads
 * runs through a parameterised test, with near misses beside the accepted values, and a second
 * test feeds whole fixture files to the same function, which ties the table to real pictures.
 */
#include <gtest/gtest.h>

#include "pictures/picture_format.h"
#include "picture_fixtures.h"

namespace sfx {
namespace {

// The head is only a view. It stays valid because the cases below use string literals, which
// outlive test registration.
struct FormatCase {
    ByteView head;
    PictureFormat format;
};

class RecognisesFirstEightBytes : public testing::TestWithParam<FormatCase> {};

TEST_P(RecognisesFirstEightBytes, AsTabled) {
    EXPECT_EQ(RecognisePictureFormat(GetParam().head), GetParam().format);
}

using namespace std::string_view_literals;
// The sv suffix keeps the zero bytes: as a plain C string the first head would end after "BM". In
// the icon heads bytes 4 and 5 are the image count, low byte first, so 00 01 means 256 images and
// a check of the low byte alone would refuse it.
INSTANTIATE_TEST_SUITE_P(
    Heads, RecognisesFirstEightBytes,
    testing::Values(FormatCase{"BM\0\0\0\0\0\0"sv, PictureFormat::Bmp},
                    FormatCase{"\xFF\xD8\xFF\xE0\0\x10JF"sv, PictureFormat::Jpeg},
                    FormatCase{"\x89PNG\r\n\x1A\n"sv, PictureFormat::Png},
                    FormatCase{"GIF87a\0\0"sv, PictureFormat::Gif},
                    FormatCase{"GIF89a\x01\0"sv, PictureFormat::Gif},
                    FormatCase{"GIF88a\0\0"sv, PictureFormat::None},
                    FormatCase{"\0\0\x01\0\x01\0\x10\x10"sv, PictureFormat::Icon},
                    FormatCase{"\0\0\x01\0\0\x01\x10\x10"sv, PictureFormat::Icon},
                    FormatCase{"\0\0\x01\0\0\0\x10\x10"sv, PictureFormat::None},  // no image
                    FormatCase{"\0\0\x02\0\x02\0\x20\x20"sv, PictureFormat::Cursor},
                    FormatCase{"\0\0\x02\0\0\0\x20\x20"sv, PictureFormat::None},
                    FormatCase{"\0\0\x03\0\x01\0\x20\x20"sv, PictureFormat::None},
                    FormatCase{"\x0A\x05\x01\x08\0\0\0\0"sv, PictureFormat::Pcx},
                    FormatCase{"\x0A\x00\x01\x08\0\0\0\0"sv, PictureFormat::Pcx},
                    FormatCase{"\x0A\x06\x01\x08\0\0\0\0"sv, PictureFormat::None},  // version above 5
                    FormatCase{"\x0A\x05\x00\x08\0\0\0\0"sv, PictureFormat::None},  // not run-length
                    FormatCase{"\x0A\x03\x01\x01\0\0\0\0"sv, PictureFormat::Pcx},
                    FormatCase{"\x0A\x05\x01\x01\0\0\0\0"sv, PictureFormat::None},  // 1 bit only as version 3
                    FormatCase{"BM\0\0\0\0\0"sv, PictureFormat::None},              // seven bytes
                    FormatCase{""sv, PictureFormat::None}, FormatCase{"hello wo"sv, PictureFormat::None}));

// Here the function gets complete files, so bytes after the eighth must not disturb the answer.
TEST(RecognisePictureFormat, KnowsEveryFixtureFormat) {
    const struct {
        const char* name;
        PictureFormat format;
    } fixtures[] = {{"bmp24.bmp", PictureFormat::Bmp},  {"bmp8-rle.bmp", PictureFormat::Bmp},
                    {"png-rgb.png", PictureFormat::Png}, {"jpeg.jpg", PictureFormat::Jpeg},
                    {"gif.gif", PictureFormat::Gif},     {"pcx8.pcx", PictureFormat::Pcx},
                    {"pcx24.pcx", PictureFormat::Pcx},   {"true-colour.ico", PictureFormat::Icon}};
    for (const auto& fixture : fixtures) {
        // A missing fixture arrives as empty bytes, which are recognised as None, so this
        // comparison fails as well as the read.
        EXPECT_EQ(RecognisePictureFormat(test::PictureFixture(fixture.name)), fixture.format) << fixture.name;
    }
}

}  // namespace
}  // namespace sfx
