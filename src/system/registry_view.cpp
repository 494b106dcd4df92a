/*
 * Reads registry keys and values through RegistrySystem by one of two routes. Where
 * NeedsNativeViewDetour says no, a key is opened, queried and closed plainly. Where it says yes,
 * file system redirection is disabled first, the key is opened in the native view, reflection is
 * switched off around the value query, and the steps are undone in reverse order.
 * RegistryItemExists and ReadRegistryBytes both follow this pattern, and ReadRegistryText builds
 * on the latter. WithNativeProgramFolders stands apart and edits text alone.
 */
#include "system/registry_view.h"

#include <cstdlib>

#include "utils/cp936.h"

namespace sfx {
namespace {

// Only a 32-bit process on a 64-bit system needs the detour to the native view.
bool NeedsNativeViewDetour(RegistrySystem& system) {
    return !system.ProcessIs64Bit() && IsNativeSystem64Bit(system);
}

struct SplitItem {
    AnsiText keyPath;
    AnsiText valueName;
};

// A bad root code is a programming error, not a missing key.
SplitItem CheckedItem(int rootCode, ByteView itemPath) {
    if (!IsRegistryRootCode(rootCode)) std::abort();
    const RegistryItemPath split = SplitRegistryPath(itemPath);
    return {AnsiText(split.KeyPath), AnsiText(split.ValueName)};
}

// A size of 0 is ambiguous, as a missing value and an empty one both give it; found tells them
// apart.
std::uint32_t ValueSize(RegistrySystem& system, RegistryKey key, const AnsiText& valueName, bool& found) {
    std::uint32_t size = 0;
    found = system.QueryValue(key, valueName, nullptr, &size);
    return found ? size : 0;
}

std::uint32_t ValueSize(RegistrySystem& system, RegistryKey key, const AnsiText& valueName) {
    bool found = false;
    return ValueSize(system, key, valueName, found);
}

// Both queries; the buffer keeps the first size even if the second reports less.
ByteBuffer QueryValueBytes(RegistrySystem& system, RegistryKey key, const AnsiText& valueName) {
    bool found = false;
    std::uint32_t size = ValueSize(system, key, valueName, found);
    if (!found) return {};
    ByteBuffer buffer(size, '\0');
    system.QueryValue(key, valueName, buffer.data(), &size);
    return buffer;
}

}  // namespace

bool IsRegistryRootCode(int code) { return code >= kClassesRootCode && code <= kUsersCode; }

RegistryItemPath SplitRegistryPath(ByteView itemPath) {
    // "A\B\" is a key path as a whole, with no value name, while "A\B" is key "A" and value "B";
    // callers ask for a key by ending the path in a separator.
    if (!itemPath.empty() && itemPath.back() == '\\') return {itemPath, {}};
    const std::size_t separator = FindLastCharacter(itemPath, '\\');
    if (separator == ByteView::npos) return {itemPath, {}};
    return {itemPath.substr(0, separator), itemPath.substr(separator + 1)};
}

bool IsArchitecture64Bit(std::uint32_t architectureWord) { return architectureWord == 6 || architectureWord == 9; }

// Matches names regardless of ASCII case: "%programfiles%\Foo" becomes "%ProgramW6432%\Foo". The
// closing "%" is part of the name, so "%ProgramFiles(x86)%" stays as it is.
std::wstring WithNativeProgramFolders(std::wstring_view text) {
    static constexpr std::wstring_view kNames[][2] = {
        {L"%ProgramFiles%", L"%ProgramW6432%"},
        {L"%CommonProgramFiles%", L"%CommonProgramW6432%"},
    };
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; };
    const auto startsWith = [&](std::wstring_view rest, std::wstring_view name) {
        if (rest.size() < name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (upper(rest[i]) != upper(name[i])) return false;
        return true;
    };
    std::wstring result;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [name, native] : kNames) {
            if (startsWith(text.substr(at), name)) {
                result += native;
                // Moves past the name in the source text; the inserted text is not searched again.
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) result += text[at++];
    }
    return result;
}

bool IsNativeSystem64Bit(RegistrySystem& system) { return IsArchitecture64Bit(system.NativeArchitectureWord()); }

int RegistryItemExists(RegistrySystem& system, int rootCode, ByteView itemPath) {
    const SplitItem item = CheckedItem(rootCode, itemPath);
    std::uint32_t result = 0;
    RegistryKey key = nullptr;
    if (!NeedsNativeViewDetour(system)) {
        if (!system.OpenKey(rootCode, item.keyPath, kKeyReadAccess, &key)) return 0;
        // An empty value name asks about the key, which is proven by its having opened. A named
        // value must hold at least one byte to count.
        result = item.valueName.empty() ? 1 : ValueSize(system, key, item.valueName);
        system.CloseKey(key);
        return result > 0 ? 1 : 0;
    }
    RedirectionCookie saved = nullptr;
    // If this step fails, the native view is not tried and the item is reported as absent.
    if (!system.DisableFileSystemRedirection(&saved)) return 0;
    if (system.OpenKey(rootCode, item.keyPath, kKeyReadNativeViewAccess, &key)) {
        if (item.valueName.empty()) {
            result = 1;
        } else {
            system.DisableReflection(key);
            result = ValueSize(system, key, item.valueName);
            system.EnableReflection(key);
        }
        system.CloseKey(key);
    }
    // Outside the if, so that redirection comes back even when the key could not be opened.
    system.RevertFileSystemRedirection(saved);
    return result > 0 ? 1 : 0;
}

// Here an empty value name queries the key's default value, unlike in RegistryItemExists. A
// missing key or value gives an empty buffer, as does an empty value.
ByteBuffer ReadRegistryBytes(RegistrySystem& system, int rootCode, ByteView itemPath) {
    const SplitItem item = CheckedItem(rootCode, itemPath);
    ByteBuffer buffer;
    RegistryKey key = nullptr;
    if (!NeedsNativeViewDetour(system)) {
        if (system.OpenKey(rootCode, item.keyPath, kKeyReadAccess, &key)) {
            buffer = QueryValueBytes(system, key, item.valueName);
            system.CloseKey(key);
        }
        return buffer;
    }
    RedirectionCookie saved = nullptr;
    if (!system.DisableFileSystemRedirection(&saved)) return buffer;
    if (system.OpenKey(rootCode, item.keyPath, kKeyQueryValueNativeViewAccess, &key)) {
        // Needs the open key, so it comes after OpenKey, and is undone before CloseKey gives the
        // key up.
        system.DisableReflection(key);
        buffer = QueryValueBytes(system, key, item.valueName);
        system.EnableReflection(key);
        system.CloseKey(key);
    }
    system.RevertFileSystemRedirection(saved);
    return buffer;
}

AnsiText ReadRegistryText(RegistrySystem& system, int rootCode, ByteView itemPath) {
    return AnsiText(TextOf(ReadRegistryBytes(system, rootCode, itemPath)));
}

}  // namespace sfx
