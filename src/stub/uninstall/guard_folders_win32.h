// The folders an uninstaller never removes or reaches into, whatever its
// record says: the system's special folders, every profile and the folders
// holding them, and every drive root.
#pragma once

#include <vector>

#include "utils/bytes.h"

namespace sfx {

// Each absolute, code page 936; `installationFolder`'s own root among them.
std::vector<AnsiText> SystemGuardFolders(ByteView installationFolder);

}  // namespace sfx
