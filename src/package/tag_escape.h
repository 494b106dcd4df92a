// Bytes that may hold tags (a whole installer, say) carried as a field value.
//
// Every '<' is written as '<' NUL. No tag has NUL as its second byte, so the
// escaped bytes never hold a tag and a reader ends the value at its own
// closing tag; decoding takes every '<' NUL back to '<'.
#pragma once

#include "utils/bytes.h"

namespace sfx {

ByteBuffer EscapeTagBytes(ByteView bytes);
// False when a '<' is not followed by a NUL: the value was not escaped.
// `bytes` is left with what was decoded up to there.
bool UnescapeTagBytes(ByteView escaped, ByteBuffer& bytes);

}  // namespace sfx
