// The default install folder, asking the real file system and registry.
#pragma once

#include "system/default_folder.h"

namespace sfx {

// True when `path` names an existing file or folder, "*" and "?" taken as
// themselves; a relative path is taken against the current directory.
bool PathExists(const AnsiText& path);

AnsiText FindDefaultInstallFolder(ByteView softwareName);

}  // namespace sfx
