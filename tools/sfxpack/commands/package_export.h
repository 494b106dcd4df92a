// `sfxpack extract --all`: a package's values as the files and the package
// file that `sfxpack build` makes the same installer from again.
#pragma once

#include <string>
#include <vector>

#include "package/package_scan.h"
#include "utils/bytes.h"

namespace sfx::packer {

// `name` in `folder`, with the separator the folder's path uses.
std::string JoinPath(const std::string& folder, const std::string& name);

// A new file holding `bytes` (or, with `replace`, one that may replace a
// file there); false with a reason when it cannot be written.
bool WriteNewFile(const std::string& path, ByteView bytes, std::string& error, bool replace = false);

// Writes into `folder` the archive (archive.zip), the texts as UTF-8 files,
// the pictures, and sfxkit.toml naming them all, with `installerName` as
// its output; `installer` is the whole file, whose version resource gives
// version and publisher when the package has no uninstall settings. The
// uninstaller the installer carries is not written: build makes it again.
// `notes` tell where a rebuild would differ (a text whose line ends or bytes
// UTF-8 does not keep, a signature). Files there are replaced only with `replace`.
bool ExportPackage(const PackageContents& package, ByteView installer, const std::string& installerName,
                   const std::string& folder, bool replace,
                   std::vector<std::string>& notes, std::string& error);

}  // namespace sfx::packer
