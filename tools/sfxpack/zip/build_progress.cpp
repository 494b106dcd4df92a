/*
 * Formats byte and file counts as one status line and keeps redrawing it in place on a stream.
 * Update decides whether to draw, ProgressLine builds the text and Finish blanks the line. The
 * width of the last drawing ties them together: it tells Update how much old text to cover and
 * Finish whether there is anything to wipe.
 */
#include "zip/build_progress.h"

#include <cstdio>

namespace sfx::packer {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string SizeShown(std::uint64_t bytes) {
    constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = double(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace

std::string ProgressLine(const ProgressCounts& counts) {
    // With no bytes to pack, as when all files are empty, this gives 100 instead of dividing by
    // zero.
    const std::uint64_t percent = counts.bytesTotal == 0 ? 100 : counts.bytesDone * 100 / counts.bytesTotal;
    return "packing: " + SizeShown(counts.bytesDone) + " of " + SizeShown(counts.bytesTotal) + " (" +
           std::to_string(percent) + "%), " + std::to_string(counts.filesDone) + " of " +
           std::to_string(counts.filesTotal) + " files";
}

void ProgressDisplay::Update(const ProgressCounts& counts) {
    const auto now = std::chrono::steady_clock::now();
    const bool last = counts.filesDone == counts.filesTotal;
    // The first drawing and the last file's are exempt from the interval, so the final counts show
    // however soon they come.
    if (shownWidth_ != 0 && !last && now - lastDrawn_ < kRedrawInterval) return;
    lastDrawn_ = now;
    const std::string line = ProgressLine(counts);
    // Blanks wipe what a longer line before left.
    out_ << '\r' << line << std::string(shownWidth_ > line.size() ? shownWidth_ - line.size() : 0, ' ') << std::flush;
    shownWidth_ = std::max(line.size(), std::size_t(1));
}

void ProgressDisplay::Finish() {
    if (shownWidth_ == 0) return;
    out_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
    shownWidth_ = 0;
}

}  // namespace sfx::packer
