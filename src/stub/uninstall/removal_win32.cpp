/*
 * Deletes files and empty folders through one open handle, so what was checked is what goes. The
 * constructor resolves the installation's folder and the guard folders to final paths once; each
 * removal then tests the final path of what it opened against them, clears a read-only attribute
 * and marks the handle for deletion. Until the folder is resolved, nothing is deleted.
 */
#include "stub/uninstall/removal_win32.h"

#include <windows.h>

#include <string>

#include "utils/cp936.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

InstallationRemover::InstallationRemover(ByteView folder, const std::vector<AnsiText>& guardFolders) {
    const UniqueFile opened = OpenSharingAll(folder, true, FILE_READ_ATTRIBUTES);
    if (!opened) {
        // A folder already gone makes later removals answer Missing, which the run does not count
        // as a failure; other errors leave guard_ empty, and removals answer Failed.
        folderMissing_ = IsMissing(GetLastError());
        return;
    }
    const AnsiText finalFolder = FinalPathOfHandle(opened.get());
    if (finalFolder.empty()) return;
    // A guarded folder that cannot be opened keeps its spelling.
    std::vector<AnsiText> finalGuards;
    for (const AnsiText& guard : guardFolders) {
        AnsiText finalGuard = FinalPathOf(guard);
        finalGuards.push_back(finalGuard.empty() ? guard : std::move(finalGuard));
    }
    guard_.emplace(finalFolder, finalGuards);
}

RemovalResult InstallationRemover::Remove(ByteView path, bool folder) const {
    if (folderMissing_) return RemovalResult::Missing;
    if (!guard_) return RemovalResult::Failed;
    const UniqueFile opened = OpenSharingAll(path, false, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!opened) return IsMissing(GetLastError()) ? RemovalResult::Missing : RemovalResult::Failed;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(opened.get(), &information)) return RemovalResult::Failed;
    const DWORD attributes = information.dwFileAttributes;
    const bool isLink = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    // A listed file that became a folder is not what the installation wrote.
    if (!folder && !isLink && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return RemovalResult::Failed;
    const AnsiText finalPath = FinalPathOfHandle(opened.get());
    if (finalPath.empty()) return RemovalResult::Failed;
    if (!guard_->IsInsideInstallation(finalPath)) return RemovalResult::Outside;
    // A folder link goes without its target, so it is checked like a file, without the test for
    // guarded folders below it.
    if (!guard_->Allows(finalPath, folder && !isLink)) return RemovalResult::Guarded;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        // Zero would leave the attributes unchanged: a file with only read-only set (0x1) comes to
        // 0 here.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(opened.get(), FileBasicInfo, &basic, sizeof basic);
    }
    if (MarkForDeletion(opened.get(), true)) return RemovalResult::Removed;
    // Marking a folder that has entries is refused, which serves as the emptiness test.
    return GetLastError() == ERROR_DIR_NOT_EMPTY ? RemovalResult::NotEmpty : RemovalResult::Failed;
}

}  // namespace sfx
