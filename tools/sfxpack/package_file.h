// Package files: the options of `sfxpack build` kept in a TOML file under
// version control, one key per option, paths relative to the file:
//   name = "Editor"
//   files = "dist"
//   licence = "licence.txt"
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sfx::packer {

// One option as the command line would give it ("--name", "-o", ...), and
// where the file gave it, as messages name it: "FILE:LINE: key".
struct OptionValue {
    std::string name;
    std::string value;
    std::string origin;
};

// The file's keys as options, paths resolved against the file's folder.
// False with one line naming the file, the line and the key at fault: an
// unknown key, a value that is not a string, a missing file, bad TOML.
bool ReadPackageFile(const std::string& path, std::vector<OptionValue>& options, std::string& error);

// Every key a package file takes, one spelling of each option.
std::vector<std::string_view> PackageFileKeys();

}  // namespace sfx::packer
