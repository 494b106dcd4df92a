// The default install folder, asking the real file system and registry.
#pragma once

#include "system/default_folder.h"

namespace sfx {

// True when the directory search finds an entry for `path` (file or folder);
// a relative path is taken against the current directory.
bool PathExists(const AnsiText& path);

AnsiText FindDefaultInstallFolder(ByteView softwareName);

}  // namespace sfx
