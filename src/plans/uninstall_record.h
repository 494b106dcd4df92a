// The uninstall record: what one installation wrote, carried by the
// uninstaller as a package of its own (InstallData and its check text,
// appended to the stub as an installer's package is).
//
// Its fields: SoftwareName, ProcessesToEnd and UninstallSettings as the
// installer's package had them, and UninstallRecord, key=value CR LF lines
// (see uninstall_settings.h) in this order:
//
//   folder=C:\Program Files\          the target folder, absolute, ending in "\"
//   key=HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<SoftwareName>
//   shortcut=C:\Users\me\Desktop\App.lnk   the desktop link (with program, or neither)
//   program=C:\Program Files\App\App.exe   what the link points at, inside folder
//   file=App\App.exe                  one per extracted file, relative to folder
//   dir=App\                          one per extracted or made folder, ending in "\"
//
// file and dir lines come in any order after the others. Anything else is damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plans/uninstall_settings.h"
#include "package/byte_source.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "package/package_scan.h"
#include "utils/bytes.h"

namespace sfx {

// Where the uninstall entry lives: the machine's list (an elevated install)
// or the user's.
enum class UninstallKeyRoot { Machine, User };

struct UninstallRecord {
    AnsiText softwareName;
    AnsiText processesToEnd;
    AnsiText settingsText;        // the installer's settings field, as it was
    UninstallSettings settings;   // read from settingsText by LoadUninstallRecord
    AnsiText folder;              // absolute, ends in "\"
    UninstallKeyRoot keyRoot = UninstallKeyRoot::Machine;
    AnsiText shortcut;            // empty when no link was written
    AnsiText program;             // empty exactly when shortcut is
    std::vector<AnsiText> files;  // relative to folder
    std::vector<AnsiText> dirs;   // relative to folder, each ending in "\"
};

// SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<softwareName>
AnsiText UninstallKeyPath(ByteView softwareName);
// "HKLM" or "HKCU".
ByteView UninstallKeyRootName(UninstallKeyRoot root);

// The UninstallRecord field's value. It is not checked: build it from what
// the installation really wrote.
AnsiText UninstallRecordText(const UninstallRecord& record);
// Reads the field's value into the folder, key root, link and path members
// of `record`, whose softwareName must already be set (the key must name
// exactly it). False when anything is malformed; `record` is then undefined.
bool ParseUninstallRecordText(ByteView text, UninstallRecord& record);

// The uninstaller and its record are two files in the software's folder:
// uninstall.exe, the stub carrying a package whose one field,
// UninstallRecordFile, names the record's file, and that file, which holds
// the record's package as it is (no stub, no trailer). The uninstaller is
// the same for every installation, so it can be signed when it is packed.
inline constexpr ByteView kUninstallRecordFileName = "uninstall.dat";
// The uninstaller's own package.
ByteBuffer BuildUninstallerPackage(ByteView salt);
// The stub with that package: the uninstaller's image, before any signing.
bool BuildUninstallerImage(ByteView stub, ByteView salt, std::string& image, std::string& error);

// A record's package is copied whole: a larger one is damaged.
inline constexpr std::uint64_t kLargestRecordPackage = kLargestCopiedField;

// Which file an uninstaller takes its record from, judged by what it is,
// not by its name alone.
// A final path as Windows reports it for an open handle ("\\?\C:\x",
// "\\?\UNC\host\share\x") in the form paths are compared in ("C:\x",
// "\\host\share\x"); other forms unchanged.
AnsiText PathOfFinalName(ByteView finalName);

// What an opened record file is, read from a handle opened on the file
// itself (a link at its end not followed).
struct RecordFileFacts {
    bool isDirectory = false;
    bool isReparsePoint = false;
    std::uint32_t linkCount = 0;
    std::uint64_t size = 0;
    // The handle's final path, as PathOfFinalName gives it.
    AnsiText finalPath;
};

// True only for a plain file with one name, no larger than a record package
// may be, whose final path is the record file's name directly inside
// `folder` (the final path of the folder the uninstaller lies in, with or
// without a trailing "\"; names compared without ASCII case).
bool IsUsableRecordFile(const RecordFileFacts& facts, ByteView folder);

// `path` with "/" made "\" and doubled separators made one (a share's
// leading "\\" stays), character-wise: the spelling the record takes.
AnsiText WithBackslashes(ByteView path);

// The record's package, written with the package writer.
ByteBuffer BuildUninstallRecordPackage(const UninstallRecord& record, ByteView salt);
// The same, read back with LoadUninstallRecord: false when the uninstaller
// would not take it exactly as `record` is.
bool BuildReadableRecordPackage(const UninstallRecord& record, ByteView salt, ByteBuffer& package);
// Verifies and reads a record package: Incomplete when its check text does
// not match, Damaged when it is larger than kLargestRecordPackage or a field
// is malformed (the name, the settings, which must ask for the entry, or the
// record), Loaded otherwise.
PackageLoadResult LoadUninstallRecord(ByteView package, ByteView salt, UninstallRecord& record);
// The record an uninstaller's file carries, read as the uninstaller reads it.
PackageLoadResult LoadUninstallRecord(ByteSource& image, ByteView salt, UninstallRecord& record);
// The same from the scan of the file's package already made (the stub's own
// start-up scan): only the record's four fields are copied out.
PackageLoadResult LoadUninstallRecordFromScan(ByteSource& image, const PackageScan& scan, ByteView salt,
                                              UninstallRecord& record);

}  // namespace sfx
