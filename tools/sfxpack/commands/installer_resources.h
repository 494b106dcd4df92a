// The installer file's own icon and version resource, from the build's
// values: the stub as it goes into the installer, its resources rewritten.
#pragma once

#include <string>
#include <vector>

#include "commands/build_command.h"
#include "package/package_layout.h"
#include "pe/resource_tree.h"
#include "utils/bytes.h"

namespace sfx::packer {

// The texts that describe the file, code page 936 as the package has them;
// each is set only when given.
struct FileTexts {
    std::optional<AnsiText> name, version, publisher;
};

// `stub` with the package's icon (an icon or cursor file; other pictures
// leave the stub's icon, with a warning of the picture check) and a version
// resource when any of name, version and publisher is given; the stub as it
// is when neither. `written` gets what was put in, for the read-back check.
// False with one line naming the option at fault (an icon Windows would not
// take, a stub whose layout cannot take new resources).
bool PrepareInstallerStub(const BuildRequest& request, ByteView icon, const FileTexts& texts, ByteBuffer& stub,
                          std::vector<ResourceEntry>& written, std::string& error);

}  // namespace sfx::packer
