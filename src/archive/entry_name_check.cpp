/*
 * Decides whether a name can serve as a path below a folder, working on the text alone without
 * touching the disk. JudgeEntryName first rewrites the name with '\' separators and without "."
 * parts, and then runs its checks on that result, so what is checked is exactly what the caller
 * receives. FindFileNameFault is the stricter test for a single name, and IsPlainRelativePath
 * applies it to each part of a path. LiesInsideFolder compares two paths that are already
 * absolute. Loops over the bytes step by whole characters, because the second byte of a code page
 * 936 character can equal '\'.
 */
#include "archive/entry_name_check.h"

#include "utils/cp936.h"

namespace sfx {
namespace {

// Must be in capitals, as EqualsIgnoringCase raises only its first argument.
constexpr ByteView kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr ByteView kNumberedDevices[] = {"COM", "LPT"};

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != b[i]) return false;
    return true;
}

// Windows takes the part before the first dot, without trailing blanks, as
// the device: "aux.txt" and "LPT1 " are devices.
bool NamesDevice(ByteView component) {
    ByteView stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (ByteView device : kDeviceNames)
        if (EqualsIgnoringCase(stem, device)) return true;
    // Exactly one digit from 1 to 9 may follow: "com1.log" is a device, while "COM0" and "COM10"
    // are not.
    for (ByteView prefix : kNumberedDevices)
        if (stem.size() == 4 && EqualsIgnoringCase(stem.substr(0, 3), prefix) && stem[3] >= '1' && stem[3] <= '9')
            return true;
    return false;
}

bool OnlyDotsAndBlanks(ByteView component) {
    return !component.empty() && component.find_first_not_of(". ") == ByteView::npos;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at '\' only, so '/' must have been replaced before. Empty parts are tested too: "a\\b"
// gives "a", "" and "b", and an empty name gives one empty part.
template <typename Test>
bool AnyComponent(ByteView name, Test test) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = FindFirstCharacter(name, '\\', start);
        if (test(name.substr(start, end == ByteView::npos ? ByteView::npos : end - start))) return true;
        if (end == ByteView::npos) return false;
        start = end + 1;
    }
}

}  // namespace

bool HasParentComponent(ByteView name) {
    // Only the exact ".." counts; a variant such as ".. " is caught by HasUnsafeComponent as a
    // part of dots and blanks.
    return AnyComponent(name, [](ByteView component) { return component == ".."; });
}

bool HasUnsafeComponent(ByteView name) {
    if (FindFirstCharacter(name, ':') != ByteView::npos) return true;
    return AnyComponent(name, [](ByteView component) {
        return (OnlyDotsAndBlanks(component) && component != ".") || NamesDevice(component);
    });
}

EntryNameVerdict JudgeEntryName(ByteView name, AnsiText& path) {
    path.clear();
    // Measures the name as stored, before "." parts are dropped; `path` stays empty in this case.
    if (name.size() > kLongestEntryName) return EntryNameVerdict::TooLong;
    // Tools that archive "." store "./" before every name: such a part means
    // the folder it stands in, so it and its separator go.
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) end += IsLeadByte(name[end]) ? 2 : 1;
        // A lead byte as the last byte makes the loop step one past the end, so the end is pulled
        // back.
        end = end < name.size() ? end : name.size();
        const ByteView component = name.substr(start, end - start);
        // "./a/./b" becomes "a\b". A trailing separator is kept, so "a/" becomes "a\".
        if (component != ".") {
            path.append(component.data(), component.size());
            if (end < name.size()) path += '\\';
        }
        start = end + 1;
    }
    if (path.find_first_not_of('\\') == AnsiText::npos) return EntryNameVerdict::TargetItself;
    // Asked before HasUnsafeComponent, which would also match ".." as a part of dots and report
    // Unsafe instead.
    if (HasParentComponent(path)) return EntryNameVerdict::ParentComponent;
    if (HasUnsafeComponent(path)) return EntryNameVerdict::Unsafe;
    return EntryNameVerdict::Path;
}

FileNameFault FindFileNameFault(ByteView name) {
    if (name.empty()) return FileNameFault::Empty;
    // Has to come before the loop, which relies on each lead byte having its second byte.
    if (!IsWellFormedCp936(name)) return FileNameFault::NotCodePage936;
    for (std::size_t i = 0; i < name.size(); i += IsLeadByte(name[i]) ? 2 : 1) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || ByteView("\\/:*?\"<>|").find(char(byte)) != ByteView::npos)
            return FileNameFault::ForbiddenCharacter;
    }
    // No second byte of a character is a dot or a blank.
    if (name.back() == '.' || name.back() == ' ') return FileNameFault::TrailingDotOrBlank;
    if (NamesDevice(name)) return FileNameFault::Device;
    return FileNameFault::None;
}

bool IsPlainFileName(ByteView name) { return FindFileNameFault(name) == FileNameFault::None; }

bool IsPlainRelativePath(ByteView path) {
    if (path.empty()) return false;
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) end += IsLeadByte(path[end]) ? 2 : 1;
        // An end beyond the size means a character cut in half. Empty parts fail as names, so
        // "/a", "a/" and "a//b" are all refused.
        if (end > path.size() || !IsPlainFileName(path.substr(start, end - start))) return false;
        if (end >= path.size()) return true;
        start = end + 1;
    }
}

bool LiesInsideFolder(ByteView fullFolder, ByteView fullPath) {
    // The folder without its own trailing separator ("C:\" becomes "C:").
    if (!fullFolder.empty() && IsSeparator(fullFolder.back()) &&
        FindLastCharacter(fullFolder, fullFolder.back()) == fullFolder.size() - 1)
        fullFolder.remove_suffix(1);
    // At least one character must follow the separator, so the folder itself is not inside. The
    // separator test keeps "C:\app2\x" out of "C:\app". Bytes are compared exactly, so a
    // difference in case counts as outside.
    return fullPath.size() > fullFolder.size() + 1 && fullPath.substr(0, fullFolder.size()) == fullFolder &&
           IsSeparator(fullPath[fullFolder.size()]);
}

}  // namespace sfx
