// `sfxpack inspect`: what an installer carries, read in place from the
// mapped file with the installer's own reader.
#pragma once

#include <ostream>
#include <string>

#include "package/package_scan.h"
#include "utils/bytes.h"

namespace sfx::packer {

class MappedFile;

// Maps `path` and finds its package; false with one line on `err` when the
// file cannot be read or holds no package.
bool OpenInstallerPackage(const std::string& path, MappedFile& file, ByteView& image, ByteView& package,
                          std::ostream& err);

// Which stub the installer carries, by its image's machine field, named as a
// winget manifest's Architecture: "x86" (sfxstub.exe), "x64" (sfxstub64.exe),
// or "unknown (machine 0xNNNN)".
std::string ArchitectureOf(ByteView image);

// Why an installer refuses a package whose uninstall settings do not parse.
inline constexpr const char* kMalformedSettings =
    "the uninstall settings are malformed (expected key=value lines ended by CR LF, one of them uninstall=1)";

// Why an installer refuses a package that asks for the entry without the
// uninstaller it would write.
inline constexpr const char* kUninstallWithoutUninstaller =
    "the package asks for the uninstall entry but carries no uninstaller to write (sfxpack build --uninstall "
    "puts one in)";

// Why an installer cannot make the uninstall entry its package asks for.
inline constexpr const char* kUninstallWithoutName =
    "the package gives no name, and the entry's key and the uninstaller, NAME\\uninstall.exe, are named after "
    "the software: every install would fail to write them";

struct SignatureReport;

// Whether an installer's signature lets it pass inspect: none at all, or one
// that reads and whose hash is the file's (or uses an algorithm sfxpack does
// not compute). Says nothing of trust: the certificate chain is not checked.
bool SignatureHolds(const SignatureReport& signature);

// Whether a package is an uninstaller's (it names its record file), which
// inspect reports as such: no archive, only the fields it has.
bool IsUninstallerPackage(const PackageContents& contents);

enum InspectResult { kInspectOk = 0, kInspectMismatch = 1, kInspectUnusable = 2 };

// Prints the fields, the check, the signature and the archive's entries to `out`. Ok when
// the check holds, the installer takes the settings (and can name the entry) and could install the archive, and
// the signature holds; Mismatch otherwise; Unusable (with one line on `err`) when there is no package.
InspectResult InspectInstaller(const std::string& path, ByteView salt, std::ostream& out, std::ostream& err);

}  // namespace sfx::packer
