// The text of `sfxpack --help` (every command) and of `sfxpack COMMAND --help`.
#pragma once

#include <string>
#include <string_view>

namespace sfx::packer {

// The usage and options of `command`, or of every command when it is empty;
// empty for a command there is not.
std::string HelpText(std::string_view command);

}  // namespace sfx::packer
