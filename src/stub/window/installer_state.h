// The one per-process record of the installer, touched only on the GUI thread.
#pragma once

#include <cstdint>

#include "plans/uninstall_settings.h"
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
    // The package's field as it is (the uninstall record keeps a copy) and
    // what it asks for; not requested when the package has no such field.
    AnsiText UninstallSettingsText;
    UninstallSettings Uninstall;
    // Where the uninstaller's image lies in the installer's file, escaped
    // (see tag_escape.h); empty without the uninstall entry.
    ByteRange UninstallerImage;
    std::int32_t InstallSucceeded = 0;
    AnsiText TargetFolder;
};

// Releases the package fields and TargetFolder.
void ReleaseInstallerState(InstallerState& state);

}  // namespace sfx
