// The one per-process record of the installer, touched only on the GUI thread.
#pragma once

#include <cstdint>

#include "package/byte_source.h"
#include "utils/bytes.h"

namespace sfx {

struct InstallerState {
    std::uint32_t OwnProcessId = 0;
    AnsiText LicenceTitle;
    AnsiText LicenceText;
    ByteBuffer IconBytes;
    ByteBuffer CoverBytes;
    // Where the archive lies in the installer's own file: it is never copied whole.
    ByteRange ArchiveBytes;
    AnsiText AgreementTitle;
    AnsiText AgreementText;
    AnsiText RunAfterInstall;
    AnsiText ProcessesToEnd;
    AnsiText ShortcutSpec;
    AnsiText SoftwareName;
    AnsiText HelpPageAddress;
    std::int32_t InstallSucceeded = 0;
    AnsiText TargetFolder;
};

// Releases the package fields and TargetFolder.
void ReleaseInstallerState(InstallerState& state);

}  // namespace sfx
