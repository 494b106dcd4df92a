// The installer's own executable file, open for reading for the whole process.
#pragma once

#include "package/byte_source.h"

namespace sfx {

// The bytes of this process's executable file through bounded views, or null
// when it cannot be opened. The source lives until the process ends.
ByteSource* OwnExecutableImage();

}  // namespace sfx
