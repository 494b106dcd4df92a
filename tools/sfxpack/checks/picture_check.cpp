#include "checks/picture_check.h"

#include "pictures/decode_picture.h"
#include "pictures/icon_directory.h"
#include "pictures/picture.h"

namespace sfx::packer {
namespace {

constexpr const char* kFormatsRead = "BMP, JPEG, PNG, GIF, PCX, ICO or CUR";

bool IsIconFormat(PictureFormat format) { return format == PictureFormat::Icon || format == PictureFormat::Cursor; }

}  // namespace

const char* PictureFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Jpeg: return "JPEG";
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Gif: return "GIF";
        case PictureFormat::Icon: return "ICO";
        case PictureFormat::Cursor: return "CUR";
        case PictureFormat::Pcx: return "PCX";
        // There is no default label, so a compiler can warn when a new format lacks a name here;
        // None leaves the switch for the return below.
        case PictureFormat::None: break;
    }
    return "none";
}

// Leaves `drawn` false and `problem` empty only for empty bytes; otherwise exactly one of them is
// set, and the size is filled in only along with `drawn`.
CoverReport ReportCover(ByteView bytes) {
    CoverReport report;
    if (bytes.empty()) return report;
    report.format = RecognisePictureFormat(bytes);
    if (report.format == PictureFormat::None) {
        report.problem = std::string("it is not a picture the installer reads (") + kFormatsRead + ")";
        return report;
    }
    if (IsIconFormat(report.format)) {
        // Drawn by the system at its own size, the image chosen as for the window's large icon.
        const IconReport icon = ReportIcon(bytes);
        // ReportIcon reports no problem while either of its two choices is usable, but a cover is
        // drawn from the large one alone, so that image is tested again. `large` must be tested
        // before it is dereferenced.
        if (!icon.problem.empty() || !icon.large || !icon.images[*icon.large].usable) {
            report.problem = icon.problem.empty() ? "the icon image it would draw is damaged" : icon.problem;
            return report;
        }
        report.drawn = true;
        report.width = icon.images[*icon.large].width;
        report.height = icon.images[*icon.large].height;
        return report;
    }
    Picture picture;
    if (!DecodePicture(bytes, 0, kCoverCanvasArea, picture)) {
        report.problem = std::string("the ") + PictureFormatName(report.format) +
                         " picture is damaged or of a kind the installer does not decode";
        return report;
    }
    report.drawn = true;
    report.width = picture.fullWidth;
    report.height = picture.fullHeight;
    return report;
}

std::string CoverFillText(const CoverReport& cover) {
    // An icon is drawn once; any other picture is repeated to fill the canvas.
    const bool once = IsIconFormat(cover.format);
    // Gives the words for one side: `cut` when the picture is larger than the canvas, `repeated`
    // when it is smaller and not an icon, otherwise an empty string, which the loop below skips.
    const auto relation = [once](std::uint64_t side, std::uint32_t canvas, const char* repeated, const char* cut) {
        return side > canvas ? cut : side < canvas && !once ? repeated : "";
    };
    std::string fill = once ? "drawn once at the top left" : "";
    for (const char* part : {relation(cover.width, kCoverCanvasWidth, "repeated across", "cut at the right"),
                             relation(cover.height, kCoverCanvasHeight, "repeated down", "cut at the bottom")}) {
        if (*part) fill += (fill.empty() ? "" : ", ") + std::string(part);
    }
    const std::string canvas =
        std::to_string(kCoverCanvasWidth) + "x" + std::to_string(kCoverCanvasHeight) + " canvas";
    // A GIF narrower and taller than the canvas gives "repeated across, cut at the bottom on the
    // ... canvas". Only a non-icon matching both sides leaves `fill` empty, since an icon starts
    // with its own words.
    return fill.empty() ? "fills the " + canvas + " exactly" : fill + " on the " + canvas;
}

IconReport ReportIcon(ByteView bytes) {
    IconReport report;
    if (bytes.empty()) return report;
    const std::vector<IconDirectoryEntry> entries = ReadIconDirectory(bytes);
    if (entries.empty()) {
        report.problem = IsIconFormat(RecognisePictureFormat(bytes))
                             ? "the icon file's directory of images is damaged"
                             : "it is not an icon file (.ico)";
        return report;
    }
    // Each entry adds one image, damaged ones included with zero sizes, so the indices chosen from
    // `entries` below also fit `report.images`.
    for (const IconDirectoryEntry& entry : entries) {
        IconImageInfo info;
        IconImageReport image;
        image.usable = ReadIconImageInfo(entry.image, info);
        if (image.usable) {
            image.width = std::uint32_t(info.width);
            image.height = std::uint32_t(info.height);
            image.bitCount = info.bitCount;
            image.png = info.png;
        }
        report.images.push_back(image);
    }
    report.large = ChooseLargeIconEntry(entries);
    report.small = ChooseSmallIconEntry(entries);
    // One usable choice is enough to leave `problem` empty. The message counts images from 1, so
    // index 0 reads as "image 1".
    if (!report.images[*report.large].usable && !report.images[*report.small].usable)
        report.problem = "the images the window takes (image " + std::to_string(*report.large + 1) + " and image " +
                         std::to_string(*report.small + 1) + ") are damaged";
    return report;
}

std::string IconImageText(const IconImageReport& image) {
    if (!image.usable) return "damaged";
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    return image.png ? size + " PNG" : size + ", " + std::to_string(image.bitCount) + " bits";
}

void CheckPictures(const PackageValues& values, const FieldLabel& label, bool strict, ValueProblems& problems) {
    std::vector<std::string> lines;
    const CoverReport cover = ReportCover(values[PackageField::CoverBytes]);
    if (!cover.problem.empty())
        lines.push_back(label(PackageField::CoverBytes) + ": the installer will show a plain canvas: " + cover.problem);
    // Not an icon file at all: neither the window nor the file's icon takes it. A
    // damaged icon file is refused by the build (Windows would not take it
    // as the file's icon); --strict refuses it here already.
    const IconReport icon = ReportIcon(values[PackageField::IconBytes]);
    const bool iconFile = IsIconFormat(RecognisePictureFormat(values[PackageField::IconBytes]));
    if (!icon.problem.empty())
        lines.push_back(label(PackageField::IconBytes) +
                        (iconFile ? ": the window will show the installer's own icon: "
                                  : ": the window and the installer file keep the stub's own icon: ") +
                        icon.problem);
    for (std::string& line : lines) {
        if (strict)
            problems.errors.push_back(std::move(line) + " (an error with --strict)");
        else
            problems.warnings.push_back(std::move(line));
    }
}

}  // namespace sfx::packer
