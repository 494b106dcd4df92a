// The installer file's own icon and version resource, from the build's
// values: the stub as it goes into the installer, its resources rewritten;
// and the same for the uninstaller the installer carries.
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

// The file the resources describe: the installer (FileDescription the
// name, OriginalFilename the output's file name) or its uninstaller.
enum class StubFileRole { Installer, Uninstaller };

// What the uninstaller's FileDescription adds to the name: a blank and
// 卸载程序, code page 936.
inline constexpr ByteView kUninstallerDescription = " \xD0\xB6\xD4\xD8\xB3\xCC\xD0\xF2";
// The uninstaller's OriginalFilename: the name the installer writes it as.
inline constexpr const char* kUninstallerFileName = "uninstall.exe";

// `stub` with the package's icon (an icon or cursor file; other pictures
// leave the stub's icon, with a warning of the picture check) and a version
// resource when any of name, version and publisher is given; the stub as it
// is when neither. The uninstaller's has the same, but for FileDescription
// (`<name> 卸载程序`) and OriginalFilename (uninstall.exe). `written` gets
// what was put in, for the read-back check. False with one line naming the
// option at fault (an icon Windows would not take, a stub whose layout
// cannot take new resources).
bool PrepareStubFile(const BuildRequest& request, StubFileRole role, ByteView icon, const FileTexts& texts,
                     ByteBuffer& stub, std::vector<ResourceEntry>& written, std::string& error);

}  // namespace sfx::packer
