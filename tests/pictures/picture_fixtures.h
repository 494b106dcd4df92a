// Pictures made by ImageMagick for the picture tests (picture-fixtures.txt).
// Natively each test makes the ones it uses; under wine, where no Linux
// program runs, a CTest step has made them beside the test program.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/picture.h"
#include "utils/bytes.h"

namespace sfx::test {

// The background the references are flattened over (make-picture-fixtures).
inline constexpr std::uint32_t kTestBackground = 0x3366CC;

// The bytes of the fixture `name`; empty (and a test failure) when missing.
ByteBuffer PictureFixture(const std::string& name);

// ImageMagick's own decoding of the part of the fixture the cover canvas
// shows, width × height pixels.
Picture ReferencePicture(const std::string& name, std::uint32_t width, std::uint32_t height);

// The largest difference of two pixels in one colour channel.
int ChannelDifference(std::uint32_t a, std::uint32_t b);

}  // namespace sfx::test
