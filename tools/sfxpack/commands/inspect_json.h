// `sfxpack inspect --json`: what `inspect` prints, as one JSON object for
// tools: the fields (texts as UTF-8, byte fields as size and SHA-256), the
// check, the package's place, the signature, the archive's entries.
#pragma once

#include <ostream>
#include <string>

#include "commands/inspect_command.h"

namespace sfx::packer {

// Same results as InspectInstaller; the object goes to `out`, problems that
// leave no object to `err`.
InspectResult InspectInstallerAsJson(const std::string& path, ByteView salt, std::ostream& out, std::ostream& err);

}  // namespace sfx::packer
