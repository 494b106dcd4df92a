// What the installer will show for the package's cover and icon, judged with
// its own format recognition, decoders and icon choice, so the publisher
// learns at pack time what users would otherwise see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checks/package_value_check.h"
#include "pictures/picture_format.h"
#include "utils/bytes.h"

namespace sfx::packer {

struct CoverReport {
    PictureFormat format = PictureFormat::None;
    bool drawn = false;  // false: the canvas stays plain
    std::uint64_t width = 0, height = 0;  // the picture's own size, when drawn
    std::string problem;  // why nothing is drawn
};
CoverReport ReportCover(ByteView bytes);

// How a drawn cover fills the canvas: "fills it exactly", "tiled across",
// "cut at the bottom", ... (the canvas size in the text).
std::string CoverFillText(const CoverReport& cover);

struct IconImageReport {
    std::uint32_t width = 0, height = 0;  // as the image's own header gives them
    std::uint32_t bitCount = 0;
    bool png = false;
    bool usable = false;  // its header lets the system make an icon of it
};

struct IconReport {
    std::vector<IconImageReport> images;
    std::optional<std::size_t> large, small;  // the images the window takes
    std::string problem;  // why the window keeps the installer's own icon
};
IconReport ReportIcon(ByteView bytes);

// Short names for reports: "BMP", "JPEG", ... ("none" for None).
const char* PictureFormatName(PictureFormat format);
// "32x32, 32 bits" or "256x256 PNG".
std::string IconImageText(const IconImageReport& image);

// A line for the cover and one for the icon when the installer would draw
// nothing of a value given: warnings, or errors with `strict`.
void CheckPictures(const PackageValues& values, const FieldLabel& label, bool strict, ValueProblems& problems);

}  // namespace sfx::packer
