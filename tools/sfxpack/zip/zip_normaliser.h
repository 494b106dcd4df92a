// Rewriting a ZIP archive into one the installer installs whole, as Info-ZIP
// unzip would extract it: every entry's compressed data copied as it is, no
// data or comment around the archive, a folder entry before every file whose
// folder has none, names as code page 936 paths without "." parts and with
// '/' separators, and no UTF-8 flag or Unicode Path field left.
#pragma once

#include <ioapi.h>

#include <cstdint>
#include <string>

#include "checks/archive_check.h"
#include "utils/bytes.h"

namespace sfx::packer {

struct NormaliseReport {
    std::size_t entryCount = 0;      // in the rewritten archive
    std::size_t addedFolders = 0;    // folder entries the archive lacked
    std::size_t markedFolders = 0;   // names ending in '/' without folder attributes
    std::size_t convertedNames = 0;  // UTF-8 names stored as code page 936
    std::uint64_t droppedLeadingBytes = 0;
    bool droppedComment = false;

    // What changed, in one line.
    std::string Describe() const;
};

// Whether the installer needs `listing`'s archive rewritten (see above);
// `installProblem` is what FindInstallProblem says of it as it is.
bool NeedsNormalising(const ZipListing& listing, const std::string& installProblem);

// Rewrites the archive into the file that `output` (minizip file functions)
// writes, with ZIP64 records only where it needs them; FindUnfixableProblem
// must have passed it. False, with a reason, only when the result cannot be
// made (a failed write among them).
bool NormaliseZip(ByteView archive, const ZipListing& listing, zlib_filefunc64_def output, NormaliseReport& report,
                  std::string& error);

}  // namespace sfx::packer
