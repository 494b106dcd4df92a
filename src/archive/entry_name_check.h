// Whether an entry's name may be written under the target folder. Names come
// from the archive, so they must not reach outside it, a device or a stream.
#pragma once

#include "utils/bytes.h"

namespace sfx {

// A component (between '\' separators) that is exactly "..".
bool HasParentComponent(ByteView name);
// A colon (drive or stream), a component of only dots and blanks other than
// ".", or a component naming a device (CON, NUL, COM1, aux.txt, "LPT1 ", ...).
bool HasUnsafeComponent(ByteView name);
// True when `fullPath` names something inside `fullFolder`, both as the
// system's full-path call gives them.
bool LiesInsideFolder(ByteView fullFolder, ByteView fullPath);

}  // namespace sfx
