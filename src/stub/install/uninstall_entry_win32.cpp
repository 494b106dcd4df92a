#include "stub/install/uninstall_entry_win32.h"

#include <windows.h>

#include <string>
#include <utility>

#include "package/file_view_source_win32.h"
#include "package/integrity.h"
#include "package/self_image_win32.h"
#include "package/tag_escape.h"
#include "plans/uninstall_record.h"
#include "stub/process/record_file_win32.h"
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

// The record of the installation this one replaces: from the record file in
// the software's folder, read as its uninstaller reads it, or, when there is
// none, from an uninstaller of the older layout that carries it itself.
bool ReadEarlierRecord(const AnsiText& recordFile, const AnsiText& uninstaller, UninstallRecord& earlier) {
    UniqueFile held;
    const RecordFileResult result = ReadUninstallRecordFile(recordFile, false, earlier, held);
    if (result != RecordFileResult::Missing) return result == RecordFileResult::Loaded;
    FileViewSource image;
    return image.Open(WideOf(uninstaller).c_str()) &&
           LoadUninstallRecord(image, BuiltInPackageSalt(), earlier) == PackageLoadResult::Loaded;
}

// The uninstaller's image as the package carries it, taken back from its escape.
bool UnescapedUninstallerImage(ByteRange escapedImage, ByteBuffer& image) {
    ByteSource* self = OwnExecutableImage();
    ByteBuffer escaped;
    return self && !escapedImage.Empty() && CopyRange(*self, escapedImage, escaped) && UnescapeTagBytes(escaped, image);
}

// The file written whole, still open (so that it can go again by this
// handle), or null: a failed write leaves nothing behind.
UniqueFile WriteWholeFile(const AnsiText& path, ByteView bytes) {
    UniqueFile file = CreateFileForWriting(WideOf(path).c_str(), FILE_ATTRIBUTE_NORMAL, GENERIC_WRITE | DELETE);
    DWORD written = 0;
    if (!file || (WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size()))
        return file;
    MarkForDeletion(file.get(), true);
    return {};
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
    record.keyRoot = IsProcessElevated() ? UninstallKeyRoot::Machine : UninstallKeyRoot::User;
    // A link the record cannot name (a desktop path with characters code page
    // 936 lacks) is left where it is.
    if (link && IsWellFormedCp936(link->linkFile)) {
        record.program = RecordedProgramOf(link->targetPath, state.TargetFolder, folder);
        if (!record.program.empty()) record.shortcut = link->linkFile;
    }
    record.files = std::move(installed.files);
    record.dirs = std::move(installed.dirs);

    const AnsiText softwareFolder = folder + SoftwareFolderName(name);
    const std::wstring wideSoftwareFolder = WideOf(softwareFolder);
    const bool folderMade = GetFileAttributesW(wideSoftwareFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (folderMade) {
        if (!CreateDirectoryW(wideSoftwareFolder.c_str(), nullptr)) return UninstallEntryResult::UninstallerFailed;
        record.dirs.push_back(SoftwareFolderName(name));
    }
    const AnsiText uninstaller = folder + UninstallerRelativePath(name);
    const AnsiText recordFile = softwareFolder + AnsiText(kUninstallRecordFileName);
    // A reinstall into the same folder: what the earlier run wrote stays listed.
    if (UninstallRecord earlier; !folderMade && ReadEarlierRecord(recordFile, uninstaller, earlier))
        MergeEarlierRecord(record, earlier);
    ByteBuffer package, image;
    const bool readable = BuildReadableRecordPackage(record, BuiltInPackageSalt(), package);
    // The uninstaller as packed (and perhaps signed: written unchanged), and
    // its record beside it; both or neither.
    UniqueFile written = readable && UnescapedUninstallerImage(state.UninstallerImage, image)
                             ? WriteWholeFile(uninstaller, image)
                             : UniqueFile();
    if (!written || !WriteWholeFile(recordFile, package)) {
        if (written) MarkForDeletion(written.get(), true);
        written.reset();
        if (folderMade) RemoveDirectoryW(wideSoftwareFolder.c_str());
        return readable ? UninstallEntryResult::UninstallerFailed : UninstallEntryResult::RecordUnreadable;
    }
    written.reset();

    const AnsiText planned = RecordedProgramOf(program, state.TargetFolder, folder);
    const AnsiText today = TodayText();
    UninstallEntryFacts facts;
    facts.softwareName = name;
    facts.version = state.Uninstall.version;
    facts.publisher = state.Uninstall.publisher;
    facts.uninstallerPath = uninstaller;
    facts.softwareFolder = softwareFolder;
    facts.program = planned.empty() ? ByteView(record.program) : ByteView(planned);
    facts.installedBytes = installed.fileBytes;
    facts.installDate = today;
    const AnsiText keyPath = UninstallKeyPath(name);
    return UninstallKey(record.keyRoot == UninstallKeyRoot::Machine, keyPath).Write(UninstallEntryValues(facts))
               ? UninstallEntryResult::Written
               : UninstallEntryResult::KeyFailed;
}

}  // namespace sfx
