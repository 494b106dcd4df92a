// The texts the installer acts on (the software name, the program to start,
// the desktop link, the programs to end), judged at pack time by the
// installer's own splitting and resolving code, so that a mistake shows here
// and not on a user's Windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "checks/archive_check.h"
#include "package/package_writer.h"

namespace sfx::packer {

struct ValueProblems {
    std::vector<std::string> errors;    // one line each: the build stops
    std::vector<std::string> warnings;  // one line each: the build goes on
};

// The option or package-file key that gave a field, for messages.
using FieldLabel = std::function<std::string(PackageField)>;

// What the values' form tells without the archive: errors only, every one.
void CheckValueForms(const PackageValues& values, const FieldLabel& label, ValueProblems& problems);

// What needs the archive: whether the program to start and the link's
// target are in it, as the installer will resolve them, which items the
// installer will fill in itself, that nothing of the archive lies where
// the installer writes its uninstaller, and (last) whether its files stay
// together in one folder of the install folder.
void CheckValuesAgainstArchive(const PackageValues& values, const std::vector<ZipEntry>& entries,
                               const FieldLabel& label, ValueProblems& problems);

}  // namespace sfx::packer
