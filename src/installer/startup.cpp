/*
 * Splits a path at its last backslash, dropping it; without one the first part is empty.
 */
#include "installer/startup.h"

namespace sfx {

ModulePathParts SplitModulePath(ByteView modulePath) {
    const std::size_t separator = modulePath.rfind('\\');
    if (separator == ByteView::npos) return {AnsiText(), AnsiText(modulePath)};
    return {AnsiText(modulePath.substr(0, separator)), AnsiText(modulePath.substr(separator + 1))};
}

}  // namespace sfx
