// The installer's own executable file, mapped read-only for the whole process.
#pragma once

#include "utils/bytes.h"

namespace sfx {

// The bytes of this process's executable file, or an empty view when it
// cannot be opened. The view stays valid until the process ends.
ByteView MapOwnExecutable();

}  // namespace sfx
