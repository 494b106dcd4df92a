/*
 * Hands picture tests the bytes of a fixture and, from its companion file ending in .rgb, the
 * pixels it should decode to. Both paths come from FixturePath, which on Windows only names a file
 * and elsewhere runs a script when the file is not there yet. A file that cannot be opened, or a
 * reference of the wrong size, is recorded as a test failure and gives an empty result, so the
 * caller carries on.
 */
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include "process_driver_win32.h"
#else
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#endif

namespace sfx::test {
namespace {

#ifdef _WIN32
// The build folder's path is ASCII.
std::string FixturePath(const std::string& picture, const std::string& suffix) {
    const std::wstring folder = TestProgramFolder();
    // Each wchar_t is narrowed to one char, which keeps only ASCII intact.
    return std::string(folder.begin(), folder.end()) + "picture-fixtures\\" + picture + suffix;
}
#else
// One folder per test process, removed when the process ends.
class FixtureFolder {
public:
    // The process id keeps test programs running at the same time out of each other's folder.
    // Nothing is created here; the script receives the path.
    FixtureFolder()
        : path_(std::filesystem::path(::testing::TempDir()) / ("sfx-picture-fixtures-" + std::to_string(getpid()))) {}
    ~FixtureFolder() {
        // With an error code remove_all reports failure instead of throwing, which in a destructor
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes the picture and its reference on first use.
std::string FixturePath(const std::string& picture, const std::string& suffix) {
    // Static, so the folder lasts from the first call until the process exits and pictures are
    // reused between tests.
    static const FixtureFolder folder;
    const std::filesystem::path path = folder.path() / (picture + suffix);
    if (!std::filesystem::exists(path)) {
        // The script gets the name without the suffix, so asking for the .rgb file first works
        // too.
        const std::string command =
            std::string(SFXKIT_PICTURE_FIXTURE_SCRIPT) + " '" + folder.path().string() + "' '" + picture + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return path.string();
}
#endif

ByteBuffer ReadWholeFile(const std::string& picture, const std::string& suffix) {
    std::ifstream file(FixturePath(picture, suffix), std::ios::binary);
    EXPECT_TRUE(file) << "missing picture fixture " << picture << suffix;
    return ByteBuffer(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

ByteBuffer PictureFixture(const std::string& name) { return ReadWholeFile(name, ""); }

Picture ReferencePicture(const std::string& name, std::uint32_t width, std::uint32_t height) {
    const ByteBuffer rgb = ReadWholeFile(name, ".rgb");
    Picture reference;
    // Three bytes a pixel: 94 x 300 needs 84600. The loop below relies on this check to stay
    // inside rgb.
    if (rgb.size() != std::size_t(width) * height * 3) {
        ADD_FAILURE() << name << ": the reference has " << rgb.size() << " bytes, not " << width << " x " << height
                      << " x 3";
        return reference;
    }
    AllocatePicture(reference, width, height);
    const unsigned char* p = BytePointer(rgb);
    for (std::uint32_t& pixel : reference.pixels) {
        pixel = PackRgb(p[0], p[1], p[2]);
        p += 3;
    }
    return reference;
}

int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    // The channels become int before subtracting, as an unsigned difference would wrap: 0x20 and
    // 0x2A give 10 in either order.
    const int red = std::abs(int(RedOf(a)) - int(RedOf(b)));
    const int green = std::abs(int(GreenOf(a)) - int(GreenOf(b)));
    const int blue = std::abs(int(BlueOf(a)) - int(BlueOf(b)));
    return std::max(red, std::max(green, blue));
}

}  // namespace sfx::test
