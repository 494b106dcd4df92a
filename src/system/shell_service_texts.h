// The texts the shell services build: paths and the browser command line.
#pragma once

#include "utils/bytes.h"

namespace sfx {

// `path` ending in exactly one "\" of its own (a double-byte character
// ending in 0x5C is no separator); empty stays empty.
AnsiText WithTrailingSeparator(ByteView path);

// The folder a program is started in, and its link's working folder: the
// path up to and with its last "\" (character-wise); empty when it has none.
AnsiText ProgramFolderOf(ByteView program);

// The link file path: unchanged when it holds a "." anywhere, else + ".lnk".
AnsiText ShortcutFilePath(ByteView linkPath);

// One command-line argument that the usual command-line rules read back as
// exactly `argument`: quoted, inner quotes escaped, backslashes before a
// quote doubled.
AnsiText QuoteCommandArgument(ByteView argument);

// The address as it may be opened as a web page: an http:// or https://
// address unchanged; a bare host name (with optional port, path, query)
// behind "http://"; anything else empty, not to be opened: other schemes,
// local paths, and names the shell would first look up as a file in the
// current folder and run.
AnsiText WebPageAddress(ByteView address);

// The registered browser command cut at its first quoted "%1" (before the
// opening quote), else at its first %1, then a blank and the quoted address.
AnsiText BrowserCommandLine(ByteView registeredCommand, ByteView address);

}  // namespace sfx
