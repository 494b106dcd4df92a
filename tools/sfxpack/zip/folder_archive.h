// The ZIP archive that `--files DIR` packs: a folder entry for every folder,
// names in code page 936, entries in byte order of their names (a folder
// before its contents), so that equal inputs give equal bytes.
#pragma once

#include <ioapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checks/exclude_patterns.h"
#include "platform/platform.h"
#include "zip/build_progress.h"

#include "utils/bytes.h"

namespace sfx::packer {

// MS-DOS date (high half) and time (low half) of a moment, taken as UTC and
// held to the range MS-DOS dates can express.
std::uint32_t DosDateTime(std::int64_t unixTime);

struct SourceEntry {
    AnsiText zipName;   // code page 936, '/' separators, a folder ends with '/'
    std::string path;   // on disk
    std::string shown;  // relative UTF-8 name for messages
    bool folder = false;
    std::int64_t modifiedTime = 0;
    bool readOnly = false;
    bool hidden = false;
    std::uint64_t size = 0;
};

// What `--files` packs of a folder: its contents (not the folder itself), in
// the order they go into the archive.
struct FolderContents {
    std::vector<SourceEntry> entries;
    std::vector<std::string> leftOut;  // shown names of files not packed
    // What the exclude patterns left out: an excluded folder counts once,
    // its contents are never looked at.
    std::size_t excludedFiles = 0;
    std::size_t excludedFolders = 0;
};

// Lists and checks the contents of `folder`. The file at `output`, when it is
// among them (the installer of an earlier run), is not packed but named in
// `leftOut`; what `exclude` matches is left out unlooked at. False with a one-line reason for each thing that cannot be
// packed (links and other special files, names that code page 936 or
// Windows cannot hold or tell apart), or for an empty or unreadable folder.
bool CollectFolder(const std::string& folder, const std::string& output, const ExcludePatterns& exclude,
                   FolderContents& contents, std::string& error);

// Packs the collected contents into the file that `output` (minizip file
// functions) writes, one file's piece at a time. `fixedTime`, when set,
// replaces every modification time. ZIP64 records go in only where the
// archive needs them. `progress`, when set, hears of every piece packed.
bool WriteFolderArchive(const FolderContents& contents, std::optional<std::int64_t> fixedTime,
                        zlib_filefunc64_def output, std::size_t& entryCount, std::string& error,
                        const ProgressReport& progress = {});

}  // namespace sfx::packer
