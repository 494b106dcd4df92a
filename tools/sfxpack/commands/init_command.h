// `sfxpack init [FOLDER]`: a commented package file to start from.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace sfx::packer {

// The package file init writes: every key, the optional ones commented out.
std::string_view StarterPackageFile();

// Writes FOLDER/sfxkit.toml, never over anything there. Returns the exit
// status (0 written, 1 refused).
int WriteStarterPackageFile(const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace sfx::packer
