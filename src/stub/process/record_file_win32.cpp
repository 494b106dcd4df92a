#include "stub/process/record_file_win32.h"

#include <string>

#include "package/integrity.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"

namespace sfx {

UniqueFile OpenSharingAll(ByteView path, bool followLink, DWORD access) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return UniqueFile(CreateFileW(WideOf(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, flags, nullptr));
}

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

AnsiText FinalPathOf(ByteView path) {
    const UniqueFile opened = OpenSharingAll(path, true, FILE_READ_ATTRIBUTES);
    return opened ? FinalPathOfHandle(opened.get()) : AnsiText();
}

bool ReadFileIdentity(ByteView path, bool followLink, BY_HANDLE_FILE_INFORMATION& identity) {
    const UniqueFile opened = OpenSharingAll(path, followLink, FILE_READ_ATTRIBUTES);
    return opened && GetFileInformationByHandle(opened.get(), &identity);
}

bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

RecordFileResult ReadUninstallRecordFile(ByteView path, bool forRemoval, UninstallRecord& record, UniqueFile& held) {
    held.reset();
    const AnsiText finalFolder = FinalPathOf(path.substr(0, FindLastCharacter(path, '\\')));
    // A folder opens too (to be known as one), and nothing is followed at the end.
    UniqueFile file(CreateFileW(WideOf(path).c_str(),
                                GENERIC_READ | (forRemoval ? DELETE : 0), FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? RecordFileResult::Missing
                                                                              : RecordFileResult::Damaged;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (finalFolder.empty() || !GetFileInformationByHandle(file.get(), &information))
        return RecordFileResult::Damaged;
    const RecordFileFacts facts{(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                                information.nNumberOfLinks,
                                (std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                                FinalPathOfHandle(file.get())};
    if (!IsUsableRecordFile(facts, finalFolder)) return RecordFileResult::Damaged;
    ByteBuffer package(std::size_t(facts.size), '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), package.data(), DWORD(package.size()), &read, nullptr) || read != package.size() ||
        LoadUninstallRecord(package, BuiltInPackageSalt(), record) != PackageLoadResult::Loaded)
        return RecordFileResult::Damaged;
    held = std::move(file);
    return RecordFileResult::Loaded;
}

}  // namespace sfx
