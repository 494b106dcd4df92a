/*
 * Turns a finished installation into one that can be removed: it gathers what was installed into a
 * record, packs that record behind the installer's own stub to form the uninstaller, and then
 * writes the uninstall key. The order matters: an earlier uninstaller in the same folder is read
 * before it is overwritten, and the key comes last, so that it never names an uninstaller this run
 * failed to write. Failures come back as a result code, and nothing is reported to the user here.
 */
#include "stub/install/uninstall_entry_win32.h"

#include <windows.h>

#include <string>
#include <utility>

#include "package/self_image_win32.h"
#include "plans/uninstall_record.h"
#include "package/file_view_source_win32.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "utils/cp936.h"
#include "system/uninstall_key_win32.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// The target folder as the system gives its full path.
AnsiText FullFolderOf(ByteView folder) {
    const std::wstring wide = WideOf(folder);
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 2, full, nullptr);
    // On success the length leaves out the terminator; for a buffer too small it is the size
    // needed, terminator included. With 520 units, a path of 519 still fits, and anything from 520
    // up is refused instead of being cut short.
    if (length == 0 || length >= MAX_PATH * 2) return {};
    return RecordFolderOf(Cp936Of(std::wstring_view(full, length)));
}

// The record carried by the uninstaller at `path`, when it reads as its own uninstaller reads it.
bool ReadEarlierRecord(const AnsiText& path, UninstallRecord& earlier) {
    FileViewSource image;
    return image.Open(WideOf(path).c_str()) &&
           LoadUninstallRecord(image, BuiltInPackageSalt(), earlier) == PackageLoadResult::Loaded;
}

// The installer's stub with `package`: the uninstaller's bytes.
bool BuildUninstallerImage(ByteView package, std::string& image) {
    ByteSource* self = OwnExecutableImage();
    ByteBuffer stub;
    std::string error;
    // The order of the operands is the order of the work: the stub is copied only when the own
    // image is there, and assembled only once copied.
    return self && CopyInstallerStub(*self, stub) && AssembleInstallerImage(stub, package, image, error);
}

// A failed write leaves nothing behind.
bool WriteWholeFile(const AnsiText& path, ByteView bytes) {
    const std::wstring widePath = WideOf(path);
    UniqueFile file = CreateFileForWriting(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!file) return false;
    DWORD written = 0;
    // WriteFile can succeed with fewer bytes than asked, so the count is compared as well.
    if (WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size())
        return true;
    // Closed before the delete, because an open handle can keep Windows from deleting the file.
    file.reset();
    DeleteFileW(widePath.c_str());
    return false;
}

AnsiText TodayText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return InstallDateText(now.wYear, now.wMonth, now.wDay);
}

}  // namespace

UninstallEntryResult WriteUninstallEntry(const InstallerState& state, InstalledEntries installed,
                                         const ShortcutPlan* link, ByteView program) {
    const AnsiText& name = state.SoftwareName;
    const AnsiText folder = FullFolderOf(state.TargetFolder);
    // The key and the software's folder are named after the software; the
    // record holds code page 936 paths only.
    if (name.empty() || folder.empty() || !IsWellFormedCp936(folder)) return UninstallEntryResult::UninstallerFailed;

    UninstallRecord record;
    record.softwareName = name;
    record.processesToEnd = state.ProcessesToEnd;
    record.settingsText = state.UninstallSettingsText;
    record.folder = folder;
    // Kept in the record and used again for the key below, so both name the same root.
    record.keyRoot = IsProcessElevated() ? UninstallKeyRoot::Machine : UninstallKeyRoot::User;
    // A link the record cannot name (a desktop path with characters code page
    // 936 lacks) is left where it is.
    if (link && IsWellFormedCp936(link->linkFile)) {
        record.program = RecordedProgramOf(link->targetPath, state.TargetFolder, folder);
        // The link is recorded only together with its program; without one, both stay empty.
        if (!record.program.empty()) record.shortcut = link->linkFile;
    }
    record.files = std::move(installed.files);
    record.dirs = std::move(installed.dirs);

    const AnsiText softwareFolder = folder + SoftwareFolderName(name);
    const std::wstring wideSoftwareFolder = WideOf(softwareFolder);
    const bool folderMade = GetFileAttributesW(wideSoftwareFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (folderMade) {
        if (!CreateDirectoryW(wideSoftwareFolder.c_str(), nullptr)) return UninstallEntryResult::UninstallerFailed;
        // Listed here only when this run made it; a folder that was already there may hold files
        // of others.
        record.dirs.push_back(SoftwareFolderName(name));
    }
    const AnsiText uninstaller = folder + UninstallerRelativePath(name);
    // A reinstall into the same folder: what the earlier run wrote stays listed.
    if (UninstallRecord earlier; !folderMade && ReadEarlierRecord(uninstaller, earlier))
        MergeEarlierRecord(record, earlier);
    ByteBuffer package;
    // Built in memory before the file is touched, so an unreadable record leaves an earlier
    // uninstaller as it was.
    const bool readable = BuildReadableRecordPackage(record, BuiltInPackageSalt(), package);
    std::string image;
    if (!readable || !BuildUninstallerImage(package, image) || !WriteWholeFile(uninstaller, image)) {
        // Only a folder made above is taken back, and RemoveDirectoryW removes it only when empty.
        if (folderMade) RemoveDirectoryW(wideSoftwareFolder.c_str());
        return readable ? UninstallEntryResult::UninstallerFailed : UninstallEntryResult::RecordUnreadable;
    }

    const AnsiText planned = RecordedProgramOf(program, state.TargetFolder, folder);
    const AnsiText today = TodayText();
    UninstallEntryFacts facts;
    facts.softwareName = name;
    facts.version = state.Uninstall.version;
    facts.publisher = state.Uninstall.publisher;
    facts.uninstallerPath = uninstaller;
    facts.softwareFolder = softwareFolder;
    // The program planned to start comes first; without one, the shortcut's program stands in,
    // which may be empty too.
    facts.program = planned.empty() ? ByteView(record.program) : ByteView(planned);
    // Still valid after the moves above, which took only the file and folder lists.
    facts.installedBytes = installed.fileBytes;
    facts.installDate = today;
    const AnsiText keyPath = UninstallKeyPath(name);
    return UninstallKey(record.keyRoot == UninstallKeyRoot::Machine, keyPath).Write(UninstallEntryValues(facts))
               ? UninstallEntryResult::Written
               : UninstallEntryResult::KeyFailed;
}

}  // namespace sfx
