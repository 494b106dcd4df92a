// The sfxpack command line, callable in-process (main and the tests use it).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sfx {

// Runs one sfxpack command. `args` are UTF-8 and exclude the program name.
// Returns the exit status: 0 done, 1 refused or failed (inspect: the check
// does not hold), 2 usage error or unusable input. Never throws. All it
// writes to `out` and `err` has its control characters escaped
// (commands/shown_text.h), but for the progress drawings.
int RunSfxpack(std::vector<std::string> args, std::ostream& out, std::ostream& err);

// `build` draws its progress on `err` only when that is the standard error
// and a terminal; with `always`, on any `err` (tests look at the drawing so).
void DrawProgressAlways(bool always);

}  // namespace sfx
