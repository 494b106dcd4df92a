// `build --sign COMMAND`: the written installer signed by the user's own
// signer, read back, and only then put in place.
#pragma once

#include <functional>
#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

class InstallerFile;

// Why the installer cannot be signed beside `output` with this system's
// shell (a path cmd.exe cannot quote); empty when it can.
std::string SignFolderProblem(const std::string& output);

// Moves the written and checked installer into a private folder beside
// `output`, runs `command` on it there, and checks what the command left:
// `checkPackage` reads the package back as the installer does, and the file
// must carry a signature whose hash is the file's. Then the signed file
// replaces `output`. On any failure `output` is untouched and the folder is
// gone with all the command wrote there; `error` starts with `option`, the
// option as messages name it.
bool SignIntoPlace(InstallerFile& installer, const std::string& command, const std::string& option,
                   const std::string& output, const std::function<bool(ByteView, std::string&)>& checkPackage,
                   std::string& error);

}  // namespace sfx::packer
