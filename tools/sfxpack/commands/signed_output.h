// `build --sign COMMAND`: the uninstaller the installer carries, then the
// written installer, signed by the user's own signer, read back, and only
// then used.
#pragma once

#include <functional>
#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

class InstallerFile;

// Why the installer cannot be signed beside `output` with this system's
// shell (a path cmd.exe cannot quote); empty when it can.
std::string SignFolderProblem(const std::string& output);

// Reads a signed file's package back as the stub does; false with the reason.
using SignedFileCheck = std::function<bool(ByteView, std::string&)>;

// Moves the written and checked installer into a private folder beside
// `output`, runs `command` on it there, and checks what the command left:
// `checkPackage` reads the package back as the installer does, and the file
// must carry a signature whose hash is the file's. Then the signed file
// replaces `output`. On any failure `output` is untouched and the folder is
// gone with all the command wrote there; `error` starts with `option`, the
// option as messages name it.
bool SignIntoPlace(InstallerFile& installer, const std::string& command, const std::string& option,
                   const std::string& output, const SignedFileCheck& checkPackage, std::string& error);

// The same for the uninstaller's image, before the installer is written:
// written as uninstall.exe into a private folder beside `output`, signed
// there, checked alike, and read back into `image`. On any failure the
// folder is gone with all the command wrote there, and `error` (starting
// with `option`) says that no installer was written.
bool SignUninstallerImage(ByteBuffer& image, const std::string& command, const std::string& option,
                          const std::string& output, const SignedFileCheck& checkPackage, std::string& error);

}  // namespace sfx::packer
