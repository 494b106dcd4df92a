#include "stub/process/process_parts.h"

#include "utils/cp936.h"

namespace sfx {

ModulePathParts SplitModulePath(ByteView modulePath) {
    // Character-wise: a double-byte character may end in 0x5C.
    const std::size_t separator = FindLastCharacter(modulePath, '\\');
    if (separator == ByteView::npos) return {AnsiText(), AnsiText(modulePath)};
    return {AnsiText(modulePath.substr(0, separator)), AnsiText(modulePath.substr(separator + 1))};
}

}  // namespace sfx
