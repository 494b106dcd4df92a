// The uninstaller an installer carries (build --uninstall): the stub with its
// own file resources and the uninstaller's package, its checksum set and read
// back before it is escaped into the installer's package; and what inspect
// makes of the one an installer carries.
#pragma once

#include <string>

#include "commands/installer_resources.h"
#include "signing/authenticode.h"
#include "utils/bytes.h"

namespace sfx::packer {

// Why `image` is not the uninstaller sfxpack writes, read as the stub reads
// its own file: it carries no package, its check text does not verify with
// `salt`, or its package is not the uninstaller's (the record file's name,
// uninstall.dat, and nothing else). Empty when it is.
std::string UninstallerPackageProblem(ByteView image, ByteView salt);

// The uninstaller's image: `stub` (as given, before the installer's own
// resources went in) with PrepareStubFile's resources for the uninstaller,
// the uninstaller's package, and the checksum of the whole image; read back
// as the installer is (headers, checksum, resources, package). False with
// one line naming the option at fault.
bool MakeUninstallerImage(const BuildRequest& request, ByteView stub, ByteView icon, const FileTexts& texts,
                          ByteBuffer& image, std::string& error);

// The uninstaller an installer's package carries, as inspect reports it.
struct UninstallerReport {
    std::size_t escapedSize = 0;
    bool decodes = false;        // the escape takes every '<' back
    ByteBuffer image;            // decoded
    std::string packageProblem;  // UninstallerPackageProblem's
    SignatureReport signature;
};
UninstallerReport ReportUninstaller(ByteView escaped, ByteView salt);
// Why the installer would write no usable uninstaller; empty when it would
// (its signature, if any, holds for its bytes).
std::string UninstallerProblem(const UninstallerReport& report);

}  // namespace sfx::packer
