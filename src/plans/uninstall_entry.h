// What an installation that asks for an uninstall entry writes besides its
// files: the record's file and folder lists, taken from the archive's
// entries as the extraction judges their names, the uninstaller's place, and
// the values of the software's key in the system's uninstall list.
#pragma once

#include <cstdint>
#include <vector>

#include "plans/uninstall_record.h"
#include "plans/uninstall_settings.h"
#include "system/registry_value.h"
#include "utils/bytes.h"

namespace sfx {

// One entry of the archive as its directory lists it.
struct ArchiveEntry {
    AnsiText name;  // code page 936, as stored
    bool folder = false;
    std::uint64_t size = 0;  // uncompressed bytes
};

// Every entry of the archive at `archivePath`; false when it cannot be read whole.
bool ListArchiveEntries(const char* archivePath, std::vector<ArchiveEntry>& entries);

struct InstalledEntries {
    std::vector<AnsiText> files;  // relative to the target folder, in archive order
    std::vector<AnsiText> dirs;   // each ending in "\"
    std::uint64_t fileBytes = 0;  // of the files listed, saturated
};

// The paths the extraction wrote (JudgeEntryName's path of each entry it
// accepts): every file once and every level of every folder entry once,
// letter case ignored as Windows does (the first spelling stays, the last
// entry's size counts). Only folder entries make folders. `leftOut` (the
// uninstaller, which removes itself) is not listed.
InstalledEntries JudgeInstalledEntries(const std::vector<ArchiveEntry>& entries, ByteView leftOut);

// <SoftwareName>\ relative to the target folder.
AnsiText SoftwareFolderName(ByteView softwareName);
// <SoftwareName>\uninstall.exe relative to the target folder.
AnsiText UninstallerRelativePath(ByteView softwareName);

// The target folder as the record names it: `fullFolder` (the system's full
// path of it) with WithBackslashes' separators, ending in "\".
AnsiText RecordFolderOf(ByteView fullFolder);
// The link's target as the record names it: `targetPath`, planned under
// `targetFolder` as given, moved under `recordFolder` with WithBackslashes'
// separators; empty when it does not lie under `targetFolder`.
AnsiText RecordedProgramOf(ByteView targetPath, ByteView targetFolder, ByteView recordFolder);

// Adds to `record` what `earlier`, the record of an earlier installation of
// the same software into the same folder (names and folders compared as
// Windows compares them), lists and `record` does not: its files and
// folders, and its link when this installation made none. Every path is
// listed once, letter case ignored. False, and nothing added, when `earlier`
// is another installation's.
bool MergeEarlierRecord(UninstallRecord& record, const UninstallRecord& earlier);

// KiB, rounded up; at most what a REG_DWORD holds.
std::uint32_t EstimatedSizeKiB(std::uint64_t bytes);
// YYYYMMDD.
AnsiText InstallDateText(int year, int month, int day);

struct UninstallEntryFacts {
    ByteView softwareName;
    ByteView version;          // empty when the package gives none
    ByteView publisher;        // the same
    ByteView uninstallerPath;  // absolute
    ByteView softwareFolder;   // absolute, ending in "\"
    ByteView program;          // absolute; empty when none was planned
    std::uint64_t installedBytes = 0;
    ByteView installDate;      // YYYYMMDD
};

// The software key's values in the order they are written. An empty version
// or publisher is Absent, so a value an earlier installation wrote goes.
std::vector<RegistryValue> UninstallEntryValues(const UninstallEntryFacts& facts);

}  // namespace sfx
