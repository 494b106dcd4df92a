#include "stub/uninstall/self_removal_win32.h"

#include <windows.h>
// After <windows.h>.
#include <aclapi.h>
#include <ntsecapi.h>
#include <sddl.h>
#include <winternl.h>

#include <string>

#include "package/self_image_win32.h"
#include "stub/process/record_file_win32.h"
#include "stub/uninstall/removal_win32.h"
#include "stub/uninstall/temporary_copy.h"
#include "system/uninstall_key_win32.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// How long the copy waits for the original to end after handing back its
// code, and for Windows to let go of the original's file.
constexpr DWORD kOriginalEndPatience = 30000;
constexpr int kDeleteAttempts = 100;
constexpr DWORD kDeleteRetryPause = 100;

// Only the system and administrators, and the owner (the running account,
// or administrators when elevated), may touch the copy.
constexpr wchar_t kCopySecurity[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)";

HANDLE HandleOf(std::uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

// Handles to kernel objects are 32-bit values, in a 64-bit process too.
std::uint32_t ValueOf(HANDLE handle) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(handle)); }

void FreeLocal(void* memory) { LocalFree(memory); }
using UniqueLocal = UniqueAny<void*, FreeLocal>;

// An elevated copy lies in the Windows folder's Temp, where users may create
// files but not change those of others; a user's own copy in the user's
// %TEMP%. Ends in "\\"; empty when there is none.
AnsiText CopyFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    if (!IsProcessElevated()) {
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        return length == 0 || length > MAX_PATH ? AnsiText() : Cp936Of(folder);
    }
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? AnsiText() : Cp936Of(folder) + "\\Temp\\";
}

AnsiText RandomToken() {
    unsigned char bytes[kHandOverTokenLength / 2] = {};
    if (!RtlGenRandom(bytes, sizeof bytes)) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    AnsiText token;
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

// This process's file into `target`.
bool WriteOwnImage(HANDLE target) {
    ByteSource* image = OwnExecutableImage();
    return image && ForEachView(*image, ByteRange{0, image->Size()}, kPackageWindowSize, [&](ByteView view) {
               DWORD written = 0;
               return WriteFile(target, view.data(), DWORD(view.size()), &written, nullptr) && written == view.size();
           });
}

// The copy, written where only the account and administrators may write,
// then opened again for reading only, without write or delete sharing (so
// another run's clean-up cannot take it meanwhile) and to be deleted when
// this process lets go of it (on Windows the copy's file stays while the
// copy runs). Null when any step fails.
UniqueFile WriteTemporaryCopy(const std::wstring& copy) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kCopySecurity, SDDL_REVISION_1, &descriptor, nullptr))
        return {};
    const UniqueLocal ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    BY_HANDLE_FILE_INFORMATION written{}, reopened{};
    {
        const UniqueFile target(
            CreateFileW(copy.c_str(), GENERIC_WRITE | DELETE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!target) return {};
        if (!WriteOwnImage(target.get()) || !GetFileInformationByHandle(target.get(), &written)) {
            MarkForDeletion(target.get(), true);
            return {};
        }
    }
    UniqueFile kept(CreateFileW(copy.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    // The same file, not one put in its place meanwhile.
    if (!kept || !GetFileInformationByHandle(kept.get(), &reopened) || !IsSameFile(written, reopened)) return {};
    return kept;
}

// The owner of an open file, its descriptor held by `descriptor`; null when
// it cannot be read.
PSID OwnerOf(HANDLE file, UniqueLocal& descriptor) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR read = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &read) !=
        ERROR_SUCCESS)
        return nullptr;
    descriptor.reset(read);
    return owner;
}

// Copies earlier runs left in `folder` (the copy folder, ending in "\\"):
// each entry named as a copy is opened as itself, never through a link, and
// deleted through that handle only when IsLeftoverCopy takes it, owned as
// `ownCopy` (this run's copy: the owner the system gives this process's
// files) is, and never `ownCopy` itself. A copy another run holds cannot be
// opened to be deleted (it is held without delete sharing), and one still
// running cannot be deleted yet: it goes at a later run.
void RemoveLeftoverCopies(const AnsiText& folder, HANDLE ownCopy) {
    UniqueLocal ownDescriptor;
    const PSID ownOwner = OwnerOf(ownCopy, ownDescriptor);
    BY_HANDLE_FILE_INFORMATION own{};
    if (!GetFileInformationByHandle(ownCopy, &own)) return;
    const AnsiText finalFolder = FinalPathOf(folder);
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileExW(WideOf(folder + "sfx*.tmp").c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return;
    const UniqueFindHandle search(first);
    if (!ownOwner || finalFolder.empty()) return;
    do {
        const AnsiText name = Cp936Of(found.cFileName);
        if (!IsTemporaryCopyName(name)) continue;
        const UniqueFile entry = OpenSharingAll(folder + name, false, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES);
        BY_HANDLE_FILE_INFORMATION information{};
        if (!entry || !GetFileInformationByHandle(entry.get(), &information) || IsSameFile(information, own)) continue;
        UniqueLocal descriptor;
        const PSID owner = OwnerOf(entry.get(), descriptor);
        const CopyFolderEntry facts{(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                    (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                                    information.nNumberOfLinks, owner && EqualSid(owner, ownOwner),
                                    FinalPathOfHandle(entry.get())};
        if (IsLeftoverCopy(facts, finalFolder)) MarkForDeletion(entry.get(), true);
    } while (FindNextFileW(search.get(), &found));
}

// The process that started this one; 0 when it cannot be read.
DWORD ParentProcessId() {
    using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryProcess>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION information{};
    ULONG size = 0;
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &information, sizeof information, &size) != 0)
        return 0;
    return DWORD(information.InheritedFromUniqueProcessId);
}

// What the copy sends back: the token, then the exit code.
struct HandBack {
    char token[kHandOverTokenLength];
    DWORD exitCode;
};

}  // namespace

bool RunFromTemporaryCopy(ByteView ownPath, ByteView switches, std::int32_t& exitCode) {
    const AnsiText token = RandomToken();
    const AnsiText folder = CopyFolder();
    if (token.empty() || folder.empty()) return false;
    const AnsiText copy = folder + TemporaryCopyName(token);
    const std::wstring wideCopy = WideOf(copy);
    UniqueFile kept = WriteTemporaryCopy(wideCopy);
    if (!kept) return false;
    RemoveLeftoverCopies(folder, kept.get());
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr, self = nullptr;
    const bool piped = CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
    UniqueHandle reading(readEnd), writing(writeEnd);
    const bool duplicated = DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                            SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
    UniqueHandle original(self);
    if (!piped || !duplicated || !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) return false;
    // The copy inherits exactly these two handles.
    HANDLE inherited[] = {writeEnd, self};
    alignas(8) unsigned char listBuffer[128];
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer);
    SIZE_T size = sizeof listBuffer;
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr);
    std::wstring commandLine = WideOf("\"" + copy + "\" " +
                                      HandOverSwitch({ValueOf(self), ValueOf(writeEnd), token, AnsiText(ownPath)}) +
                                      " " + AnsiText(switches));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started{};
    const bool running = listed && CreateProcessW(wideCopy.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                                  EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                  &startup.StartupInfo, &started);
    DeleteProcThreadAttributeList(list);
    if (!running) return false;
    UniqueHandle process(started.hProcess), thread(started.hThread);
    // The copy holds the write end now: a copy that ends without writing
    // breaks the pipe, and its own exit code is taken instead.
    writing.reset();
    HandBack back{};
    DWORD read = 0;
    if (!ReadFile(reading.get(), &back, sizeof back, &read, nullptr) || read != sizeof back ||
        ByteView(back.token, sizeof back.token) != token) {
        WaitForSingleObject(process.get(), INFINITE);
        GetExitCodeProcess(process.get(), &back.exitCode);
    }
    exitCode = std::int32_t(back.exitCode);
    // Kept open until this process ends: the file goes when the copy ends too.
    kept.release();
    return true;
}

bool IsGenuineHandOver(const UninstallHandOver& handOver) {
    // The numbers came on a command line: the process must be the one that
    // started this one, and the pipe one it opened.
    HANDLE pipe = HandleOf(handOver.exitCodePipe);
    ULONG opener = 0;
    const DWORD original = GetProcessId(HandleOf(handOver.originalProcess));
    return original != 0 && original == ParentProcessId() && GetFileType(pipe) == FILE_TYPE_PIPE &&
           GetNamedPipeClientProcessId(pipe, &opener) && opener == original;
}

bool HandBackToOriginal(const UninstallHandOver& handOver, std::int32_t exitCode, bool deleteOriginal) {
    HANDLE pipe = HandleOf(handOver.exitCodePipe);
    HandBack back{};
    handOver.token.copy(back.token, sizeof back.token);
    back.exitCode = DWORD(exitCode);
    DWORD written = 0;
    WriteFile(pipe, &back, sizeof back, &written, nullptr);
    const UniqueHandle closedPipe(pipe);
    const UniqueHandle original(HandleOf(handOver.originalProcess));
    if (!deleteOriginal) return false;
    // The file the original runs, by identity: not whatever has its name.
    std::wstring image(MAX_PATH, L'\0');
    DWORD length = DWORD(image.size());
    if (!QueryFullProcessImageNameW(original.get(), 0, image.data(), &length)) return false;
    image.resize(length);
    const UniqueFile named(CreateFileW(WideOf(handOver.originalPath).c_str(), DELETE | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION runningIdentity{}, namedIdentity{};
    if (!named || !ReadFileIdentity(Cp936Of(image), true, runningIdentity) ||
        !GetFileInformationByHandle(named.get(), &namedIdentity) || !IsSameFile(runningIdentity, namedIdentity))
        return false;
    WaitForSingleObject(original.get(), kOriginalEndPatience);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(named.get(), FileBasicInfo, &basic, sizeof basic);
    // A starter may hold the original's process a moment longer.
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        if (MarkForDeletion(named.get(), true)) return true;
        Sleep(kDeleteRetryPause);
    }
    return false;
}

bool RemoveAtNextStartUp(ByteView path) {
    return MoveFileExW(WideOf(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace sfx
