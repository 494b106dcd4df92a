#include "stub/uninstall/guard_folders_win32.h"

#include <windows.h>
// After <windows.h>.
#include <shlobj.h>

#include <iterator>

#include "utils/cp936.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// Windows, System (both), both Program Files and Common Files, the profile,
// the desktops, documents, application data (roaming, local, common), both
// start menus and their programs.
constexpr int kGuardedSpecialFolders[] = {
    CSIDL_WINDOWS,           CSIDL_SYSTEM,           CSIDL_SYSTEMX86,          CSIDL_PROGRAM_FILES,
    CSIDL_PROGRAM_FILESX86,  CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE,
    CSIDL_DESKTOPDIRECTORY,  CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL,     CSIDL_COMMON_DOCUMENTS,
    CSIDL_APPDATA,           CSIDL_LOCAL_APPDATA,    CSIDL_COMMON_APPDATA,     CSIDL_STARTMENU,
    CSIDL_COMMON_STARTMENU,  CSIDL_PROGRAMS,         CSIDL_COMMON_PROGRAMS,
};

// Program Files as a 64-bit process sees it: a 32-bit process on a 64-bit
// system is told the (x86) folders for CSIDL_PROGRAM_FILES and _COMMON.
constexpr const wchar_t* kProgramFilesVariables[] = {L"ProgramW6432", L"CommonProgramW6432"};

// Every profile the system lists, and the folders holding them.
constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const wchar_t* kProfileFolderValues[] = {L"ProfilesDirectory", L"Public", L"Default"};

// A REG_SZ or REG_EXPAND_SZ value, expanded, when there is one.
void AddFolderValue(HKEY key, const wchar_t* subKey, const wchar_t* name, std::vector<AnsiText>& folders) {
    wchar_t path[MAX_PATH];
    DWORD size = sizeof path;
    if (RegGetValueW(key, subKey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, path, &size) == ERROR_SUCCESS)
        folders.push_back(Cp936Of(path));
}

void AddProfileFolders(std::vector<AnsiText>& folders) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_READ, &opened) != ERROR_SUCCESS) return;
    const UniqueRegistryKey list(opened);
    for (const wchar_t* value : kProfileFolderValues) AddFolderValue(list.get(), nullptr, value, folders);
    wchar_t profile[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = DWORD(std::size(profile));
        if (RegEnumKeyExW(list.get(), index, profile, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        AddFolderValue(list.get(), profile, L"ProfileImagePath", folders);
    }
}

}  // namespace

std::vector<AnsiText> SystemGuardFolders(ByteView installationFolder) {
    std::vector<AnsiText> folders;
    wchar_t path[MAX_PATH];
    for (int folder : kGuardedSpecialFolders)
        if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) folders.push_back(Cp936Of(path));
    for (const wchar_t* variable : kProgramFilesVariables) {
        const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) folders.push_back(Cp936Of(path));
    }
    AddProfileFolders(folders);
    const DWORD drives = GetLogicalDrives();
    for (int drive = 0; drive < 26; ++drive)
        if (drives & (1u << drive)) folders.push_back(AnsiText(1, char('A' + drive)) + ":\\");
    // The record's own root, a network share's too.
    const std::size_t rootEnd = installationFolder.substr(0, 2) == "\\\\"
                                    ? FindFirstCharacter(installationFolder, '\\', FindFirstCharacter(installationFolder, '\\', 2) + 1)
                                    : FindFirstCharacter(installationFolder, '\\');
    if (rootEnd != ByteView::npos) folders.emplace_back(installationFolder.substr(0, rootEnd + 1));
    return folders;
}

}  // namespace sfx
