#include "installer/self_removal_win32.h"

#include <windows.h>

#include "utils/wide_text.h"
#include "utils/win32_handles.h"

namespace sfx {
namespace {

// How long the copy waits for the original to end after handing back its
// code, and for Windows to let go of the original's file.
constexpr DWORD kOriginalEndPatience = 30000;
constexpr int kDeleteAttempts = 50;
constexpr DWORD kDeleteRetryPause = 100;

HANDLE HandleOf(std::uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

// Handles to kernel objects are 32-bit values, in a 64-bit process too.
std::uint32_t ValueOf(HANDLE handle) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(handle)); }

// A fresh, empty file in %TEMP% for the copy; empty when there is none.
std::wstring NewTemporaryFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t file[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || !GetTempFileNameW(folder, L"sfx", 0, file)) return {};
    return file;
}

}  // namespace

bool RunFromTemporaryCopy(ByteView ownPath, ByteView switches, std::int32_t& exitCode) {
    const std::wstring copy = NewTemporaryFile();
    if (copy.empty()) return false;
    if (!CopyFileW(WideOf(ownPath).c_str(), copy.c_str(), FALSE)) {
        DeleteFileW(copy.c_str());
        return false;
    }
    // Only the pipe's write end and this process's handle are inherited.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr, self = nullptr;
    const bool piped = CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
    UniqueHandle reading(readEnd), writing(writeEnd);
    const bool duplicated = DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                            SYNCHRONIZE, TRUE, 0);
    UniqueHandle original(self);
    std::wstring commandLine = WideOf("\"" + Cp936Of(copy) + "\" " +
                                      HandOverSwitch({ValueOf(self), ValueOf(writeEnd), AnsiText(ownPath)}) + " " +
                                      AnsiText(switches));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!piped || !duplicated || !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0) ||
        !CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        DeleteFileW(copy.c_str());
        return false;
    }
    UniqueHandle process(started.hProcess), thread(started.hThread);
    // The copy holds the write end now: a copy that ends without writing
    // breaks the pipe, and its own exit code is taken instead.
    writing.reset();
    DWORD code = 0, read = 0;
    if (!ReadFile(reading.get(), &code, sizeof code, &read, nullptr) || read != sizeof code) {
        WaitForSingleObject(process.get(), INFINITE);
        GetExitCodeProcess(process.get(), &code);
    }
    exitCode = std::int32_t(code);
    return true;
}

bool HandBackToOriginal(const UninstallHandOver& handOver, std::int32_t exitCode, bool deleteOriginal) {
    // The numbers came on a command line: used only as what they claim to be.
    HANDLE pipe = HandleOf(handOver.exitCodePipe);
    if (GetFileType(pipe) == FILE_TYPE_PIPE) {
        DWORD written = 0;
        const DWORD code = DWORD(exitCode);
        WriteFile(pipe, &code, sizeof code, &written, nullptr);
        CloseHandle(pipe);
    }
    if (!deleteOriginal) return false;
    WaitForSingleObject(HandleOf(handOver.originalProcess), kOriginalEndPatience);
    const std::wstring original = WideOf(handOver.originalPath);
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        SetFileAttributesW(original.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(original.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        Sleep(kDeleteRetryPause);
    }
    return false;
}

bool RemoveAtNextStartUp(ByteView path) {
    return MoveFileExW(WideOf(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace sfx
