// `sfxpack extract`: an installer's archive, or a plain ZIP archive, written
// into a folder by the installer's own extraction code.
#pragma once

#include <ostream>
#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

struct ExtractRequest {
    std::string file;    // UTF-8: an installer or a ZIP archive
    std::string folder;  // UTF-8
    ByteBuffer salt;
    bool showProgress = false;  // draw a bar on `out`
    bool force = false;         // extract into a folder that holds something
    // An installer's archive into folder/files, and beside it the package's
    // values with a package file that rebuilds it.
    bool all = false;
};

// 0 when the extraction's result is 1; otherwise 1, with one line on `err`
// naming the result code or the reason; 2, before anything is written, for
// a folder that holds something (unless `force`), a path code page 936
// cannot hold, or an installer whose package is missing or cut short.
int ExtractInstallerOrArchive(const ExtractRequest& request, std::ostream& out, std::ostream& err);

}  // namespace sfx::packer
