// Portable pieces of the start sequence and the shutdown.
#pragma once

#include "utils/bytes.h"

namespace sfx {

struct ModulePathParts {
    AnsiText folder;          // without the trailing separator
    AnsiText executableName;  // the whole path when it has no separator
};

// Splits a module path at its last "\" character.
ModulePathParts SplitModulePath(ByteView modulePath);

// The registered shutdown routine; it runs at most once, whichever way out
// the process takes.
class ShutdownRoutine {
public:
    using Routine = void (*)();
    void Register(Routine routine) { routine_ = routine; }
    void RunOnce() {
        if (Routine routine = routine_) {
            routine_ = nullptr;
            routine();
        }
    }

private:
    Routine routine_ = nullptr;
};

}  // namespace sfx
