// The one per-process record of the installer, touched only on the GUI thread.
#pragma once

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

struct InstallerState {
    std::uint32_t OwnProcessId = 0;
    AnsiText LicenceTitle;
    AnsiText LicenceText;
    // Views into the installer's own mapped image, valid until the process ends.
    ByteView IconBytes;
    ByteView CoverBytes;
    ByteView ArchiveBytes;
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
