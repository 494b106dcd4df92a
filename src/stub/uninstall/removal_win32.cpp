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

AnsiText FinalPathOfHandle(HANDLE handle) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return PathOfFinalName(Cp936Of(name));
        }
        name.resize(length + 1);
    }
}

UniqueFile OpenForRemoval(ByteView path, bool followLink, DWORD access) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return UniqueFile(CreateFileW(WideOf(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, flags, nullptr));
}

AnsiText FinalPathOf(ByteView path) {
    const UniqueFile opened = OpenForRemoval(path, true, FILE_READ_ATTRIBUTES);
    return opened ? FinalPathOfHandle(opened.get()) : AnsiText();
}

InstallationRemover::InstallationRemover(ByteView folder, const std::vector<AnsiText>& guardFolders) {
    const UniqueFile opened = OpenForRemoval(folder, true, FILE_READ_ATTRIBUTES);
    if (!opened) {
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
    const UniqueFile opened = OpenForRemoval(path, false, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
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
    if (!guard_->Allows(finalPath, folder && !isLink)) return RemovalResult::Guarded;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(opened.get(), FileBasicInfo, &basic, sizeof basic);
    }
    if (MarkForDeletion(opened.get(), true)) return RemovalResult::Removed;
    return GetLastError() == ERROR_DIR_NOT_EMPTY ? RemovalResult::NotEmpty : RemovalResult::Failed;
}

}  // namespace sfx
