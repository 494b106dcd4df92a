// The temporary copy the uninstaller continues from: its file name, and
// which copies left by earlier runs the next hand-over removes. On Windows a
// running program's file cannot be deleted, so whichever of the original and
// its copy ends last leaves the copy's file behind.
#pragma once

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

// sfx<12 lower-case hex digits>.tmp, the digits the first of `token`'s.
AnsiText TemporaryCopyName(ByteView token);
// Exactly that form: no other case, length or ending.
bool IsTemporaryCopyName(ByteView name);

// What an entry of the copy folder is, read from a handle opened on the
// entry itself (a link at its end not followed).
struct CopyFolderEntry {
    bool isDirectory = false;
    bool isReparsePoint = false;
    std::uint32_t linkCount = 0;
    // Its owner is the one this process gives its own copy.
    bool ownedAsOwnCopy = false;
    // The handle's final path, as PathOfFinalName gives it.
    AnsiText finalPath;
};

// True only for a plain file with one name, owned as this process's copy
// would be, whose final path is a copy's name directly inside `copyFolder`
// (the copy folder's final path, with or without a trailing "\").
bool IsLeftoverCopy(const CopyFolderEntry& entry, ByteView copyFolder);

}  // namespace sfx
