// Suggestions for mistyped option and key names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sfx::packer {

// The known name nearest to `given` (by edits, leading dashes aside), when
// it is near enough to be what was meant; empty otherwise.
std::string NearestName(std::string_view given, const std::vector<std::string_view>& known);

// "; did you mean X?" for the nearest known name, or nothing.
std::string DidYouMean(std::string_view given, const std::vector<std::string_view>& known);

}  // namespace sfx::packer
