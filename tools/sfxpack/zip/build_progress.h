// The one line that `sfxpack build` keeps up to date on a terminal while it
// packs a folder: bytes and files done.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace sfx::packer {

struct ProgressCounts {
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
};

// Called as packing goes on, as often as a piece of a file is read.
using ProgressReport = std::function<void(const ProgressCounts&)>;

// e.g. "packing: 312.5 MiB of 1.0 GiB (31%), 1204 of 3850 files".
std::string ProgressLine(const ProgressCounts& counts);

// Draws ProgressLine over itself with '\r', at most ten times a second (and
// when the last file is done), and wipes it when finished, so that what is
// printed next starts on a clean line.
class ProgressDisplay {
public:
    explicit ProgressDisplay(std::ostream& out) : out_(out) {}
    ~ProgressDisplay() { Finish(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void Update(const ProgressCounts& counts);
    void Finish();

private:
    std::ostream& out_;
    std::size_t shownWidth_ = 0;  // 0: nothing on the line
    std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace sfx::packer
