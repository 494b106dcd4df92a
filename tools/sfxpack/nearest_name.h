// Suggestions for mistyped option and key names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sfx::packer {

// The known name nearest to `given`, leading dashes and letter case aside:
// the one name that `given` begins, else the name fewest edits away, when
// a third of it at most is mistyped (always one letter) and some of it stays
// (never one letter for another); the longer name on a tie. Empty otherwise.
std::string NearestName(std::string_view given, const std::vector<std::string_view>& known);

// "; did you mean X?" for the nearest known name, or nothing.
std::string DidYouMean(std::string_view given, const std::vector<std::string_view>& known);

}  // namespace sfx::packer
