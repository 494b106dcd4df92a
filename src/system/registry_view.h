// Reading the registry as the operating system itself sees it: a 32-bit
// program on a 64-bit system opens keys in the 64-bit view, with file-system
// redirection off and the key's reflection off around its queries.
//
// The branch logic is portable; the system calls come through
// `RegistrySystem`, so tests can prove the call sequence of each branch.
// registry_view_win32.h binds it to Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/bytes.h"

namespace sfx {

// Root-key codes chosen by callers.
enum RegistryRootCode : int {
    kClassesRootCode = 1,
    kCurrentConfigCode = 2,
    kCurrentUserCode = 3,
    kLocalMachineCode = 4,
    kUsersCode = 5,
};

bool IsRegistryRootCode(int code);

// Access rights of the two branches.
constexpr std::uint32_t kKeyReadAccess = 0x20019;                // KEY_READ
constexpr std::uint32_t kKeyReadNativeViewAccess = 0x20119;      // KEY_READ | KEY_WOW64_64KEY
constexpr std::uint32_t kKeyQueryValueNativeViewAccess = 0x101;  // KEY_QUERY_VALUE | KEY_WOW64_64KEY

struct RegistryItemPath {
    ByteView KeyPath;
    ByteView ValueName;  // empty: the key itself, or its unnamed value when read
};

// "key\value"; a path ending in "\" is the key itself (separator kept); a path
// without "\" is a key path. The last separator is found character-wise.
RegistryItemPath SplitRegistryPath(ByteView itemPath);

// The first 32-bit word of the native system record: IA-64 (6) or x64 (9).
bool IsArchitecture64Bit(std::uint32_t architectureWord);

using RegistryKey = void*;
using RedirectionCookie = void*;

// The system calls behind the readers, each given exactly what the Windows
// function takes.
class RegistrySystem {
public:
    // A 64-bit process already sees the native view and cannot switch
    // redirection off: it takes the plain branch.
    virtual bool ProcessIs64Bit() const = 0;
    virtual std::uint32_t NativeArchitectureWord() = 0;
    virtual bool DisableFileSystemRedirection(RedirectionCookie* saved) = 0;
    virtual void RevertFileSystemRedirection(RedirectionCookie saved) = 0;
    virtual bool OpenKey(int rootCode, const AnsiText& keyPath, std::uint32_t access, RegistryKey* key) = 0;
    // Without `data`, only the size is asked for; `size` goes in and comes out.
    virtual bool QueryValue(RegistryKey key, const AnsiText& valueName, char* data, std::uint32_t* size) = 0;
    virtual void DisableReflection(RegistryKey key) = 0;
    virtual void EnableReflection(RegistryKey key) = 0;
    virtual void CloseKey(RegistryKey key) = 0;

protected:
    ~RegistrySystem() = default;
};

bool IsNativeSystem64Bit(RegistrySystem& system);

// `text` with %ProgramFiles% and %CommonProgramFiles% (any case) read as
// %ProgramW6432% and %CommonProgramW6432%: a 32-bit process on a 64-bit
// system has the (x86) folders in the former, while a value written for
// the system means the native ones. Where the latter are not set (a 32-bit
// system) the caller keeps `text` as it is.
std::wstring WithNativeProgramFolders(std::wstring_view text);

// 1 when the key (path ending in "\" or without a value name) opens, or the
// value exists with a data size above 0; else 0. A root code outside 1..5
// ends the process.
int RegistryItemExists(RegistrySystem& system, int rootCode, ByteView itemPath);
// The value's raw data, empty when the key or value is missing.
ByteBuffer ReadRegistryBytes(RegistrySystem& system, int rootCode, ByteView itemPath);
// The value's data up to its first zero byte; the type is never asked for.
AnsiText ReadRegistryText(RegistrySystem& system, int rootCode, ByteView itemPath);

}  // namespace sfx
