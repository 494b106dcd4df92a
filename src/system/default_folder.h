// The target folder proposed before the user picks one: the parent folder of
// an earlier installation found in the uninstall list, else Program Files.
#pragma once

#include "utils/bytes.h"

namespace sfx {

// The longest folder proposed without an earlier installation: Program
// Files (x86) is proposed wherever it exists, for either stub.
inline constexpr ByteView kProgramFilesX86Folder = "C:\\Program Files (x86)";

// Start position meaning "from the first byte".
constexpr int kFromFirstByte = 1;

// The text between the first `startMarker` at or after the 1-based
// `startPosition` (below 1 counts as 1) and the first `endMarker` after it,
// searched character-wise. `position` becomes the 1-based position behind the
// start marker, or -1 (with the empty text) when either marker is missing.
AnsiText TextBetween(ByteView text, ByteView startMarker, ByteView endMarker, int startPosition, bool ignoreCase,
                     int& position);

// What the proposal asks of the system; default_folder_win32.h binds it.
class FolderProbe {
public:
    virtual bool PathExists(const AnsiText& path) = 0;
    virtual int RegistryItemExists(int rootCode, const AnsiText& itemPath) = 0;
    virtual AnsiText ReadRegistryText(int rootCode, const AnsiText& itemPath) = 0;

protected:
    ~FolderProbe() = default;
};

// Who the folder is proposed to.
struct ProposalContext {
    // An elevated run takes the machine's uninstall list alone: any program
    // of the user can write the user's list, and an elevated install there
    // would put an administrator's uninstaller into a folder the user chose.
    // Without elevation no Program Files folder can be written.
    bool elevated = true;
    // The 64-bit stub installs into the native Program Files, not the (x86) one.
    bool nativeProgramFiles = false;
    // The user's own programs folder (%LOCALAPPDATA%\Programs), empty when unknown.
    AnsiText userPrograms;
};

// Never empty: an earlier installation's parent folder (with a trailing
// separator); without one, when not elevated, the user's programs folder;
// else "C:\Program Files (x86)" (32-bit stub), "C:\Program Files" or "C:\".
// The machine's uninstall list is asked first, the user's (when not
// elevated) when the machine's has no key for the software.
AnsiText FindDefaultInstallFolder(ByteView softwareName, FolderProbe& probe, const ProposalContext& context = {});

}  // namespace sfx
